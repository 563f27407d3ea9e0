/*
 * Runs a local HTTP server whose answer depends on the path. Some answers are badly behaved: a
 * body over the size limit, chunked or close-delimited bodies that never end, headers that never
 * end, or a one-byte trickle. Each reply is capped with limitReplySize and limitReplyTime and must
 * finish within endWithinMs. Each data row says which limit should cut the reply, and the test
 * checks that flag, the error and the buffered bytes. For answers without an end, the test also
 * waits for the server's count of closed endless connections to rise by one.
 */
#include "MiniHttpServer.h"
#include "net/IdentityEncoding.h"
#include "net/ReplySizeLimit.h"
#include "net/ReplyTimeLimit.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include <memory>

namespace {
// 100 * 1024 = 102400 bytes; "/announced" sends twice that, 204800 bytes.
const qint64 sizeLimit = 100 * 1024;
// Rows cut by time must take at least headersMs - 50 for endless headers, or totalMs - 50 for the
// trickle.
const int headersMs = 800;
const int totalMs = 1500;
// Each row must end well before this; an idle limit or none at all would not.
const int endWithinMs = 6000;

// A path not listed here gets a default Response with none of the fields set.
MiniHttpServer::Response answerFor(const MiniHttpServer::Request &request)
{
    const QByteArray &path = request.path;
    MiniHttpServer::Response response;
    if (path == "/small") {
        response.body = "ok";
    } else if (path == "/announced") {
        response.body = QByteArray(2 * sizeLimit, 'a');
    } else if (path == "/chunked") {
        response.endlessBody = true;
        response.chunked = true;
    } else if (path == "/close-delimited") {
        response.endlessBody = true;
    } else if (path == "/chunked-odd-pieces") {
        // Pieces that never add up to the limit exactly.
        response.endlessBody = true;
        response.chunked = true;
        // 14 pieces make 98014 bytes and 15 make 105015, so the limit falls inside the fifteenth
        // piece.
        response.pieceBytes = 7001;
    } else if (path == "/chunked-big") {
        response.endlessBody = true;
        response.chunked = true;
        // One 92160-byte piece stays under the limit; the second piece takes the total to 184320,
        // so the cut lands mid-piece.
        response.pieceBytes = 90 * 1024;
    } else if (path == "/close-big") {
        response.endlessBody = true;
        response.pieceBytes = 90 * 1024;
    } else if (path == "/endless-headers") {
        response.endlessHeaders = true;
    } else if (path == "/trickle") {
        response.endlessBody = true;
        // About 15 bytes arrive in totalMs, far below the size limit, so only the total time can
        // end this reply. Bytes keep coming, so an idle timer would never fire.
        response.pieceBytes = 1;
        response.pieceMs = 100;
    }
    return response;
}
} // namespace

// The two limits every reply that is read whole goes through: whatever the
// server does, the reply ends within its limits and its transfer with it.
class TestReplyLimits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_server.reset(new MiniHttpServer(answerFor)); }
    void cleanupTestCase() { m_server.reset(); }

    void replyEndsWithinItsLimits_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("sizeCut");
        QTest::addColumn<bool>("timeCut");
        QTest::newRow("small answer") << QByteArray("/small") << false << false;
        QTest::newRow("announced length over the limit") << QByteArray("/announced") << true << false;
        QTest::newRow("chunked body without end") << QByteArray("/chunked") << true << false;
        QTest::newRow("chunked, pieces off the limit") << QByteArray("/chunked-odd-pieces") << true << false;
        QTest::newRow("chunked, big pieces") << QByteArray("/chunked-big") << true << false;
        QTest::newRow("until close, big pieces") << QByteArray("/close-big") << true << false;
        QTest::newRow("body until close, without end") << QByteArray("/close-delimited") << true << false;
        QTest::newRow("headers without end") << QByteArray("/endless-headers") << false << true;
        QTest::newRow("one byte every 100 ms") << QByteArray("/trickle") << false << true;
    }

    void replyEndsWithinItsLimits()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, sizeCut);
        QFETCH(bool, timeCut);
        const int closedBefore = m_server->endlessClosed();
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QString::fromLatin1(m_server->origin() + path)));
        requestIdentityEncoding(request);
        QElapsedTimer clock;
        clock.start();
        // Declared after the manager, so the reply is destroyed first at the end of the row.
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        limitReplySize(reply.get(), sizeLimit);
        limitReplyTime(reply.get(), headersMs, totalMs);
        // Polls while running the event loop, which is what lets the limits' timers and the
        // reply's signals fire.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), endWithinMs);

        QCOMPARE(replySizeExceeded(reply.get()), sizeCut);
        QCOMPARE(replyTimeExceeded(reply.get()), timeCut);
        if (sizeCut || timeCut) {
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
            // 102400 + 1048576 = 1150976 bytes, the slack allowed for what was buffered before the
            // cut.
            QVERIFY(reply->bytesAvailable() <= sizeLimit + (1 << 20));
        } else {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), QByteArray("ok"));
        }
        // The 50 ms slack allows for timer granularity.
        if (timeCut)
            QVERIFY2(clock.elapsed() >= (path == "/trickle" ? totalMs : headersMs) - 50,
                     qPrintable(QString::number(clock.elapsed())));
        // An abort must end the transfer too, not only the reply.
        if (path != "/small" && path != "/announced")
            QTRY_COMPARE_WITH_TIMEOUT(m_server->endlessClosed(), closedBefore + 1, 5000);
    }

private:
    std::unique_ptr<MiniHttpServer> m_server;
};

QTEST_GUILESS_MAIN(TestReplyLimits)
#include "test_reply_limits.moc"
