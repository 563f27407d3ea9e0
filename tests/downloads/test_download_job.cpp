// The transfer of a download without any widget or GUI application: probe,
// download, conversion, and what each failure leaves behind.
#include "MediaProbe.h"
#include "TestMedia.h"
#include "StreamServer.h"

#include "downloads/DownloadJob.h"
#include "tabs/Utils.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/resource.h>

namespace {
// Everything one job tells while it runs.
struct JobRecord {
    // Connects lambdas that append each signal's arguments, so a test can read afterwards the
    // whole sequence of signals a job emitted.
    explicit JobRecord(DownloadJob *job)
    {
        QObject::connect(job, &DownloadJob::started, [this] { ++starts; });
        QObject::connect(job, &DownloadJob::progressChanged, [this](int percent) { progress << percent; });
        QObject::connect(job, &DownloadJob::sizeChanged, [this](const QString &text) { sizes << text; });
        QObject::connect(job, &DownloadJob::redirected, [this](const QUrl &url) { redirects << url; });
        // Records how many progress values came before the converter started, which lets
        // conversion() split the list into its download and conversion parts.
        QObject::connect(job, &DownloadJob::conversionStarted, [this] { conversionAt = progress.size(); });
        QObject::connect(job, &DownloadJob::ended, [this](DownloadJob::End e, const QString &why) {
            // Every end is appended, so comparing ends to a one-element list shows the job ended
            // exactly once.
            ends << e;
            reason = why;
        });
    }
    bool ended() const { return !ends.isEmpty(); }

    int starts = 0;
    QList<int> progress;
    QStringList sizes;
    QList<QUrl> redirects;
    int conversionAt = -1; // index into progress when the converter started
    QList<DownloadJob::End> ends;
    QString reason;
};
} // namespace

class TestDownloadJob : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void plainDownload();
    void redirectIsFollowedOnce();
    void unknownLengthShowsBytesReceived();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void fileThatCanNotBeOpenedIsLeftAlone();
    void conversion_data();
    void conversion();
    void converterProblemsFail_data();
    void converterProblemsFail();
    void stopRemovesWhatWasWritten();
    void deletingRunningJobRemovesItsFiles();
    void startsAgainAfterItEnded();
    void finishedJobsHoldNoDescriptors();
    void stopsBeforeTheDiskIsFull();

private:
    std::unique_ptr<DownloadJob> newJob(const QString &path, const QString &name,
                                        const QString &quality = QString());
    QStringList leftovers() const;

    StreamServer m_server;
    QByteArray m_audio;
    QByteArray m_video;
    QByteArray m_plain;
    QTemporaryDir m_media;
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestDownloadJob::initTestCase()
{
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_media.isValid());
    QString error;
    const QString audio = m_media.filePath(QStringLiteral("tone.m4a"));
    // A 3-second AAC tone, the source for audio conversions.
    QVERIFY2(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", audio}, &error),
             qPrintable(error));
    const QString video = m_media.filePath(QStringLiteral("clip.mp4"));
    // A 2-second 160x120 clip with sound; -shortest ends the file at the shorter input.
    QVERIFY2(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=2", "-f", "lavfi", "-i",
                        "sine=frequency=220:duration=2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", video},
                       &error),
             qPrintable(error));
    m_audio = readAll(audio);
    m_video = readAll(video);
    // 700 KiB of random bytes (716800), the body that is checked byte for byte after a download.
    m_plain = randomBytes(700 * 1024);
    QVERIFY(!m_audio.isEmpty() && !m_video.isEmpty());

    m_server.addRoute("/plain", StreamServer::Serve, m_plain);
    m_server.addRoute("/audio", StreamServer::Serve, m_audio);
    m_server.addRoute("/video", StreamServer::Serve, m_video);
    // Random bytes are not media, so converting them makes the converter fail.
    m_server.addRoute("/garbage", StreamServer::Serve, randomBytes(64 * 1024));
    m_server.addRoute("/moved", StreamServer::Redirect, {}, "/plain");
    // Two hops: /moved-twice goes to /moved, which goes to /plain.
    m_server.addRoute("/moved-twice", StreamServer::Redirect, {}, "/moved");
    m_server.addRoute("/drop", StreamServer::Drop, m_plain);
    m_server.addRoute("/empty", StreamServer::EmptyBody);
    m_server.addRoute("/nolength", StreamServer::NoLength, m_plain);
    // Stall sends its first 4096 bytes and then holds a GET open, which keeps a job running until
    // the test ends it.
    m_server.addRoute("/stall", StreamServer::Stall, m_plain);
    m_server.addRoute("/endless-headers", StreamServer::EndlessHeaders);
    // Routes are registered before listening, and the server and its GET counts last for all
    // tests.
    QVERIFY(m_server.listen());
}

