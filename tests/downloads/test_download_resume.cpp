// Downloads that continue where they stopped: partial files kept at a stop
// or failure, ranges asked for on the next run when the server still names
// the stream the same way, clean restarts when it does not, and broken
// transfers retried without the user.
#include "TestMedia.h"
#include "tests/support/SandboxFixture.h"

#include "downloads/DownloadJob.h"
#include "downloads/RangeAnswer.h"
#include "tabs/Utils.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestDownloadResume : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void contentRangeHeaders_data();
    void contentRangeHeaders();
    void stopAtHalfThenResume();
    void resumeDecisions_data();
    void resumeDecisions();
    void dropAtHalfIsRetried();
    void notFoundWhileRetryingFails();
    void brokenOnEveryTryFailsKeepingThePartial();
    void convertingDownloadResumesItsTemporaryFile();
    void discardRemovesThePartial();

private:
    // The stream as the sandbox serves it, and its validator.
    QByteArray media(const QString &videoId, QByteArray *etag = nullptr);
    std::unique_ptr<DownloadJob> newJob(const QString &videoId, const QString &name);
    bool runToEnd(DownloadJob *job, int timeoutMs);
    QStringList getRanges() const;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    static void writeFile(const QString &path, const QByteArray &data);

    SandboxFixture m_sandbox;
    QScopedPointer<QTemporaryDir> m_dir;
    QList<DownloadJob::End> m_ends;
    QString m_reason;
};

void TestDownloadResume::initTestCase()
{
    QVERIFY(m_sandbox.start());
    QVERIFY(m_sandbox.prepareMedia(
        {"amberLan003", "tagShift001", "noRanges001", "dropFirst01", "dropGone001", "dropConn001"}));
}

void TestDownloadResume::init()
{
    m_sandbox.reset();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    DownloadJob::resetRunningCount();
    m_ends.clear();
    m_reason.clear();
}

void TestDownloadResume::cleanup()
{
    QCOMPARE(DownloadJob::runningCount(), 0);
}

QByteArray TestDownloadResume::media(const QString &videoId, QByteArray *etag)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(
        QUrl(m_sandbox.baseUrl().toString() + QStringLiteral("/media/") + videoId + QStringLiteral("?itag=43"))));
    QSignalSpy done(reply, SIGNAL(finished()));
    done.wait(20000);
    if (etag)
        *etag = reply->rawHeader("ETag");
    const QByteArray body = reply->readAll();
    delete reply;
    m_sandbox.reset(); // the log and counters start with the job
    return body;
}

std::unique_ptr<DownloadJob> TestDownloadResume::newJob(const QString &videoId, const QString &name)
{
    auto job = std::make_unique<DownloadJob>(m_sandbox.streamUrl(videoId), path(name));
    QObject::connect(job.get(), &DownloadJob::ended, [this](DownloadJob::End end, const QString &reason) {
        m_ends << end;
        m_reason = reason;
    });
    return job;
}

bool TestDownloadResume::runToEnd(DownloadJob *job, int timeoutMs)
{
    const int before = m_ends.size();
    job->start();
    QDeadlineTimer deadline(timeoutMs);
    while (m_ends.size() == before && !deadline.hasExpired())
        QTest::qWait(20);
    return m_ends.size() == before + 1;
}

// The Range header of every GET of the stream, in order ("" for none).
QStringList TestDownloadResume::getRanges() const
{
    QStringList ranges;
    for (const SandboxRequest &request : m_sandbox.requests(QStringLiteral("/videoplayback"), QStringLiteral("GET")))
        ranges << request.header(QStringLiteral("Range"));
    return ranges;
}

void TestDownloadResume::writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), qint64(data.size()));
}

void TestDownloadResume::contentRangeHeaders_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");
    QTest::newRow("piece") << QByteArray("bytes 100-199/1000") << true << qint64(100) << qint64(199) << qint64(1000);
    QTest::newRow("unknown total") << QByteArray("bytes 0-9/*") << true << qint64(0) << qint64(9) << qint64(-1);
    QTest::newRow("end before start") << QByteArray("bytes 9-0/1000") << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("past the total") << QByteArray("bytes 0-1000/1000") << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("unsatisfied form") << QByteArray("bytes */1000") << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("other unit") << QByteArray("items 0-9/10") << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("empty") << QByteArray() << false << qint64(0) << qint64(0) << qint64(0);
}

