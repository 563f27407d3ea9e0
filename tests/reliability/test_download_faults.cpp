// Downloads under faults of the network and of the disk, against the sandbox
// service. Each faulty download ends in its state with its row saying so and
// nothing of it left in its folder, while a slow download beside it keeps
// running untouched. What is left in the folder is at most a partial file
// that a resumed run continues.
#include "FaultFolder.h"
#include "SandboxFixture.h"
#include "sandbox/StreamSigner.h"

#include "downloads/TabDownloads.h"
#include "downloads/Task.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const int FaultLimitMs = 30000;

QString encodedId(const QString &videoId)
{
    return QString::fromStdString(sandbox::StreamSigner::encodeVideoId(videoId.toStdString()));
}
} // namespace

class TestDownloadFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { m_sandbox.stop(); }

    void faultEndsOneTaskOnly_data();
    void faultEndsOneTaskOnly();
    void companionFinishesIntact();
    void stoppedTaskResumesWhereItStopped();
    void retryingShowsInTheRow();

private:
    Task *add(const QString &videoId, const QString &destination, const QString &quality = QString(),
              const QString &format = QString());
    int getsFor(const QString &videoId) const;

    SandboxFixture m_sandbox;
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<TabDownloads> m_tab;
};

void TestDownloadFaults::initTestCase()
{
    QVERIFY(m_sandbox.start());
    QVERIFY(m_sandbox.prepareMedia({"amberLan001", "forbid403x1", "notFound404", "zeroLen0001", "noLength001",
                                    "dropConn001", "slowRate001"}));
}

void TestDownloadFaults::init()
{
    m_sandbox.reset();
    // Slow enough that the companion is still running when the fault ends,
    // a connection cut on every try after 15 s of pauses.
    QVERIFY(m_sandbox.setSetting(QStringLiteral("slow_rate"), QStringLiteral("800")));
    // Well inside every stream of the catalogue.
    QVERIFY(m_sandbox.setSetting(QStringLiteral("drop_after"), QStringLiteral("4096")));
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    Task::resetRunningCount();
    m_tab.reset(new TabDownloads);
}

void TestDownloadFaults::cleanup()
{
    m_tab.reset();
    m_dir.reset();
}

Task *TestDownloadFaults::add(const QString &videoId, const QString &destination, const QString &quality,
                              const QString &format)
{
    return m_tab->addTask(QString(), videoId + QLatin1Char(' ') + QFileInfo(destination).fileName(), destination,
                          m_sandbox.streamUrl(videoId), Task::StateWaiting, quality, format);
}

int TestDownloadFaults::getsFor(const QString &videoId) const
{
    int n = 0;
    const QString id = encodedId(videoId);
    for (const SandboxRequest &r : m_sandbox.requests(QStringLiteral("/videoplayback"), QStringLiteral("GET")))
        n += r.queryItems().queryItemValue(QStringLiteral("id")) == id ? 1 : 0;
    return n;
}

void TestDownloadFaults::faultEndsOneTaskOnly_data()
{
    QTest::addColumn<QString>("videoId");
    QTest::addColumn<int>("folderKind");
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("stopByUser");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("rowText");
    QTest::addColumn<int>("gets"); // -1: not checked
    QTest::addColumn<bool>("keepsPartial"); // a file to resume is left in the folder

    const int failed = Task::StateFailed;
    const int plain = FaultFolder::Plain;
    // Cut at the same byte every time: the first try brings bytes, the
    // next follows at once, then five tries in a row bring nothing. The
    // network library resends some of those by itself (a connection closed
    // before any byte of the body), so the count is not checked.
    const int dropGets = -1;
    QTest::newRow("dropped mid-stream") << "dropConn001" << plain << false << false << failed << "Failed" << dropGets
                                        << true;
    QTest::newRow("dropped mid-stream, converting")
        << "dropConn001" << plain << true << false << failed << "Failed" << dropGets << true;
    QTest::newRow("403") << "forbid403x1" << plain << false << false << failed << "Failed" << 0 << false;
    QTest::newRow("404") << "notFound404" << plain << true << false << failed << "Failed" << 0 << false;
    QTest::newRow("length 0: three restarts, then failed")
        << "zeroLen0001" << plain << true << false << failed << "Failed" << 1 + DownloadJob::maxEmptyRestarts << false;
    // The network layer may resend a GET once by itself when the server
    // closed a kept-alive connection at that moment, so the count is not
    // checked here; completion with the whole file is what this row shows.
    QTest::newRow("no length completes") << "noLength001" << plain << false << false << int(Task::StateComplete)
                                         << "Completed" << -1 << false;
    // Its GET and the companion's: it is stopped once bytes came.
    QTest::newRow("slow stream stopped by the user")
        << "slowRate001" << plain << true << true << int(Task::StateStopped) << "Stopped" << 2 << true;
    QTest::newRow("full file system") << "amberLan001" << int(FaultFolder::Full) << false << false << failed << "Failed"
                                      << 1 << false;
    QTest::newRow("full file system, converting")
        << "amberLan001" << int(FaultFolder::Full) << true << false << failed << "Failed" << 1 << false;
    QTest::newRow("read-only folder") << "amberLan001" << int(FaultFolder::ReadOnly) << true << false << failed
                                      << "Failed" << 0 << false;
}