void TestDownloadJob::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // The static count is reset so that a count left by an earlier test does not make cleanup fail
    // here.
    DownloadJob::resetRunningCount();
}

void TestDownloadJob::cleanup()
{
    // Every test must leave no job running, whether each job ended, was stopped or was destroyed.
    QCOMPARE(DownloadJob::runningCount(), 0);
}

std::unique_ptr<DownloadJob> TestDownloadJob::newJob(const QString &path, const QString &name,
                                                     const QString &quality)
{
    auto job = std::make_unique<DownloadJob>(m_server.url(path), m_dir->filePath(name));
    if (!quality.isEmpty())
        job->setConversion(quality);
    return job;
}

QStringList TestDownloadJob::leftovers() const
{
    // Hidden files are included, so a dot-prefixed partial file would show up as a leftover.
    return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
}

void TestDownloadJob::plainDownload()
{
    auto job = newJob("/plain", "plain.bin");
    JobRecord record(job.get());
    job->start();
    // start() emits started before it returns, so the count is checked without waiting.
    QCOMPARE(record.starts, 1);
    QVERIFY(job->isActive());
    QCOMPARE(DownloadJob::runningCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 10000);
    QCOMPARE(record.ends, QList<DownloadJob::End>{DownloadJob::Completed});
    QCOMPARE(record.reason, QString());
    QVERIFY(!job->isActive());
    // Byte-for-byte equality with the served body.
    QVERIFY(readAll(job->destination()) == m_plain);
    // The size is told once, from the first report; progress only rises.
    QCOMPARE(record.sizes, QStringList{Utils::formatSize(m_plain.size())});
    QVERIFY(!record.progress.isEmpty());
    QCOMPARE(record.progress.last(), 100);
    // Non-decreasing order: equal neighbours are allowed.
    QVERIFY(std::is_sorted(record.progress.begin(), record.progress.end()));
    QCOMPARE(record.conversionAt, -1);
    // Only the destination remains, with no temporary or partial file.
    QCOMPARE(leftovers(), QStringList{QStringLiteral("plain.bin")});
}

void TestDownloadJob::redirectIsFollowedOnce()
{
    auto moved = newJob("/moved", "moved.bin");
    JobRecord record(moved.get());
    moved->start();
    QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 10000);
    QCOMPARE(record.ends.first(), DownloadJob::Completed);
    // There is exactly one redirect signal, naming the target, and url() afterwards reports that
    // target.
    QCOMPARE(record.redirects, QList<QUrl>{m_server.url("/plain")});
    QCOMPARE(moved->url(), m_server.url("/plain"));
    QVERIFY(readAll(moved->destination()) == m_plain);

    // The second hop is the GET's answer: a 302 there is not a download.
    auto twice = newJob("/moved-twice", "twice.bin");
    JobRecord failed(twice.get());
    twice->start();
    QTRY_VERIFY_WITH_TIMEOUT(failed.ended(), 10000);
    QCOMPARE(failed.ends.first(), DownloadJob::Failed);
    QVERIFY2(failed.reason.contains(QLatin1String("302")), qPrintable(failed.reason));
    // The failed job leaves no file at its destination.
    QVERIFY(!QFile::exists(twice->destination()));
}

void TestDownloadJob::unknownLengthShowsBytesReceived()
{
    auto job = newJob("/nolength", "nolength.bin");
    JobRecord record(job.get());
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 10000);
    QCOMPARE(record.ends.first(), DownloadJob::Completed);
    QVERIFY(readAll(job->destination()) == m_plain);
    QVERIFY(!record.sizes.isEmpty());
    // Without a Content-Length, the size text is the byte count received, and it ends at the
    // body's full size.
    QCOMPARE(record.sizes.last(), Utils::formatSize(m_plain.size()));
    QVERIFY(!record.progress.isEmpty());
    QCOMPARE(record.progress.last(), 100);
}

