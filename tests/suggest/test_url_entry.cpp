/*
 * Runs a WaitWidget page in video-address mode against a sandbox reached through the application
 * proxy, entering an address and pressing download. It checks the outcome: a parsed watch page
 * produces one addTaskFromUrl signal, while an unusable one leaves the status label reading "Bad
 * url" with no task. The sandbox is started once and reset before each test, so its request log
 * holds only the current test's traffic. FolderAnswer answers the modal folder chooser the page
 * opens, so no test blocks on it. Further tests cover the format box switching the quality box on
 * and off, whitespace-only input, and which mode sends suggestion requests.
 */
#include "tabs/CompleterComboBox.h"
#include "tabs/WaitWidget.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/SandboxFixture.h"
#include "widgets/DialogFolderChanger.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Timeout for every wait that depends on the page's network round trip.
const int waitMs = 15000;

QString watchAddress(const QString &strQuery)
{
    return QStringLiteral("http://www.youtube.com/watch?") + strQuery;
}

// Answers the folder chooser whenever it comes up: accepts it with the
// given folder, or cancels it when the folder is empty.
class FolderAnswer : public QObject
{
    Q_OBJECT
public:
    // The 20 ms timer polls for the chooser, since the page opens it itself. The timer fires
    // whenever an event loop runs, including during the QTRY waits.
    explicit FolderAnswer(const QString &strFolder) : m_folder(strFolder)
    {
        connect(&m_timer, &QTimer::timeout, this, &FolderAnswer::poll);
        m_timer.start(20);
    }
    // Counts the choosers found and answered: tests expect 1 after a task, and 0 when the page
    // should fail before asking.
    int answered = 0;
    QString shown; // the folder the chooser first opened at

private:
    // Acts only when the active modal widget is a DialogFolderChanger, so other modal windows are
    // left alone.
    void poll()
    {
        auto *pDialog = qobject_cast<DialogFolderChanger *>(QApplication::activeModalWidget());
        if (!pDialog)
            return;
        // Thanks to the post-increment, the path is recorded only on the first encounter, before
        // setPath changes it.
        if (answered++ == 0)
            shown = pDialog->path();
        if (m_folder.isEmpty()) {
            // An empty folder means cancel, which the cancelled-folder test relies on.
            pDialog->reject();
            return;
        }
        pDialog->setPath(m_folder);
        pDialog->accept();
    }

    QString m_folder;
    QTimer m_timer;
};

} // namespace

class TestUrlEntry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void watchPageGivesTask_data();
    void watchPageGivesTask();
    void unusableAddressShowsBadUrl_data();
    void unusableAddressShowsBadUrl();
    void unreachableServiceShowsBadUrl();
    void cancelledFolderGivesNoTask();
    void formatTogglesQuality();
    void emptyBoxDoesNothing();
    void suggestionsOnlyInSearchMode();

private:
    void enterAddress(const QString &strUrl);
    QLabel *statusLabel() const { return m_page->findChild<QLabel *>(QStringLiteral("labelText")); }
    QComboBox *formatBox() const { return m_page->findChild<QComboBox *>(QStringLiteral("comboBoxFormat")); }
    QComboBox *qualityBox() const { return m_page->findChild<QComboBox *>(QStringLiteral("comboBoxQuality")); }

    // m_sandbox and m_folder live for the whole test object, while m_tab and m_page are rebuilt
    // for each test.
    SandboxFixture m_sandbox;
    QWidget *m_tab = nullptr;
    WaitWidget *m_page = nullptr;
    QTemporaryDir m_folder;
};

void TestUrlEntry::initTestCase()
{
    // If initTestCase fails, QtTest runs none of the test functions, so a sandbox that cannot
    // start stops the run here.
    QVERIFY(m_sandbox.start());
    QVERIFY(m_folder.isValid());
}