void TestDownloadFaults::faultEndsOneTaskOnly()
{
    QFETCH(QString, videoId);
    QFETCH(int, folderKind);
    QFETCH(bool, convert);
    QFETCH(bool, stopByUser);
    QFETCH(int, state);
    QFETCH(QString, rowText);
    QFETCH(int, gets);
    QFETCH(bool, keepsPartial);

    const QString companionDir = m_dir->filePath(QStringLiteral("companion"));
    QVERIFY(QDir().mkpath(companionDir));
    QPointer<Task> companion = add(QStringLiteral("slowRate001"), companionDir + QStringLiteral("/Companion.webm"));
    QVERIFY(companion);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(companion->destination()).size() > 0, 10000);

    FaultFolder folder;
    const QString faultDir = m_dir->filePath(QStringLiteral("fault"));
    const QString reason = folder.make(faultDir, FaultFolder::Kind(folderKind));
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));

    const QString quality = convert ? QStringLiteral("audio") : QString();
    const QString format = convert ? QStringLiteral("mp3") : QString();
    QPointer<Task> task = add(videoId, faultDir + QStringLiteral("/Fault.") + (convert ? "mp3" : "webm"), quality,
                              format);
    QVERIFY(task);
    if (stopByUser) {
        // Stopped once bytes came, so there is something to keep.
        const auto bytesWritten = [&faultDir] {
            const QFileInfoList files = QDir(faultDir).entryInfoList(QDir::Files);
            return files.isEmpty() ? qint64(0) : files.first().size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(bytesWritten() > 0, 10000);
        m_tab->stopTask(task);
    }
    QTRY_COMPARE_WITH_TIMEOUT(task->state(), state, FaultLimitMs);
    QCOMPARE(task->text(3), rowText);
    if (gets >= 0)
        QCOMPARE(getsFor(videoId), gets);

    const QStringList left = QDir(faultDir).entryList(QDir::Files | QDir::Hidden);
    if (state == Task::StateComplete) {
        QCOMPARE(left, QStringList{QFileInfo(task->destination()).fileName()});
    } else if (keepsPartial) {
        QCOMPARE(left, QStringList{QFileInfo(task->resumePoint().file).fileName()});
        QCOMPARE(QFileInfo(task->resumePoint().file).size(), task->resumePoint().bytes);
    } else {
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(','))));
    }

    // The companion neither failed nor stalled because of its neighbour.
    QCOMPARE(companion->state(), int(Task::StateRunning));
    const qint64 before = QFileInfo(companion->destination()).size();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(companion->destination()).size() > before, 5000);
    m_tab->stopTask(companion);
    QCOMPARE(companion->state(), int(Task::StateStopped));
    // Kept to be resumed; removing the row removes it.
    const QString kept = companion->destination();
    QCOMPARE(QFileInfo(kept).size(), companion->resumePoint().bytes);
    m_tab->removeTask(companion);
    QVERIFY(!QFileInfo::exists(kept));
    QTRY_COMPARE_WITH_TIMEOUT(Task::runningCount(), 0, 5000);
}

