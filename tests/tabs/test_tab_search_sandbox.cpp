// A search tab with the real search plug-in, against the sandbox service.
#include "SandboxFixture.h"
#include "app/PluginLoader.h"
#include "plugin_api/SharedSettings.h"
#include "tabs/TabSearch.h"
#include "tabs/Track.h"
#include "tabs/WaitWidget.h"
#include "widgets/DialogFolderChanger.h"

#include <QDir>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

namespace {
// Timeout in milliseconds for each QTRY_* wait on search results; the wait returns as soon as its
// condition holds, so this only limits how long a stuck search takes to fail.
const int SearchLimitMs = 30000;

// Reads column 0 of each top-level row in display order, so comparisons check both titles and
// their order; an empty tab gives an empty list.
QStringList rowTitles(const TabSearch &tab)
{
    QStringList titles;
    for (int i = 0; i < tab.topLevelItemCount(); ++i)
        titles.append(tab.topLevelItem(i)->text(0));
    return titles;
}

// Precondition: the wait widget has a QLabel child named labelText; the result of findChild is
// used directly.
QString statusText(const TabSearch &tab)
{
    return tab.waitWidget()->findChild<QLabel *>(QStringLiteral("labelText"))->text();
}

void storeYtDlpProgram(const QString &program)
{
    // The same organization and application store the plug-in reads, placed under the
    // XDG_CONFIG_HOME set in initTestCase. sync() writes it out at once, so a plug-in reading
    // through its own QSettings sees the new program.
    QSettings settings(SharedSettings::organization(), SharedSettings::application());
    settings.setValue(SharedSettings::ytDlpProgram(), program);
    // The installed yt-dlp is old; its hint is not what these tests look at.
    settings.setValue(SharedSettings::ytDlpMinimumVersion(), QStringLiteral("2000.01.01"));
    settings.sync();
}

// Accepts the folder chooser with the given folder whenever it comes up.
class FolderAnswer : public QObject
{
public:
    // Every 20 ms the timer checks the active modal widget, because the chooser is shown modally
    // by the code under test and the test has no other handle on it. Keep the object in scope
    // until the chooser has come up.
    explicit FolderAnswer(const QString &strFolder)
        : m_folder(strFolder)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // qobject_cast gives null when no modal widget is up or it is another kind, so those
            // ticks do nothing.
            if (auto *dialog = qobject_cast<DialogFolderChanger *>(QApplication::activeModalWidget())) {
                dialog->setPath(m_folder);
                dialog->accept();
            }
        });
        m_timer.start(20);
    }

private:
    QString m_folder;
    QTimer m_timer;
};

QString standIn()
{
    // Built from VELOTUNE_SOURCE_DIR, which the test run must set.
    return QDir(qEnvironmentVariable("VELOTUNE_SOURCE_DIR")).filePath(QStringLiteral("tests/support/ytdlp-standin"));
}
} // namespace

class TestTabSearchSandbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Relative paths used during the tests resolve inside the temporary folder, which is
        // removed together with m_dir.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // The yt-dlp plug-in reads its program from this store.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        // The built-in plug-in only; its neighbours in the folder search elsewhere.
        QStringList names;
        // load fills names in step with the returned factories, so names.indexOf gives each
        // plug-in's position in all. Both names are verified first, since indexOf would otherwise
        // give -1 and at() would go out of range.
        const QList<SearchPluginFactory> all = PluginLoader::load(
            &m_owner, QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("plugins")), &names);
        QVERIFY(names.contains(QStringLiteral("kestrel")));
        QVERIFY(names.contains(QStringLiteral("yt-dlp")));
        // m_factories holds the built-in plug-in alone. m_both has it at index 0 and yt-dlp at
        // index 1, an order the tests below rely on through plugin() == 1 and setSourceEnabled(0
        // or 1).
        m_factories = {all.at(names.indexOf(QStringLiteral("kestrel")))};
        m_both = {m_factories.first(), all.at(names.indexOf(QStringLiteral("yt-dlp")))};
        // If the sandbox fails to start, QVERIFY aborts initTestCase and no test runs.
        QVERIFY(m_sandbox.start());
    }

    void phraseListsRowsAndNothingShowsTracksNotFound()
    {
        TabSearch tab(m_factories, nullptr);
        tab.startSearch(QStringLiteral("Amber Lanterns"));
        // The test waits for the wait widget to go idle as well as for three rows, so the checks
        // never run while rows are still arriving.
        QTRY_VERIFY_WITH_TIMEOUT(!tab.waitWidget()->isActive() && tab.topLevelItemCount() == 3, SearchLimitMs);
        QCOMPARE(rowTitles(tab), QStringList({"Amber Lanterns - Harbour Lights",
                                              "Amber Lanterns - Salt and Cedar",
                                              "Amber Lanterns - Northbound Ferry"}));
        auto *track = static_cast<Track *>(tab.topLevelItem(0));
        // The duration is shown as minutes and seconds, mm:ss.
        QCOMPARE(track->duration(), QStringLiteral("00:23"));
        QCOMPARE(track->videoId(), QStringLiteral("amberLan001"));
        QVERIFY(track->link().isValid());

        tab.startSearch(QStringLiteral("zzqq nothing like this"));
        // This is checked without waiting: startSearch empties the list at once, before the new
        // search has any answer.
        QCOMPARE(tab.topLevelItemCount(), 0);
        auto *label = tab.waitWidget()->findChild<QLabel *>(QStringLiteral("labelText"));
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Tracks not found"), SearchLimitMs);
    }

    void pastedAddressSearchesById()
    {
        TabSearch tab(m_factories, nullptr);
        // The id is taken from the v item even though another query item comes before it.
        tab.startSearch(QStringLiteral("http://www.youtube.com/watch?feature=related&v=velvOrch001"));
        QVERIFY(tab.videoSearch());
        // The query becomes the bare id, and the tab searches by id instead of by words.
        QCOMPARE(tab.query(), QStringLiteral("velvOrch001"));
        QTRY_COMPARE_WITH_TIMEOUT(rowTitles(tab), QStringList{"The Velvet Orchard - Paper Kites"}, SearchLimitMs);
    }

    void newSearchAndDestructionEndARunningSearch()
    {
        // Slows the sandbox's answers, so searches are still running at the moments they are
        // replaced, stopped or destroyed.
        m_sandbox.setLatency(300);
        {
            TabSearch tab(m_factories, nullptr);
            tab.startSearch(QStringLiteral("Loop Study"));
            QTest::qWait(100);
            tab.startSearch(QStringLiteral("Kite Pilots"));
            QTRY_VERIFY_WITH_TIMEOUT(rowTitles(tab).contains(QStringLiteral("Kite Pilots - A - B - C Song")),
                                     SearchLimitMs);
            // Any row left over from the replaced "Loop Study" search would fail here, so its late
            // answers must have been dropped.
            for (const QString &title : rowTitles(tab))
                QVERIFY2(title.startsWith(QLatin1String("Kite Pilots")), qPrintable(title));

            tab.startSearch(QStringLiteral("Loop Study"));
            QTest::qWait(200);
            QElapsedTimer timer;
            timer.start();
            tab.stopSearch();
            // stopSearch must have ended the search thread by the time it returns, and in under 10
            // s.
            QVERIFY(!tab.searchThread()->isRunning());
            QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
            // A third search is left running, so the closing brace destroys the tab mid-search;
            // the test passes only if that neither hangs nor crashes.
            tab.startSearch(QStringLiteral("Loop Study"));
            QTest::qWait(200);
        } // destroyed while searching
        // Restores undelayed answers for the later tests in this run.
        m_sandbox.setLatency(0);
    }

    // The built-in plug-in beside the yt-dlp one (its listings from the
    // stand-in): rows of both, the latter known by their page only.
    void rowsOfBothSources()
    {
        storeYtDlpProgram(standIn());
        TabSearch tab(m_both, nullptr);
        tab.startSearch(QStringLiteral("amber lanterns"));
        // allCompleted waits for both plug-ins; six rows means three from each source.
        QTRY_VERIFY_WITH_TIMEOUT(tab.session()->allCompleted() && tab.topLevelItemCount() == 6, SearchLimitMs);
        int pages = 0;
        for (int i = 0; i < tab.topLevelItemCount(); ++i) {
            auto *track = static_cast<Track *>(tab.topLevelItem(i));
            // Only yt-dlp rows carry a page. Each must come from plug-in 1, have no link yet, and
            // point at baseUrl + "/watch?v=" + its videoId on the sandbox.
            if (track->page().isValid()) {
                ++pages;
                QCOMPARE(track->plugin(), 1);
                QVERIFY(track->link().isEmpty());
                QCOMPARE(track->page().toString(),
                         m_sandbox.baseUrl().toString() + QStringLiteral("/watch?v=") + track->videoId());
            }
        }
        QCOMPARE(pages, 3);
        // No notes means neither source reported a problem.
        QVERIFY(tab.notes().isEmpty());

        // A double click on such a row resolves its page through the real
        // yt-dlp (the stand-in hands it on), then the row plays.
        Track *row = nullptr;
        for (int i = 0; i < tab.topLevelItemCount() && !row; ++i) {
            auto *track = static_cast<Track *>(tab.topLevelItem(i));
            if (track->page().isValid())
                row = track;
        }
        // Argument 3 of play is the URL to play.
        QSignalSpy plays(&tab, &Tab::play);
        emit tab.itemDoubleClicked(row, 0);
        // The double click starts resolving without playing at once; play follows only after
        // resolution, which runs a real program, hence the 60 s wait.
        QVERIFY(row->isResolving());
        QVERIFY(plays.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(plays.size(), 1, 60000);
        QVERIFY(!row->isResolving());
        const QUrl played = plays.first().at(3).toUrl();
        QVERIFY2(played.toString().startsWith(m_sandbox.baseUrl().toString() + QStringLiteral("/videoplayback?")),
                 qPrintable(played.toString()));
        // The resolved address is kept on the row as its link.
        QCOMPARE(row->link(), played);
    }

    // A failing source is never shown as "Tracks not found", nor instead of
    // the rows another source found.
    void failureIsShownNotHidden()
    {
        // A path that doesn't exist inside the temporary folder, so the yt-dlp plug-in cannot run.
        storeYtDlpProgram(m_dir.filePath(QStringLiteral("no/yt-dlp")));
        TabSearch tab(m_both, nullptr);
        tab.startSearch(QStringLiteral("amber lanterns"));
        // The built-in source still delivers its three rows while the other one fails.
        QTRY_VERIFY_WITH_TIMEOUT(tab.session()->allCompleted() && tab.topLevelItemCount() == 3, SearchLimitMs);
        // The failure arrives as a note beside the rows; it may come after completion, hence the
        // separate wait.
        QTRY_COMPARE_WITH_TIMEOUT(tab.notes(), QStringList{QStringLiteral("yt-dlp is not installed")}, 5000);
        QVERIFY(!tab.waitWidget()->isActive());

        tab.startSearch(QStringLiteral("zzqq nothing like this"));
        // Notes are cleared as soon as a new search starts.
        QVERIFY(tab.notes().isEmpty());
        // With no rows at all, the status line shows the failure instead of "Tracks not found".
        QTRY_COMPARE_WITH_TIMEOUT(statusText(tab), QStringLiteral("yt-dlp is not installed"), SearchLimitMs);

        tab.setSourceEnabled(0, false);
        tab.setSourceEnabled(1, false);
        tab.startSearch(QStringLiteral("amber lanterns"));
        // With every source unchecked, startSearch sets this message at once, without waiting.
        QCOMPARE(statusText(tab), QStringLiteral("No search source is checked (Edit, Search sources)"));
    }

    // An address the watch-page reader cannot read (the sandbox's own
    // origin) goes to the yt-dlp plug-in, whose answer names the title.
    void pastedPageGoesToTheResolver()
    {
        storeYtDlpProgram(standIn());
        TabSearch tab(m_both, nullptr);
        // The spy captures the download task the wait widget emits, with the title at 1, the media
        // address at 2, the folder at 3, the headers at 6 and the page at 7.
        QSignalSpy tasks(tab.waitWidget(), &WaitWidget::addTaskFromUrl);
        // Answers the folder chooser with the temporary folder, which then comes back as the
        // task's folder.
        FolderAnswer answer(m_dir.path());
        const QString base = m_sandbox.baseUrl().toString();
        tab.waitWidget()->getInfoFromUrl(base + QStringLiteral("/watch?v=zoeVal-0002"));
        QTRY_COMPARE_WITH_TIMEOUT(tasks.size(), 1, 60000);
        const QList<QVariant> task = tasks.takeFirst();
        QVERIFY2(task.at(1).toString().contains(QStringLiteral("Água Clara")), qPrintable(task.at(1).toString()));
        QVERIFY(task.at(2).toUrl().toString().startsWith(base + QStringLiteral("/videoplayback?")));
        QCOMPARE(task.at(3).toString(), m_dir.path());
        // The download sends the headers yt-dlp named and keeps the page to
        // renew its address.
        QVERIFY2(task.at(6).toString().contains(QLatin1String("User-Agent")), qPrintable(task.at(6).toString()));
        QCOMPARE(task.at(7).toString(), base + QStringLiteral("/watch?v=zoeVal-0002"));

        tab.waitWidget()->getInfoFromUrl(base + QStringLiteral("/watch?v=noSuchVideo"));
        // An id the sandbox doesn't know ends in "Bad url", and no task is emitted.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(tab), QStringLiteral("Bad url"), 60000);
        QVERIFY(tasks.isEmpty());
    }

private:
    // Declared first, so it is destroyed last, after the sandbox and the plug-in lists.
    QTemporaryDir m_dir;
    QList<SearchPluginFactory> m_both;
    // Passed to PluginLoader::load as the owner; as a member it lasts through every test.
    QObject m_owner;
    QList<SearchPluginFactory> m_factories;
    SandboxFixture m_sandbox;
};

QTEST_MAIN(TestTabSearchSandbox)
#include "test_tab_search_sandbox.moc"