void TestUrlEntry::init()
{
    m_sandbox.reset();
    QNetworkProxy::setApplicationProxy(m_sandbox.proxy());
    m_tab = new QWidget;
    m_tab->resize(700, 500);
    m_page = new WaitWidget(m_tab);
    m_page->showStart();
    m_tab->show();
    // Video address mode.
    m_page->findChild<QRadioButton *>(QStringLiteral("radioButtonYouTube"))->setChecked(true);
    QVERIFY(!m_page->isSearchMode());
}

void TestUrlEntry::cleanup()
{
    // The page is a child of the tab, so this deletes both, and m_page is nulled as well.
    delete m_tab;
    m_tab = nullptr;
    m_page = nullptr;
}

void TestUrlEntry::enterAddress(const QString &strUrl)
{
    // The object names come from the page's form, and findChild returns null if no child has that
    // name.
    m_page->findChild<CompleterComboBox *>(QStringLiteral("comboBoxCompleter"))->setEditText(strUrl);
    m_page->findChild<QPushButton *>(QStringLiteral("pushButtonDownload"))->click();
}

void TestUrlEntry::watchPageGivesTask_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("videoId");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("qualityCode");

    // Each row sets the format and quality indexes and lists what the task should carry. For
    // example, format 12 with quality 1 should give the label "Youtube Video [mp4] 720p HD" and
    // the quality code "hd720".
    QTest::newRow("span title, mp4 720p")
        << QStringLiteral("v=amberLan001") << QStringLiteral("amberLan001")
        << QStringLiteral("Amber Lanterns - Harbour Lights") << 12 << 1
        << QStringLiteral("Youtube Video [mp4] 720p HD") << QStringLiteral("hd720");
    // An audio format leaves the quality part of the label empty and gives the code "audio".
    QTest::newRow("escaped title with ampersand, mp3")
        << QStringLiteral("v=copperFx001") << QStringLiteral("copperFx001")
        << QStringLiteral("Copper Foxes - Rock & Roll Weather") << 5 << 0
        << QStringLiteral("Youtube Video [mp3] ") << QStringLiteral("audio");
    QTest::newRow("escaped accented title, avi 240p")
        << QStringLiteral("v=cecileM0001") << QStringLiteral("cecileM0001")
        << QStringLiteral("C\u00e9cile Marchand - R\u00eaverie d'\u00c9t\u00e9") << 9 << 4
        << QStringLiteral("Youtube Video [avi] 240p") << QStringLiteral("cga");
    // The video id is taken from v even when it is not the first query item.
    QTest::newRow("id as a later item, 1080p")
        << QStringLiteral("feature=related&v=amberLan002") << QStringLiteral("amberLan002")
        << QStringLiteral("Amber Lanterns - Salt and Cedar") << 17 << 0
        << QStringLiteral("Youtube Video [wmv] 1080p HD") << QStringLiteral("hd1080");
}

