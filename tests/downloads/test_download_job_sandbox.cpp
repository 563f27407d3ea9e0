/*
 * Drives DownloadJob against a local sandbox server and checks how each job ends, what bytes or
 * converted media it writes, and which files it leaves. The sandbox's catalogue includes streams
 * that redirect, refuse, return nothing or drop the connection. The sandbox is started and its
 * media prepared once. Before each test it is reset and a fresh temporary folder is made; after
 * each test the job is destroyed and the shared running count must be back at zero. The run helper
 * builds a job, records its ended signals and polls until one arrives or time runs out, and each
 * test then inspects the recorded ends and the folder.
 */
#include "MediaProbe.h"
#include "tests/support/SandboxFixture.h"

#include "downloads/DownloadJob.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Downloads of the sandbox's catalogue streams, including its faulty ones,
// by the job alone.
class TestDownloadJobSandbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void streams_data();
    void streams();
    void conversions_data();
    void requestHeadersGoWithEveryRequest();
    void conversions();

private:
    // Runs one job to its end; false if it does not end in time.
    bool run(const QString &videoId, const QString &name, const QString &quality, int timeoutMs);
    // Plain file names in the temporary folder, without subfolders; tests compare this list to the
    // files a job should have left.
    QStringList leftovers() const { return QDir(m_dir->path()).entryList(QDir::Files); }

    SandboxFixture m_sandbox;
    QScopedPointer<QTemporaryDir> m_dir;
    std::unique_ptr<DownloadJob> m_job;
    // Every End the current job's ended signal delivered, in order; run treats anything but
    // exactly one as a failure.
    QList<DownloadJob::End> m_ends;
};

void TestDownloadJobSandbox::initTestCase()
{
    QVERIFY(m_sandbox.start());
    QVERIFY(m_sandbox.prepareMedia({"amberLan001", "vidGlow0001", "redir302001", "redirChain1", "redirLoop01",
                                    "forbid403x1", "zeroLen0001", "zeroOnce001", "noLength001", "dropConn001"}));
}

void TestDownloadJobSandbox::init()
{
    m_sandbox.reset();
    // Short catalogue media would end before the default cut.
    QVERIFY(m_sandbox.setSetting("drop_after", "4096"));
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The count is static, shared by all jobs; zeroing it here lets cleanup's check see only this
    // test's jobs.
    DownloadJob::resetRunningCount();
}

void TestDownloadJobSandbox::cleanup()
{
    m_job.reset();
    m_ends.clear();
    // The job is destroyed before this check, so a job still running when a test stops must bring
    // the count down by being destroyed.
    QCOMPARE(DownloadJob::runningCount(), 0);
}

bool TestDownloadJobSandbox::run(const QString &videoId, const QString &name, const QString &quality,
                                 int timeoutMs)
{
    m_job = std::make_unique<DownloadJob>(m_sandbox.streamUrl(videoId), m_dir->filePath(name));
    // Streams pass an empty quality. Conversions pass a quality such as audio or hd720, and the
    // format appears only as the destination's extension.
    m_job->setConversion(quality);
    QObject::connect(m_job.get(), &DownloadJob::ended, [this](DownloadJob::End end) { m_ends << end; });
    m_job->start();
    QDeadlineTimer deadline(timeoutMs);
    // Polls in 20 ms steps, letting queued events and network replies run, until the first end or
    // the deadline; 40000 ms allows about 2000 waits.
    while (m_ends.isEmpty() && !deadline.hasExpired())
        QTest::qWait(20);
    // Exactly one end is required: none means a timeout, and two mean the job ended twice before
    // the loop looked.
    return m_ends.size() == 1;
}

void TestDownloadJobSandbox::streams_data()
{
    QTest::addColumn<QString>("videoId");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("kept"); // files a failure leaves
    QTest::newRow("served") << "amberLan001" << true << QStringList();
    QTest::newRow("one redirect") << "redir302001" << true << QStringList();
    QTest::newRow("first answer empty, then served") << "zeroOnce001" << true << QStringList();
    QTest::newRow("no length") << "noLength001" << true << QStringList();
    QTest::newRow("redirect chain") << "redirChain1" << false << QStringList();
    QTest::newRow("redirect loop") << "redirLoop01" << false << QStringList();
    QTest::newRow("forbidden") << "forbid403x1" << false << QStringList();
    QTest::newRow("always empty") << "zeroLen0001" << false << QStringList();
    // Retried in vain; the bytes that came are kept to be resumed.
    QTest::newRow("connection dropped") << "dropConn001" << false << QStringList{"stream.webm"};
}

