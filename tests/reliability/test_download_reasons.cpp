// Why a download failed, as the user sees it: each fault of the network, the
// converter and the disk ends its task with a reason of its own, which the
// row shows as its tool tip and its message says when the row is opened.
// Against the sandbox service, without a proxy (the stream addresses point
// at it directly, and an address nobody answers stays unanswered).
#include "FaultFolder.h"
#include "ModalCloser.h"
#include "SandboxFixture.h"

#include "downloads/TabDownloads.h"
#include "downloads/Task.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const int FaultLimitMs = 30000;

// An address on this machine where nothing listens.
QUrl unansweredUrl()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return QUrl();
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/videoplayback").arg(port));
}
} // namespace

class TestDownloadReasons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { m_sandbox.stop(); }

    void faultShowsItsReason_data();
    void faultShowsItsReason();
    void stoppedRowHasNothingToExplain();

private:
    Task *add(const QUrl &url, const QString &destination, const QString &format);

    SandboxFixture m_sandbox{false};
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<TabDownloads> m_tab;
};

void TestDownloadReasons::initTestCase()
{
    QVERIFY(m_sandbox.start());
    QVERIFY(m_sandbox.prepareMedia({"amberLan001", "forbid403x1", "notFound404", "zeroLen0001", "dropConn001"}));
}

void TestDownloadReasons::init()
{
    m_sandbox.reset();
    QVERIFY(m_sandbox.setSetting(QStringLiteral("drop_after"), QStringLiteral("4096")));
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    Task::resetRunningCount();
    m_tab.reset(new TabDownloads);
}

void TestDownloadReasons::cleanup()
{
    m_tab.reset();
    m_dir.reset();
}

Task *TestDownloadReasons::add(const QUrl &url, const QString &destination, const QString &format)
{
    // A format converts (sound only); none keeps the stream as it is.
    return m_tab->addTask(QString(), QFileInfo(destination).completeBaseName(), destination, url, Task::StateWaiting,
                          format.isEmpty() ? QString() : QStringLiteral("audio"), format);
}

void TestDownloadReasons::faultShowsItsReason_data()
{
    QTest::addColumn<QString>("videoId"); // empty: an address nobody answers
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason"); // a pattern; @DIR@ is the download folder
    QTest::newRow("HTTP 404") << "notFound404" << "" << "" << "^The server answered 404 Not Found$";
    QTest::newRow("HTTP 403, converting") << "forbid403x1" << "mp3" << "" << "^The server answered 403 Forbidden$";
    QTest::newRow("nobody answers") << "" << "" << "" << "^No answer from the server: Connection refused$";
    QTest::newRow("connection dropped") << "dropConn001" << "" << ""
                                        << "^(The download broke off: .+|Received 4096 of \\d+ bytes)$";
    QTest::newRow("stream without data") << "zeroLen0001" << "" << ""
                                         << "^The server sent an empty answer 4 times$";
    QTest::newRow("converter missing")
        << "amberLan001" << "mp3" << "no converter"
        << "^Conversion failed: the converter ffmpeg can not be started \\(.+\\)$";
    // ffmpeg knows no container by this name.
    QTest::newRow("converter exit code")
        << "amberLan001" << "xyzzy" << ""
        << "^Conversion failed: the converter ended with exit code 1 \\(.*Invalid argument\\)$";
    QTest::newRow("folder not writable")
        << "amberLan001" << "mp3" << "read-only"
        << "^Can not create Fault\\.mp3 in @DIR@: (Read-only file system|Permission denied)$";
    QTest::newRow("disk full") << "amberLan001" << "" << "full"
                               << "^(Can not write file: No space left on device|Disk almost full: .+)$";
    QTest::newRow("disk full, converting") << "amberLan001" << "mp3" << "full"
                                           << "^(Can not write file: No space left on device|Disk almost full: .+)$";
}

void TestDownloadReasons::faultShowsItsReason()
{
    QFETCH(QString, videoId);
    QFETCH(QString, format);
    QFETCH(QString, setup);
    QFETCH(QString, reason);

    const QString folder = m_dir->filePath(QStringLiteral("fault"));
    FaultFolder faultFolder;
    const QString skip = faultFolder.make(folder, setup == QLatin1String("full")        ? FaultFolder::Full
                                                  : setup == QLatin1String("read-only") ? FaultFolder::ReadOnly
                                                                                        : FaultFolder::Plain);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    const QByteArray oldPath = qgetenv("PATH");
    if (setup == QLatin1String("no converter"))
        qputenv("PATH", "");

    const QUrl url = videoId.isEmpty() ? unansweredUrl() : m_sandbox.streamUrl(videoId);
    QPointer<Task> task = add(url, folder + QStringLiteral("/Fault.") + (format.isEmpty() ? "webm" : format), format);
    QVERIFY(task);
    QTRY_VERIFY_WITH_TIMEOUT(task->state() != Task::StateRunning && task->state() != Task::StateWaiting,
                             FaultLimitMs);
    qputenv("PATH", oldPath);
    QCOMPARE(task->state(), int(Task::StateFailed));
    QCOMPARE(task->text(3), QStringLiteral("Failed"));

    const QRegularExpression expected(QString(reason).replace(QStringLiteral("@DIR@"),
                                                              QRegularExpression::escape(folder)));
    QVERIFY2(expected.match(task->endReason()).hasMatch(), qPrintable(task->endReason()));
    for (int column = 0; column < m_tab->columnCount(); ++column)
        QCOMPARE(task->toolTip(column), task->endReason());

    // Opening the failed row says why instead of looking for a file.
    ModalCloser closer;
    task->playDefaultPlayer();
    QCOMPARE(closer.texts(), QStringList{QStringLiteral("The download failed: ") + task->endReason()});
    QCOMPARE(task->state(), int(Task::StateFailed));
}

void TestDownloadReasons::stoppedRowHasNothingToExplain()
{
    // A stopped or completed row has nothing to explain.
    QPointer<Task> task = add(m_sandbox.streamUrl(QStringLiteral("notFound404")),
                              m_dir->filePath(QStringLiteral("Again.webm")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(task->state(), int(Task::StateFailed), FaultLimitMs);
    QVERIFY(!task->toolTip(0).isEmpty());
    m_tab->stopTask(task);
    QCOMPARE(task->state(), int(Task::StateStopped));
    QCOMPARE(task->endReason(), QString());
    QCOMPARE(task->toolTip(0), QString());

    // A reason kept from an earlier run shows on a failed row only.
    task->setEndReason(QStringLiteral("kept"));
    QCOMPARE(task->toolTip(3), QString());
}

QTEST_MAIN(TestDownloadReasons)
#include "test_download_reasons.moc"