void TestUrlEntry::watchPageGivesTask()
{
    QFETCH(QString, query);
    QFETCH(QString, videoId);
    QFETCH(QString, title);
    QFETCH(int, format);
    QFETCH(int, quality);
    QFETCH(QString, artist);
    QFETCH(QString, qualityCode);

    formatBox()->setCurrentIndex(format);
    qualityBox()->setCurrentIndex(quality);
    // The string-based SIGNAL form lets QSignalSpy record all six arguments as QVariants.
    QSignalSpy tasks(m_page, SIGNAL(addTaskFromUrl(QString, QString, QUrl, QString, QString, QString)));
    FolderAnswer answer(m_folder.path());
    // The chooser opens at the program's download folder.
    QTemporaryDir downloads;
    QVERIFY(downloads.isValid());
    // The page asks this callback for the chooser's starting folder, which answer.shown should
    // then hold.
    m_page->setDownloadFolderSource([&downloads] { return downloads.path(); });

    enterAddress(watchAddress(query));
    QTRY_COMPARE_WITH_TIMEOUT(tasks.count(), 1, waitMs);
    // There must be exactly one chooser prompt per address.
    QCOMPARE(answer.answered, 1);
    QCOMPARE(answer.shown, downloads.path());

    const QList<QVariant> task = tasks.takeFirst();
    // The arguments come in this order: label, title, stream URL, chosen folder, quality code,
    // format text.
    QCOMPARE(task.at(0).toString(), artist);
    QCOMPARE(task.at(1).toString(), title);
    // The map escapes the address twice; it must come out fully decoded.
    QCOMPARE(task.at(2).toUrl(), m_sandbox.streamUrl(videoId, 43));
    // The folder is the one FolderAnswer set, not the starting one.
    QCOMPARE(task.at(3).toString(), m_folder.path());
    QCOMPARE(task.at(4).toString(), qualityCode);
    QCOMPARE(task.at(5).toString(), formatBox()->itemText(format));

    // The page went back to its start state.
    QVERIFY(m_page->isActive());
    QVERIFY(statusLabel()->isVisible());
    QVERIFY(statusLabel()->text() != QStringLiteral("Bad url"));

    // The page is fetched once, as a GET to the exact host, carrying the same headers that
    // WatchPageParser::makeRequest sets.
    const QList<SandboxRequest> pages = m_sandbox.requests(QStringLiteral("/watch"), QStringLiteral("GET"));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().host, QStringLiteral("www.youtube.com"));
    QVERIFY(pages.first().header(QStringLiteral("User-agent")).startsWith(QStringLiteral("Mozilla/5.0")));
    QCOMPARE(pages.first().header(QStringLiteral("Accept")),
             QStringLiteral("text/html, image/gif, image/jpeg, *; q=.2, */*; q=.2"));
    QCOMPARE(pages.first().header(QStringLiteral("Accept-Charset")), QStringLiteral("utf-8"));
}

void TestUrlEntry::unusableAddressShowsBadUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("requested");

    // The first four rows reach the sandbox and fail on its answer. The last two are turned down
    // before any request, in line with isWatchPageAddress in the parser test.
    QTest::newRow("page without title") << watchAddress(QStringLiteral("v=velvOrch002")) << true;
    QTest::newRow("page without stream map") << watchAddress(QStringLiteral("v=kitePilo001")) << true;
    QTest::newRow("unknown video") << watchAddress(QStringLiteral("v=noSuchVid01")) << true;
    // 64 MB without a length; held and decoded whole it would take 200 MB.
    QTest::newRow("endless page") << watchAddress(QStringLiteral("v=infoHuge001")) << true;
    QTest::newRow("bare domain") << QStringLiteral("http://youtube.com/watch?v=amberLan001") << false;
    QTest::newRow("other host") << QStringLiteral("http://example.org/watch?v=amberLan001") << false;
}

void TestUrlEntry::unusableAddressShowsBadUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, requested);

    QSignalSpy tasks(m_page, SIGNAL(addTaskFromUrl(QString, QString, QUrl, QString, QString, QString)));
    FolderAnswer answer(m_folder.path());
    // Peak resident memory is read before and after each row, and the 100 MiB limit lies below
    // what holding the endless page whole would take.
    const long peakBefore = peakRssMib();
    enterAddress(url);
    QTRY_COMPARE_WITH_TIMEOUT(statusLabel()->text(), QStringLiteral("Bad url"), waitMs);
    QVERIFY(statusLabel()->isVisible());
    const long grown = peakRssMib() - peakBefore;
    QVERIFY2(grown < 100, qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg(grown)));
    QCOMPARE(tasks.count(), 0);
    // A failing address must fail before the folder is asked for.
    QCOMPARE(answer.answered, 0);
    // Bare or foreign hosts never reach the network, while the other rows are fetched exactly
    // once.
    QCOMPARE(m_sandbox.requests(QStringLiteral("/watch")).size(), requested ? 1 : 0);
}