void TestDownloadJob::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<int>("gets");
    QTest::addColumn<int>("starts");
    QTest::addColumn<QString>("reason");
    // A dropped connection is either reported by the network library or
    // found short of the announced length. This server serves no ranges:
    // each try starts again from the first byte, so none counts as progress.
    QTest::newRow("dropped connection, tried five times") << "/drop" << "" << 5 << 1 << "broke off|Received";
    QTest::newRow("dropped connection while converting") << "/drop" << "audio" << 5 << 1 << "broke off|Received";
    // /missing is not a route, so the 404 ends the job before any GET is sent, hence zero gets.
    QTest::newRow("not found") << "/missing" << "" << 0 << 1 << "answered 404 Not Found";
    // Never idle, so only the headers' own deadline ends it (20 s).
    QTest::newRow("headers without end") << "/endless-headers" << "" << 0 << 1 << "no complete answer within";
    // Each empty answer restarts the job: one try plus three retries gives four GETs and four
    // started signals.
    QTest::newRow("empty answer retried three times") << "/empty" << "" << 4 << 4 << "empty answer 4 times";
    QTest::newRow("empty answer while converting") << "/empty" << "audio" << 4 << 4 << "empty answer 4 times";
}

void TestDownloadJob::failuresLeaveNothing()
{
    QFETCH(QString, path);
    QFETCH(QString, quality);
    QFETCH(int, gets);
    QFETCH(int, starts);
    QFETCH(QString, reason);
    // The server and its counts are shared by all rows and tests, so only the difference is
    // compared.
    const int getsBefore = m_server.getCount(path);
    auto job = newJob(path, "out.mp3", quality);
    JobRecord record(job.get());
    job->start();
    // Five tries take 15 s of pauses.
    QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);
    QCOMPARE(record.ends, QList<DownloadJob::End>{DownloadJob::Failed});
    // The reason column is a regular expression; "broke off|Received" accepts either wording.
    QVERIFY2(record.reason.contains(QRegularExpression(reason)), qPrintable(record.reason));
    // The reason the job keeps equals the one sent with ended.
    QCOMPARE(job->reason(), record.reason);
    QCOMPARE(record.starts, starts);
    // No failing row reaches conversion, even with an audio quality set.
    QCOMPARE(record.conversionAt, -1);
    QCOMPARE(m_server.getCount(path) - getsBefore, gets);
    // A failure removes whatever the job wrote.
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(DownloadJob::runningCount(), 0);
}

void TestDownloadJob::fileThatCanNotBeOpenedIsLeftAlone()
{
    // A folder where the file should be: it is not the job's to remove.
    QVERIFY(QDir(m_dir->path()).mkdir("taken.bin"));
    const int getsBefore = m_server.getCount("/plain");
    auto job = newJob("/plain", "taken.bin");
    JobRecord record(job.get());
    job->start();
    // This is checked right after start without waiting, because the failure is reported inside
    // start().
    QCOMPARE(record.ends, QList<DownloadJob::End>{DownloadJob::Failed});
    // The job ends before started is ever emitted.
    QCOMPARE(record.starts, 0);
    QVERIFY2(record.reason.startsWith(QLatin1String("Can not create taken.bin in ")), qPrintable(record.reason));
    QVERIFY(QFileInfo(m_dir->filePath("taken.bin")).isDir());
    // The server received no GET for the file.
    QCOMPARE(m_server.getCount("/plain"), getsBefore);
}

void TestDownloadJob::conversion_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("streams");
    QTest::newRow("audio track to mp3") << "/audio" << "audio" << "mp3" << QStringList{"audio:mp3"};
    // hd720 gives H.264 video at 1280x720 with AAC sound.
    QTest::newRow("video entry to mp4 at 720p")
        << "/video" << "hd720" << "mp4" << QStringList{"video:h264:1280x720", "audio:aac"};
}