void TestDownloadResume::contentRangeHeaders()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, ok);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, total);
    qint64 a = 0;
    qint64 b = 0;
    qint64 t = 0;
    QCOMPARE(RangeAnswer::parseContentRange(value, &a, &b, &t), ok);
    if (ok) {
        QCOMPARE(a, first);
        QCOMPARE(b, last);
        QCOMPARE(t, total);
    }
}

// Stopped by the user once half is there: the partial file stays, and the
// next run asks for the rest only, in one request.
void TestDownloadResume::stopAtHalfThenResume()
{
    QByteArray etag;
    const QByteArray source = media(QStringLiteral("amberLan003"), &etag);
    QVERIFY(source.size() > 64 * 1024);
    QVERIFY(!etag.isEmpty());
    auto job = newJob(QStringLiteral("amberLan003"), QStringLiteral("song.webm"));
    // Small pieces: several requests, so the stop falls between two.
    job->setPieceSize(source.size() / 8);
    QObject::connect(job.get(), &DownloadJob::progressChanged, job.get(), [&job](int percent) {
        if (percent >= 50 && job->isActive())
            job->stop();
    });
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(!job->isActive(), 20000);
    QVERIFY(m_ends.isEmpty());
    const ResumePoint point = job->resumePoint();
    QVERIFY(point.isValid());
    QCOMPARE(point.file, path(QStringLiteral("song.webm")));
    QCOMPARE(point.length, qint64(source.size()));
    QCOMPARE(point.etag, etag);
    QVERIFY(point.bytes >= source.size() / 2 && point.bytes < source.size());
    QCOMPARE(QFileInfo(point.file).size(), point.bytes);
    QCOMPARE(readAll(point.file), source.left(int(point.bytes)));
    QVERIFY(getRanges().size() >= 4);

    // Another job, as after a restart of the program.
    m_sandbox.reset();
    job.reset();
    QCOMPARE(QFileInfo(point.file).size(), point.bytes);
    auto next = newJob(QStringLiteral("amberLan003"), QStringLiteral("song.webm"));
    QList<int> progress;
    QStringList sizes;
    QObject::connect(next.get(), &DownloadJob::progressChanged, [&progress](int p) { progress << p; });
    QObject::connect(next.get(), &DownloadJob::sizeChanged, [&sizes](const QString &s) { sizes << s; });
    next->setResumePoint(point);
    QVERIFY(runToEnd(next.get(), 20000));
    QCOMPARE(m_ends.last(), DownloadJob::Completed);
    QCOMPARE(getRanges(), QStringList{QStringLiteral("bytes=%1-%2").arg(point.bytes).arg(source.size() - 1)});
    QCOMPARE(m_sandbox.requests(QStringLiteral("/videoplayback"), QStringLiteral("GET"))
                 .first()
                 .header(QStringLiteral("If-Range")),
             QString::fromLatin1(etag));
    QVERIFY(readAll(point.file) == source);
    // The bar and the size count the bytes that were already there.
    QVERIFY(!progress.isEmpty() && progress.first() >= 50);
    QVERIFY(!sizes.isEmpty() && sizes.first() == Utils::formatSize(source.size()));
    QVERIFY(!next->resumePoint().isValid());
}

void TestDownloadResume::resumeDecisions_data()
{
    QTest::addColumn<QString>("videoId");
    QTest::addColumn<bool>("staleTag"); // the stored validator is not the server's
    QTest::addColumn<int>("recordedTenths"); // bytes recorded, in tenths of the stream
    QTest::addColumn<int>("fileTenths"); // bytes in the file
    QTest::addColumn<int>("lengthTenths"); // the stored length
    QTest::addColumn<bool>("continues"); // true: one range from the recorded byte
    QTest::addColumn<int>("gets");
    QTest::newRow("same validator: continues") << "amberLan003" << false << 5 << 5 << 10 << true << 1;
    QTest::newRow("killed run wrote past the record: cut, continues")
        << "amberLan003" << false << 4 << 7 << 10 << true << 1;
    QTest::newRow("file shorter than recorded: starts again") << "amberLan003" << false << 5 << 3 << 10 << false << 1;
    QTest::newRow("validator changed: starts again") << "tagShift001" << true << 5 << 5 << 10 << false << 1;
    QTest::newRow("server ignores the range: starts again") << "noRanges001" << false << 5 << 5 << 10 << false << 1;
    QTest::newRow("416, the stream is shorter now: starts again")
        << "amberLan003" << false << 11 << 11 << 12 << false << 2;
}