void TestDownloadFaults::companionFinishesIntact()
{
    // The same slow stream, left to run to its end beside a failing task.
    QVERIFY(m_sandbox.setSetting(QStringLiteral("slow_rate"), QStringLiteral("20000")));
    QPointer<Task> companion = add(QStringLiteral("slowRate001"), m_dir->filePath(QStringLiteral("Companion.webm")));
    QPointer<Task> broken = add(QStringLiteral("dropConn001"), m_dir->filePath(QStringLiteral("Broken.webm")));
    QTRY_COMPARE_WITH_TIMEOUT(broken->state(), int(Task::StateFailed), FaultLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(companion->state(), int(Task::StateComplete), FaultLimitMs);

    QNetworkAccessManager manager;
    QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(
        m_sandbox.baseUrl().toString() + QStringLiteral("/media/slowRate001?itag=43")))));
    QSignalSpy done(reply.data(), SIGNAL(finished()));
    QVERIFY(done.wait(10000));
    const QByteArray expected = reply->readAll();
    QFile file(companion->destination());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!expected.isEmpty());
    QVERIFY(file.readAll() == expected);
    // The broken one keeps what it got, to be resumed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("Broken.webm"), QStringLiteral("Companion.webm")}));
}

// Stop, then Resume: the row comes back at the same destination and asks
// only for the rest.
void TestDownloadFaults::stoppedTaskResumesWhereItStopped()
{
    QVERIFY(m_sandbox.setSetting(QStringLiteral("slow_rate"), QStringLiteral("20000")));
    const QString destination = m_dir->filePath(QStringLiteral("Song.webm"));
    QPointer<Task> task = add(QStringLiteral("slowRate001"), destination);
    QVERIFY(task);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(destination).size() > 8192, 10000);
    m_tab->stopTask(task);
    QCOMPARE(task->state(), int(Task::StateStopped));
    const ResumePoint point = task->resumePoint();
    QVERIFY(point.isValid());
    QCOMPARE(QFileInfo(destination).size(), point.bytes);

    m_sandbox.reset(); // full speed now
    QPointer<Task> resumed = m_tab->resumeTask(task);
    QVERIFY(resumed);
    QVERIFY(!task);
    QCOMPARE(m_tab->tasks(), QList<Task *>{resumed.data()});
    QCOMPARE(resumed->destination(), destination);
    QTRY_COMPARE_WITH_TIMEOUT(resumed->state(), int(Task::StateComplete), FaultLimitMs);
    const QList<SandboxRequest> gets = m_sandbox.requests(QStringLiteral("/videoplayback"), QStringLiteral("GET"));
    QCOMPARE(gets.size(), 1);
    QVERIFY2(gets.first().header(QStringLiteral("Range")).startsWith(QStringLiteral("bytes=%1-").arg(point.bytes)),
             qPrintable(gets.first().header(QStringLiteral("Range"))));

    QNetworkAccessManager manager;
    QScopedPointer<QNetworkReply> reply(manager.get(
        QNetworkRequest(QUrl(m_sandbox.baseUrl().toString() + QStringLiteral("/media/slowRate001?itag=43")))));
    QSignalSpy done(reply.data(), SIGNAL(finished()));
    QVERIFY(done.wait(10000));
    QFile file(destination);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == reply->readAll());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("Song.webm")});
}

// A transfer that broke off says so in its row while it waits to try again.
void TestDownloadFaults::retryingShowsInTheRow()
{
    QPointer<Task> task = add(QStringLiteral("dropConn001"), m_dir->filePath(QStringLiteral("Broken.webm")));
    QVERIFY(task);
    const auto barText = [this, &task] {
        QWidget *bar = task ? m_tab->itemWidget(task, 3) : nullptr;
        QLabel *label = bar ? bar->findChild<QLabel *>(QStringLiteral("labelPercent")) : nullptr;
        return label ? label->text() : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(barText().startsWith(QStringLiteral("Retry 2/5")), 10000);
    QCOMPARE(task->state(), int(Task::StateRunning));
    m_tab->stopTask(task);
    QCOMPARE(task->state(), int(Task::StateStopped));
}

QTEST_MAIN(TestDownloadFaults)
#include "test_download_faults.moc"