void TestUrlEntry::unreachableServiceShowsBadUrl()
{
    // Nothing listens on port 1: the connection is refused.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
    // The refused connection must end in the same "Bad url" state as a bad page.
    enterAddress(watchAddress(QStringLiteral("v=amberLan001")));
    QTRY_COMPARE_WITH_TIMEOUT(statusLabel()->text(), QStringLiteral("Bad url"), waitMs);
}

void TestUrlEntry::cancelledFolderGivesNoTask()
{
    QSignalSpy tasks(m_page, SIGNAL(addTaskFromUrl(QString, QString, QUrl, QString, QString, QString)));
    // Braces stop the declaration from being parsed as a function declaration, which a
    // parenthesised QString() would cause.
    FolderAnswer answer{QString()};
    enterAddress(watchAddress(QStringLiteral("v=amberLan001")));
    // The chooser was reached and cancelled, which shows the page got as far as asking for a
    // folder.
    QTRY_COMPARE_WITH_TIMEOUT(answer.answered, 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(statusLabel()->isVisible(), waitMs);
    // Cancelling puts the page back to its start state rather than reporting a bad address, and no
    // task is sent.
    QVERIFY(statusLabel()->text() != QStringLiteral("Bad url"));
    QCOMPARE(tasks.count(), 0);
}

void TestUrlEntry::formatTogglesQuality()
{
    // Audio formats turn the quality box off and video formats turn it on; the indexes follow the
    // format box's item order.
    formatBox()->setCurrentIndex(8); // wma
    QVERIFY(!qualityBox()->isEnabled());
    formatBox()->setCurrentIndex(9); // avi
    QVERIFY(qualityBox()->isEnabled());
    formatBox()->setCurrentIndex(0); // aac
    QVERIFY(!qualityBox()->isEnabled());
    formatBox()->setCurrentIndex(17); // wmv
    QVERIFY(qualityBox()->isEnabled());
}

void TestUrlEntry::emptyBoxDoesNothing()
{
    // Whitespace-only input counts as empty: after 200 ms the hint text is unchanged and the
    // sandbox has logged no request of any kind.
    const QString hint = statusLabel()->text();
    enterAddress(QStringLiteral("   "));
    QTest::qWait(200);
    QCOMPARE(statusLabel()->text(), hint);
    QVERIFY(statusLabel()->isVisible());
    QCOMPARE(m_sandbox.requests().size(), 0);
}

void TestUrlEntry::suggestionsOnlyInSearchMode()
{
    QLineEdit *edit = m_page->findChild<CompleterComboBox *>(QStringLiteral("comboBoxCompleter"))->lineEdit();
    // This is typed key by key in address mode, so any suggestion requests address mode sent would
    // carry this text.
    QTest::keyClicks(edit, QStringLiteral("http://www.youtube.com/watch?v=abc"));
    // Each key replaces the pending request before it is sent; give the
    // last one time to go out.
    QTest::qWait(300);
    m_page->findChild<QRadioButton *>(QStringLiteral("radioButtonSearch"))->setChecked(true);
    QVERIFY(m_page->isSearchMode());
    // Clearing the edit and then typing "ab" in search mode leads to at least one autocomplete
    // request with q=ab.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("ab"));

    // Requests go out one after another, so once the last search-mode one
    // has arrived any address-mode one would have too.
    const QString path = QStringLiteral("/search/autocomplete");
    // The wait ends once the newest request carries q=ab. After that, every logged request is
    // checked for text from the address.
    QTRY_VERIFY_WITH_TIMEOUT(!m_sandbox.requests(path).isEmpty()
                                 && m_sandbox.requests(path).last().query.contains(QLatin1String("q=ab")),
                             waitMs);
    for (const SandboxRequest &request : m_sandbox.requests(path))
        QVERIFY2(!request.query.contains(QLatin1String("youtube")), qPrintable(request.query));
}

// QTEST_MAIN gives the widget tests their QApplication.
QTEST_MAIN(TestUrlEntry)
#include "test_url_entry.moc"