// A file and its record as an earlier run left them. The file holds the
// stream's own bytes only where the run is expected to continue, so a
// restart that was not clean shows in the result.
void TestDownloadResume::resumeDecisions()
{
    QFETCH(QString, videoId);
    QFETCH(bool, staleTag);
    QFETCH(int, recordedTenths);
    QFETCH(int, fileTenths);
    QFETCH(int, lengthTenths);
    QFETCH(bool, continues);
    QFETCH(int, gets);
    QByteArray etag;
    const QByteArray source = media(videoId, &etag);
    QVERIFY(!source.isEmpty());
    const int recorded = source.size() * recordedTenths / 10;
    const int onDisk = source.size() * fileTenths / 10;
    QByteArray partial = continues ? source.left(recorded) : QByteArray(recorded, 'x');
    partial = partial.left(onDisk);
    partial += QByteArray(onDisk - partial.size(), 'z'); // written after the record, or past the stream
    const QString file = path(QStringLiteral("song.webm"));
    writeFile(file, partial);
    const ResumePoint point{
        file, recorded, qint64(source.size()) * lengthTenths / 10, staleTag ? QByteArray("\"old\"") : etag, {}};
    QVERIFY(point.isValid());

    auto job = newJob(videoId, QStringLiteral("song.webm"));
    job->setResumePoint(point);
    QVERIFY(runToEnd(job.get(), 20000));
    QCOMPARE(m_ends.last(), DownloadJob::Completed);
    QVERIFY(readAll(file) == source);
    const QStringList ranges = getRanges();
    QCOMPARE(ranges.size(), gets);
    if (continues)
        QCOMPARE(ranges.first(), QStringLiteral("bytes=%1-%2").arg(recorded).arg(source.size() - 1));
}

// The connection breaks at half on the first request: the job goes on from
// there by itself.
void TestDownloadResume::dropAtHalfIsRetried()
{
    const QByteArray source = media(QStringLiteral("dropFirst01"));
    QVERIFY(m_sandbox.setSetting(QStringLiteral("drop_after"), QString::number(source.size() / 2)));
    auto job = newJob(QStringLiteral("dropFirst01"), QStringLiteral("song.webm"));
    QList<int> retries;
    QObject::connect(job.get(), &DownloadJob::retrying, [&retries](int attempt) { retries << attempt; });
    QVERIFY(runToEnd(job.get(), 20000));
    QCOMPARE(m_ends.last(), DownloadJob::Completed);
    QVERIFY(readAll(job->destination()) == source);
    const QStringList ranges = getRanges();
    QCOMPARE(ranges.size(), 2);
    QCOMPARE(ranges.first(), QString());
    QCOMPARE(ranges.last(), QStringLiteral("bytes=%1-%2").arg(source.size() / 2).arg(source.size() - 1));
    // A try that brought bytes is followed at once, without a pause to show.
    QCOMPARE(retries, QList<int>());
}

// The address expired while the job was retrying: a 404 fails at once, with
// the server's answer as the reason, and the partial file stays for a new
// address.
void TestDownloadResume::notFoundWhileRetryingFails()
{
    const QByteArray source = media(QStringLiteral("dropGone001"));
    QVERIFY(m_sandbox.setSetting(QStringLiteral("drop_after"), QString::number(source.size() / 2)));
    auto job = newJob(QStringLiteral("dropGone001"), QStringLiteral("song.webm"));
    QVERIFY(runToEnd(job.get(), 20000));
    QCOMPARE(m_ends.last(), DownloadJob::Failed);
    QVERIFY2(m_reason.contains(QLatin1String("404")), qPrintable(m_reason));
    QCOMPARE(getRanges().size(), 2);
    const ResumePoint point = job->resumePoint();
    QVERIFY(point.isValid());
    QCOMPARE(point.bytes, qint64(source.size() / 2));
    QCOMPARE(readAll(point.file), source.left(source.size() / 2));
}