void TestDownloadJobSandbox::streams()
{
    QFETCH(QString, videoId);
    QFETCH(bool, complete);
    QFETCH(QStringList, kept);
    // The 40-second limit must cover the retries of the failing streams as well; every row, good
    // or bad, has to end within it.
    QVERIFY(run(videoId, "stream.webm", QString(), 40000));
    if (!complete) {
        QCOMPARE(m_ends.first(), DownloadJob::Failed);
        // Every failure must carry a reason text, whatever the stream.
        QVERIFY(!m_job->reason().isEmpty());
        // Only the dropped connection keeps its partial file; every other failure must leave the
        // folder empty.
        QCOMPARE(leftovers(), kept);
        return;
    }
    QCOMPARE(m_ends.first(), DownloadJob::Completed);
    // The bytes are the track's media.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(
        QUrl(m_sandbox.baseUrl().toString() + QStringLiteral("/media/") + videoId + QStringLiteral("?itag=43"))));
    QSignalSpy done(reply, SIGNAL(finished()));
    QVERIFY(done.wait(10000));
    QFile file(m_job->destination());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = reply->readAll();
    // Guards against a pass where both the reference and the downloaded file are empty.
    QVERIFY(!expected.isEmpty());
    QVERIFY(file.readAll() == expected);
    delete reply;
}

void TestDownloadJobSandbox::conversions_data()
{
    QTest::addColumn<QString>("videoId");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("streams");
    QTest::addColumn<QString>("frameRate"); // empty: any
    QTest::newRow("track to mp3") << "amberLan001" << "audio" << "mp3" << QStringList{"audio:mp3"} << QString();
    QTest::newRow("video entry to mp4")
        << "vidGlow0001" << "hd720" << "mp4" << QStringList{"video:h264:1280x720", "audio:aac"} << QString();
    // The sandbox's video runs at 5 fps, a rate MPEG-1/2 video does not
    // allow: every MPEG video output gets the broadcast rate.
    QTest::newRow("low frame rate video to mpeg")
        << "vidGlow0001" << "vga" << "mpeg" << QStringList{"video:mpeg1video:640x480", "audio:mp2"} << "25/1";
    QTest::newRow("low frame rate video to m1v")
        << "vidGlow0001" << "cga" << "m1v" << QStringList{"video:mpeg1video:320x200"} << "25/1";
    QTest::newRow("low frame rate video to m2v")
        << "vidGlow0001" << "cga" << "m2v" << QStringList{"video:mpeg2video:320x200"} << "25/1";
    QTest::newRow("low frame rate video to m2t")
        << "vidGlow0001" << "cga" << "m2t" << QStringList{"video:mpeg2video:320x200", "audio:mp2"} << "25/1";
}

void TestDownloadJobSandbox::conversions()
{
    QFETCH(QString, videoId);
    QFETCH(QString, quality);
    QFETCH(QString, format);
    QFETCH(QStringList, streams);
    QFETCH(QString, frameRate);
    QVERIFY(run(videoId, QStringLiteral("out.") + format, quality, 120000));
    QCOMPARE(m_ends.first(), DownloadJob::Completed);
    // Each output stream is listed as kind and codec, plus size for video; the list must match in
    // order.
    QCOMPARE(probeStreams(m_job->destination()), streams);
    if (!frameRate.isEmpty())
        QCOMPARE(probeFrameRate(m_job->destination()), frameRate);
    // Only the output may remain: no intermediate download file may be left once the job
    // completes.
    QCOMPARE(leftovers(), QStringList{QStringLiteral("out.") + format});
}

// As a page resolver names them (yt-dlp's "http_headers").
void TestDownloadJobSandbox::requestHeadersGoWithEveryRequest()
{
    const DownloadJob::Headers headers = DownloadJob::headersFromJson(QStringLiteral(
        "{\"User-Agent\": \"Resolver/1.0\", \"Referer\": \"http://127.0.0.1/watch?v=amberLan001\", "
        "\"X-Bad\": \"a\\r\\nInjected: 1\", \"X-Number\": 3}"));
    // Of the four JSON entries only the two well-formed text headers survive; the value holding CR
    // LF and the numeric value are both dropped.
    QCOMPARE(headers.size(), 2);
    m_job = std::make_unique<DownloadJob>(m_sandbox.streamUrl(QStringLiteral("amberLan001")),
                                          m_dir->filePath(QStringLiteral("stream.webm")));
    m_job->setRequestHeaders(headers);
    QObject::connect(m_job.get(), &DownloadJob::ended, [this](DownloadJob::End end) { m_ends << end; });
    m_job->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_ends.size(), 1, 30000);
    QCOMPARE(m_ends.first(), DownloadJob::Completed);
    const QList<SandboxRequest> requests = m_sandbox.requests(QStringLiteral("/videoplayback"));
    QCOMPARE(requests.size(), 2); // the probe and the download
    for (const SandboxRequest &request : requests) {
        QCOMPARE(request.header(QStringLiteral("User-Agent")), QStringLiteral("Resolver/1.0"));
        QCOMPARE(request.header(QStringLiteral("Referer")), QStringLiteral("http://127.0.0.1/watch?v=amberLan001"));
        // The CR LF inside X-Bad must not have become a header of its own on either request.
        QVERIFY(request.header(QStringLiteral("Injected")).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestDownloadJobSandbox)
#include "test_download_job_sandbox.moc"