void TestDownloadJob::conversion()
{
    QFETCH(QString, path);
    QFETCH(QString, quality);
    QFETCH(QString, format);
    QFETCH(QStringList, streams);
    // A blank and a double quote in the name reach the converter unharmed.
    auto job = newJob(path, QStringLiteral("My \"best\" song.") + format, quality);
    JobRecord record(job.get());
    job->start();
    // Up to 90 seconds for the download plus the conversion.
    QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 90000);
    QCOMPARE(record.ends.first(), DownloadJob::Completed);
    QCOMPARE(probeStreams(job->destination()), streams);
    // The last size reported is that of the converted file, not of the download.
    QCOMPARE(record.sizes.last(), Utils::formatSize(QFileInfo(job->destination()).size()));
    // The download fills the first half of the bar, the conversion the second.
    QVERIFY(record.conversionAt > 0);
    const QList<int> download = record.progress.mid(0, record.conversionAt);
    const QList<int> converting = record.progress.mid(record.conversionAt);
    // The download part ends exactly at 50, where conversion takes over.
    QCOMPARE(download.last(), 50);
    QVERIFY(std::all_of(download.begin(), download.end(), [](int p) { return p >= 0 && p <= 50; }));
    // Conversion values never fall below 50, and the last one is 100.
    QVERIFY(std::all_of(converting.begin(), converting.end(), [](int p) { return p >= 50; }));
    QCOMPARE(record.progress.last(), 100);
    QCOMPARE(leftovers(), QStringList{QFileInfo(job->destination()).fileName()});
}

void TestDownloadJob::converterProblemsFail_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    // bundled puts a non-executable ffmpeg/ffmpeg in the working directory, nopath empties PATH,
    // and an empty setup keeps both and serves garbage instead.
    QTest::newRow("bundled converter not executable") << "/audio" << "bundled" << "ffmpeg can not be started";
    QTest::newRow("no converter on PATH") << "/audio" << "nopath" << "converter ffmpeg can not be started";
    QTest::newRow("converter rejects the input") << "/garbage" << "" << "converter ended with exit code";
}

void TestDownloadJob::converterProblemsFail()
{
    QFETCH(QString, path);
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    const QString oldDir = QDir::currentPath();
    const QByteArray oldPath = qgetenv("PATH");
    QTemporaryDir workDir;
    QVERIFY(workDir.isValid());
    if (setup == QLatin1String("bundled")) {
        QVERIFY(QDir(workDir.path()).mkdir("ffmpeg"));
        QFile fake(workDir.filePath("ffmpeg/ffmpeg"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\nexit 0\n");
        fake.close();
        // Read and write for the owner only, with no execute bit, so the file exists but cannot be
        // run.
        QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else if (setup == QLatin1String("nopath")) {
        // With an empty PATH, the converter cannot be found by name.
        qputenv("PATH", "");
    }
    // The directory is entered after setup; the bundled row's file lies at ffmpeg/ffmpeg under it.
    QVERIFY(QDir::setCurrent(workDir.path()));

    auto job = newJob(path, "song.mp3", "audio");
    JobRecord record(job.get());
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 30000);
    // Both are restored before the checks, since a failing QCOMPARE returns from the function and
    // would leave the directory and PATH changed for later tests.
    QDir::setCurrent(oldDir);
    qputenv("PATH", oldPath);
    QCOMPARE(record.ends.first(), DownloadJob::Failed);
    QVERIFY2(record.reason.contains(reason), qPrintable(record.reason));
    // Nothing remains from either the download or the conversion.
    QCOMPARE(leftovers(), QStringList());
}

void TestDownloadJob::stopRemovesWhatWasWritten()
{
    auto job = newJob("/stall", "stall.bin");
    JobRecord record(job.get());
    job->start();
    // Waits until the first 4096-byte piece of the stalled answer is on disk.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(job->destination()).size() > 0, 10000);
    QCOMPARE(DownloadJob::runningCount(), 1);
    // stop() works at once: when it returns, the job is inactive, no longer counted, and its
    // partial file is gone.
    job->stop();
    QVERIFY(!job->isActive());
    QCOMPARE(DownloadJob::runningCount(), 0);
    QCOMPARE(leftovers(), QStringList());
    // Nothing more is told: the one who stopped it knows.
    QTest::qWait(200);
    // After 200 ms there is still no ended signal, because a stop is not reported as an end.
    QVERIFY(!record.ended());

    // Stopping a job that never started changes nothing.
    auto idle = newJob("/plain", "idle.bin");
    idle->stop();
    QCOMPARE(DownloadJob::runningCount(), 0);
}

void TestDownloadJob::deletingRunningJobRemovesItsFiles()
{
    auto plain = newJob("/stall", "stall.bin");
    auto converting = newJob("/stall", "stall.mp3", "audio");
    plain->start();
    converting->start();
    QTRY_VERIFY_WITH_TIMEOUT(leftovers().size() == 2, 10000);
    // Both files must exist first, and the plain one must also hold data before the jobs are
    // destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(plain->destination()).size() > 0, 10000);
    QCOMPARE(DownloadJob::runningCount(), 2);
    // Destroying a running job removes its files and lowers the count at once.
    plain.reset();
    converting.reset();
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(DownloadJob::runningCount(), 0);

    auto done = newJob("/plain", "done.bin");
    JobRecord record(done.get());
    done->start();
    QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 10000);
    done.reset();
    // A completed job's file survives the job's destruction.
    QCOMPARE(leftovers(), QStringList{QStringLiteral("done.bin")});
}

void TestDownloadJob::startsAgainAfterItEnded()
{
    // /missing fails quickly with a 404, which gives an ended job to start again.
    auto job = newJob("/missing", "again.bin");
    JobRecord record(job.get());
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 10000);
    QCOMPARE(record.ends.first(), DownloadJob::Failed);
    QVERIFY(!job->reason().isEmpty());

    job->start();
    // A second start while it runs is ignored.
    job->start();
    // Starting again clears the previous reason.
    QCOMPARE(job->reason(), QString());
    // The ignored second start adds nothing to the count.
    QCOMPARE(DownloadJob::runningCount(), 1);
    // The second run fails the same way, giving two ends and two starts.
    QTRY_COMPARE_WITH_TIMEOUT(record.ends.size(), 2, 10000);
    QCOMPARE(record.starts, 2);
}