// Cut at the same byte on every request: tries with growing pauses, then
// the failure; what arrived stays to be resumed.
void TestDownloadResume::brokenOnEveryTryFailsKeepingThePartial()
{
    QVERIFY(m_sandbox.setSetting(QStringLiteral("drop_after"), QStringLiteral("4096")));
    auto job = newJob(QStringLiteral("dropConn001"), QStringLiteral("song.webm"));
    QList<int> attempts;
    QList<int> pauses;
    QObject::connect(job.get(), &DownloadJob::retrying, [&](int attempt, int seconds) {
        attempts << attempt;
        pauses << seconds;
    });
    QVERIFY(runToEnd(job.get(), 40000));
    QCOMPARE(m_ends.last(), DownloadJob::Failed);
    QVERIFY2(m_reason.contains(QRegularExpression(QStringLiteral("broke off|Received"))), qPrintable(m_reason));
    // The first try brought 4096 bytes and the second followed at once; the
    // five after it brought nothing.
    QCOMPARE(attempts, (QList<int>{2, 3, 4, 5}));
    QCOMPARE(pauses, (QList<int>{1, 2, 4, 8}));
    // Each try asks for the rest. (The network library itself sends a
    // request again, once, when its connection closes before any byte of
    // the body: more GETs than tries may reach the server.)
    const QStringList ranges = getRanges();
    QVERIFY2(ranges.size() >= 6, qPrintable(ranges.join(QLatin1Char(','))));
    QCOMPARE(ranges.first(), QString());
    for (const QString &range : ranges.mid(1))
        QVERIFY2(range.startsWith(QLatin1String("bytes=4096-")), qPrintable(range));
    QCOMPARE(job->resumePoint().bytes, qint64(4096));
    QCOMPARE(QFileInfo(job->destination()).size(), qint64(4096));
}

// A converting download keeps its temporary file; the next run continues
// that file and converts only the whole, checked stream.
void TestDownloadResume::convertingDownloadResumesItsTemporaryFile()
{
    const QByteArray source = media(QStringLiteral("amberLan003"));
    auto job = newJob(QStringLiteral("amberLan003"), QStringLiteral("song.mp3"));
    job->setConversion(QStringLiteral("audio"));
    job->setPieceSize(source.size() / 8);
    QObject::connect(job.get(), &DownloadJob::progressChanged, job.get(), [&job](int percent) {
        if (percent >= 25 && job->isActive())
            job->stop();
    });
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(!job->isActive(), 20000);
    const ResumePoint point = job->resumePoint();
    QVERIFY(point.isValid());
    QVERIFY(DownloadJob::isPartialFileOf(point.file, job->destination(), true));
    job.reset();
    QVERIFY(QFileInfo::exists(point.file));

    m_sandbox.reset();
    auto next = newJob(QStringLiteral("amberLan003"), QStringLiteral("song.mp3"));
    next->setConversion(QStringLiteral("audio"));
    QByteArray converterInput;
    QObject::connect(next.get(), &DownloadJob::conversionStarted, [&] { converterInput = readAll(point.file); });
    next->setResumePoint(point);
    QVERIFY(runToEnd(next.get(), 60000));
    QCOMPARE(m_ends.last(), DownloadJob::Completed);
    QVERIFY(converterInput == source);
    QCOMPARE(getRanges(), QStringList{QStringLiteral("bytes=%1-%2").arg(point.bytes).arg(source.size() - 1)});
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("song.mp3")});
}

void TestDownloadResume::discardRemovesThePartial()
{
    const QByteArray source = media(QStringLiteral("amberLan003"));
    auto job = newJob(QStringLiteral("amberLan003"), QStringLiteral("song.webm"));
    job->setPieceSize(source.size() / 8);
    QObject::connect(job.get(), &DownloadJob::progressChanged, job.get(), [&job](int percent) {
        if (percent >= 50 && job->isActive())
            job->stop();
    });
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(!job->isActive(), 20000);
    QVERIFY(QFileInfo::exists(job->destination()));
    job->discard();
    QVERIFY(!job->resumePoint().isValid());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());

    // A point given to a job that never ran is removed as well, but only a
    // file such a job would write.
    const QString other = path(QStringLiteral("notes.txt"));
    writeFile(other, "keep");
    writeFile(path(QStringLiteral("song.webm")), "part");
    auto idle = newJob(QStringLiteral("amberLan003"), QStringLiteral("song.webm"));
    idle->setResumePoint(ResumePoint{path(QStringLiteral("song.webm")), 4, 10, {}, {}});
    idle->discard();
    auto stranger = newJob(QStringLiteral("amberLan003"), QStringLiteral("song.webm"));
    stranger->setResumePoint(ResumePoint{other, 4, 10, {}, {}});
    stranger->discard();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
}

QTEST_GUILESS_MAIN(TestDownloadResume)
#include "test_download_resume.moc"
