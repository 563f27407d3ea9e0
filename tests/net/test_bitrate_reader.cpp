/*
 * Drives CBitrateReader against a MiniHttpServer whose answers depend on the request path. Records
 * are queued with addedRecord, and each success arrives through bitrateReaded with the record id,
 * the announced size and a bitrate class. One server lives for the whole run, while init builds a
 * fresh reader, clears the server log and starts collecting results, so each test sees only its
 * own requests. The tests cover the class table, skipped failures, redirects, timeouts and how
 * soon stop() returns.
 */
#include "MiniHttpServer.h"
#include "log/Log.h"
#include "tabs/CBitrateReader.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
// "/len/N" announces N bytes, "/none" announces nothing, "/missing" is a 404,
// "/moved" redirects to "/len/7200000" and "/silent" never answers.
MiniHttpServer::Response answer(const MiniHttpServer::Request &request)
{
    MiniHttpServer::Response response;
    // The size is copied from the path into a Content-Length header, so a large size is announced
    // without any body being sent.
    if (request.path.startsWith("/len/"))
        response.headers.append({"Content-Length", request.path.mid(5)});
    else if (request.path == "/none")
        response.contentLength = false;
    else if (request.path == "/missing")
        response.status = 404;
    else if (request.path == "/silent")
        response.hang = true;
    else if (request.path == "/moved") {
        // The Location names a path that would succeed, so a followed redirect would show up in
        // the log.
        response.status = 302;
        response.headers.append(qMakePair(QByteArray("Location"), QByteArray("/len/7200000")));
    }
    return response;
}

// One bitrateReaded emission, fields in the order of the signal's arguments.
struct Result
{
    int id;
    qint64 size;
    int bitrate;
};
} // namespace

class TestBitrateReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_server.reset(new MiniHttpServer(answer));
        // A zero port means the server failed to listen.
        QVERIFY(m_server->port());
    }

    void init()
    {
        // Fresh reader and empty log for each test, so log comparisons count only this test's
        // requests.
        m_server->clearLog();
        m_results.clear();
        m_reader.reset(new CBitrateReader);
        connect(m_reader.data(), &CBitrateReader::bitrateReaded, this,
                [this](int id, qint64 size, int bitrate) { m_results.append({id, size, bitrate}); });
    }

    void cleanup() { m_reader.reset(); }

    void classesFromAnnouncedSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("duration");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("bitrate");
        // m is size*8/duration/1000 kbit/s. 7200000 bytes over 180 s give exactly 320, and 4000000
        // give about 177, expected as class 192. 2400000 give about 106, class 96. 5000000000
        // bytes over 3600 s give about 11111, which needs a 64-bit size and lands in 320.
        QTest::newRow("m=320") << "/len/7200000" << 180.0 << qint64(7200000) << 320;
        QTest::newRow("m=177") << "/len/4000000" << 180.0 << qint64(4000000) << 192;
        QTest::newRow("m=106") << "/len/2400000" << 180.0 << qint64(2400000) << 96;
        // 10000 bytes give under 1 kbit/s, which is class 0.
        QTest::newRow("m=0") << "/len/10000" << 180.0 << qint64(10000) << 0;
        QTest::newRow("m=128 exactly") << "/len/2880000" << 180.0 << qint64(2880000) << 128;
        // A zero duration must still report the size, with class 0.
        QTest::newRow("no duration") << "/len/7200000" << 0.0 << qint64(7200000) << 0;
        QTest::newRow("beyond 2 GiB") << "/len/5000000000" << 3600.0 << qint64(5000000000) << 320;
        // With no length announced, size and class are both 0.
        QTest::newRow("no length") << "/none" << 180.0 << qint64(0) << 0;
    }

    void classesFromAnnouncedSize()
    {
        QFETCH(QString, path);
        QFETCH(double, duration);
        QFETCH(qint64, size);
        QFETCH(int, bitrate);
        // Queued before start(), so the reader must pick up what was already waiting.
        m_reader->addedRecord(7, QString::fromLatin1(m_server->origin()) + path, duration);
        m_reader->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 5000);
        QCOMPARE(m_results[0].id, 7);
        QCOMPARE(m_results[0].size, size);
        QCOMPARE(m_results[0].bitrate, bitrate);
        // Exactly one HEAD for the record and no GET.
        QCOMPARE(m_server->log(), QStringList(QStringLiteral("HEAD ") + path));
    }

    void failedRecordIsSkipped()
    {
        const QString origin = QString::fromLatin1(m_server->origin());
        // Here start() comes first, so records arrive while the reader runs.
        m_reader->start();
        m_reader->addedRecord(1, origin + QStringLiteral("/missing"), 180);
        // Port 1 on the loopback is expected to refuse the connection.
        m_reader->addedRecord(2, QStringLiteral("http://127.0.0.1:1/refused"), 180);
        m_reader->addedRecord(3, origin + QStringLiteral("/len/7200000"), 180);
        // Only the third record gives a result; the 404 and the refused one emit nothing and do
        // not stop the queue.
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 5000);
        QCOMPARE(m_results[0].id, 3);
    }

    // The request is a plain HEAD of the address: a redirect is neither
    // followed nor measured.
    void redirectIsNotFollowed()
    {
        const QString origin = QString::fromLatin1(m_server->origin());
        m_reader->start();
        m_reader->addedRecord(1, origin + QStringLiteral("/moved"), 180);
        m_reader->addedRecord(2, origin + QStringLiteral("/len/4000000"), 180);
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 5000);
        QCOMPARE(m_results[0].id, 2);
        // Only the two HEADs appear: the Location target is never requested.
        QCOMPARE(m_server->log(), (QStringList{QStringLiteral("HEAD /moved"), QStringLiteral("HEAD /len/4000000")}));
    }

    void stopDuringHeadEndsAtOnce()
    {
        m_reader->addedRecord(1, QString::fromLatin1(m_server->origin()) + QStringLiteral("/silent"), 180);
        m_reader->start();
        // Waits until the server has the HEAD for /silent, so stop() meets a request in flight.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->log().size(), 1, 5000);
        // Queued while the first request hangs; it must never be sent.
        m_reader->addedRecord(2, QString::fromLatin1(m_server->origin()) + QStringLiteral("/len/7200000"), 180);
        QElapsedTimer timer;
        timer.start();
        m_reader->stop();
        QVERIFY(m_reader->isFinished());
        // stop() must not wait for the silent server's reply.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        // Gives late signals time to arrive before checking that none did.
        QTest::qWait(100);
        QVERIFY(m_results.isEmpty());
        QCOMPARE(m_server->log().size(), 1);
    }

    void silentServerTimesOut()
    {
        const QString origin = QString::fromLatin1(m_server->origin());
        m_reader->start();
        m_reader->addedRecord(1, origin + QStringLiteral("/silent"), 180);
        m_reader->addedRecord(2, origin + QStringLiteral("/len/4000000"), 180);
        // The silent record must fail by the reader's own timeout, after which the next record
        // still runs; 5 s of margin is added.
        QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, CBitrateReader::ReplyTimeoutMsec + 5000);
        QCOMPARE(m_results[0].id, 2);
    }

    void stopWhenIdleOrNeverStarted()
    {
        QElapsedTimer timer;
        timer.start();
        // stop() on a reader that was never started must return at once.
        m_reader->stop(); // never started
        QScopedPointer<CBitrateReader> idle(new CBitrateReader);
        idle->start();
        // Lets the started thread settle into its idle state before stopping it.
        QTest::qWait(100);
        idle->stop();
        QVERIFY(idle->isFinished());
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }

    // A stopped reader (or one stopped before it ever ran) measures again
    // once started again.
    void runsAgainAfterStop()
    {
        const QString origin = QString::fromLatin1(m_server->origin());
        // Stopping first covers a reader stopped before it ever ran.
        m_reader->stop();
        for (int run = 1; run <= 2; ++run) {
            m_reader->start();
            m_reader->addedRecord(run, origin + QStringLiteral("/len/7200000"), 180);
            // Results build up across runs, so run n waits for n results.
            QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), run, 5000);
            QCOMPARE(m_results.last().id, run);
            m_reader->stop();
            QVERIFY(m_reader->isFinished());
        }
    }

private:
    QScopedPointer<MiniHttpServer> m_server;
    QScopedPointer<CBitrateReader> m_reader;
    QList<Result> m_results;
};

QTEST_GUILESS_MAIN(TestBitrateReader)
#include "test_bitrate_reader.moc"