// A long downloads list keeps its jobs: each network manager (with its
// thread and descriptors) kept for the row's life ran a large list out of
// descriptors. Under a low limit, more jobs than it allows must end well.
void TestDownloadJob::finishedJobsHoldNoDescriptors()
{
    // Counts the descriptors open now, so that the limit below leaves room for exactly 48 more.
    const int openNow = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    rlimit before {};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &before) == 0);
    rlimit low = before;
    // For example, with 20 open the soft limit becomes 68, far fewer than 80 jobs would need if
    // each kept its descriptors.
    low.rlim_cur = rlim_t(openNow + 48);
    QVERIFY(setrlimit(RLIMIT_NOFILE, &low) == 0);
    // The guard restores the old limit on every exit, including a failed check.
    const auto restore = qScopeGuard([before] { setrlimit(RLIMIT_NOFILE, &before); });

    std::vector<std::unique_ptr<DownloadJob>> rows;
    // 80 jobs run one after another and all stay alive, and each must complete under the low
    // limit.
    for (int i = 0; i < 80; ++i) {
        rows.push_back(newJob("/plain", QStringLiteral("row%1.bin").arg(i)));
        JobRecord record(rows.back().get());
        rows.back()->start();
        QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 10000);
        QVERIFY2(record.ends == QList<DownloadJob::End>{DownloadJob::Completed},
                 qPrintable(QStringLiteral("row %1: %2").arg(i).arg(record.reason)));
    }
    // The last job's network manager, a child of the job, must be gone within 5 seconds after the
    // job ended.
    QTRY_VERIFY_WITH_TIMEOUT(rows.back()->findChildren<QNetworkAccessManager *>().isEmpty(), 5000);
}

// The reserve is put above the free space there is: the first write must
// fail with the reason, and leave nothing.
void TestDownloadJob::stopsBeforeTheDiskIsFull()
{
    // The reserve is set through a static function and would outlive this test, so the guard puts
    // the saved value back.
    const qint64 reserve = DownloadJob::freeSpaceReserve();
    const auto restore = qScopeGuard([reserve] { DownloadJob::setFreeSpaceReserve(reserve); });
    // 1 << 30 is 1 GiB (1073741824 bytes) above the free space, so no amount of disk space can
    // satisfy the check.
    DownloadJob::setFreeSpaceReserve(QStorageInfo(m_dir->path()).bytesAvailable() + (qint64(1) << 30));
    // This route serves the 700 KiB body without a length.
    auto job = newJob("/nolength", "endless.bin");
    JobRecord record(job.get());
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(record.ended(), 10000);
    QCOMPARE(record.ends, QList<DownloadJob::End>{DownloadJob::Failed});
    QVERIFY2(record.reason.startsWith(QLatin1String("Disk almost full")), qPrintable(record.reason));
    // The failed first write leaves no file behind.
    QCOMPARE(leftovers(), QStringList());
}

QTEST_GUILESS_MAIN(TestDownloadJob)
#include "test_download_job.moc"
