// Every request whose body is stored or parsed as it arrives asks for it
// unpacked: Qt would otherwise ask for gzip and inflate the answer past the
// size limits, which count the bytes that arrive.
#include "MiniHttpServer.h"
#include "app/UpdateCheck.h"
#include "downloads/DownloadJob.h"
#include "net/Pinger.h"
#include "plugins/kestrel/FeedText.h"
#include "plugins/kestrel/ServiceRequests.h"
#include "plugins/kestrel/StreamPieces.h"
#include "tabs/Completer.h"
#include "tabs/WatchPageRequest.h"
#include "velotune_config.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// One request as the proxying server saw it; identityAsked compares method and Accept-Encoding per
// request.
struct Seen
{
    QByteArray method;
    QByteArray path;
    QByteArray acceptEncoding;
};
// Both answer and seenUnder hold this lock while touching s_seen.
QMutex s_seenLock;
QList<Seen> s_seen;

// The server answers every request alike and notes what it was asked.
MiniHttpServer::Response answer(const MiniHttpServer::Request &request)
{
    {
        QMutexLocker locker(&s_seenLock);
        s_seen.append({request.method, request.path, request.header("Accept-Encoding")});
    }
    MiniHttpServer::Response response;
    // A "noupdate" body makes UpdateCheck::isUpdateAvailable return false in the "update check"
    // row.
    response.body = "noupdate";
    return response;
}

// Prefix match, so "/watch" also takes "/watch?v=abcdefghijk". The copy is built under the lock,
// so callers can iterate without holding it.
QList<Seen> seenUnder(const QByteArray &path)
{
    QMutexLocker locker(&s_seenLock);
    QList<Seen> seen;
    for (const Seen &one : s_seen) {
        if (one.path.startsWith(path))
            seen.append(one);
    }
    return seen;
}
} // namespace

class TestRequestEncoding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_server.reset(new MiniHttpServer(answer));
        QVERIFY(m_server->port());
        // With the server as the application proxy, requests to any host reach it, whether
        // VELOTUNE_VIDEO_HOST, the vendor host or media.example, and the rows tell them apart only
        // by path.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                         m_server->port()));
    }

    // Runs after each row: it deletes what send created. If destroy removed a Pinger, a second
    // call must find none left.
    void cleanup()
    {
        m_objects.clear();
        if (Pinger::destroy())
            QVERIFY(!Pinger::destroy());
    }

    void identityAsked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("usage ping") << "ping" << QByteArray("/pings/active.php");
        // Taken from UpdateCheck itself, so the row follows the endpoint wherever it points.
        QTest::newRow("update check") << "update check" << UpdateCheck::endpoint().path().toLatin1();
        QTest::newRow("updater download") << "updater" << QByteArray("/files/updater");
        QTest::newRow("watch page") << "watch page" << QByteArray("/watch");
        QTest::newRow("suggestions") << "suggestions" << QByteArray("/search/autocomplete");
        QTest::newRow("search feed") << "feed" << QByteArray("/feeds/api/videos");
        QTest::newRow("video information") << "information" << QByteArray("/get_video_info");
        QTest::newRow("download") << "download" << QByteArray("/media/stream");
    }

    void identityAsked()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, path);
        send(kind);
        // A GET is what carries a body; a download's HEAD probe comes first.
        const auto getSeen = [&path] {
            const QList<Seen> seen = seenUnder(path);
            return std::any_of(seen.cbegin(), seen.cend(), [](const Seen &one) { return one.method == "GET"; });
        };
        // Rows differ in how many event-loop turns they need before their GET goes out, so the
        // wait polls for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(getSeen(), 10000);
        // This also checks every HEAD. Joining method and encoding into one string puts the method
        // in the failure message.
        for (const Seen &one : seenUnder(path))
            QCOMPARE(one.method + ' ' + one.acceptEncoding, one.method + " identity");
    }

private:
    // Each object created here goes into m_objects, so it lives until cleanup. An unknown kind
    // fails the row.
    void send(const QString &kind)
    {
        if (kind == QLatin1String("ping")) {
            Pinger::instance()->addTask(Pinger::activeSearchUrl(QStringLiteral("daft punk")));
            Pinger::instance()->start();
        } else if (kind == QLatin1String("update check")) {
            QString strUpdater;
            QVERIFY(!UpdateCheck::isUpdateAvailable(strUpdater));
        } else if (kind == QLatin1String("updater")) {
            get(UpdateCheck::updaterRequest(QStringLiteral("http://" VELOTUNE_VENDOR_HOST "/files/updater")));
        } else if (kind == QLatin1String("watch page")) {
            auto *request = new WatchPageRequest;
            m_objects.emplace_back(request);
            request->getInfoFromUrl(QStringLiteral("http://" VELOTUNE_VIDEO_HOST "/watch?v=abcdefghijk"));
        } else if (kind == QLatin1String("suggestions")) {
            auto *completer = new Completer;
            m_objects.emplace_back(completer);
            completer->suggest(QStringLiteral("daft"));
        } else if (kind == QLatin1String("feed")) {
            get(ServiceRequests::fetch(FeedText::pageAddress(QStringLiteral("daft"), 1, FeedText::PageSize)));
        } else if (kind == QLatin1String("information")) {
            get(ServiceRequests::fetch(StreamPieces::infoAddress(QStringLiteral("abcdefghijk"))));
        } else if (kind == QLatin1String("download")) {
            // The target file lies in m_dir, so the download writes only inside the temporary
            // folder.
            auto *job = new DownloadJob(QUrl(QStringLiteral("http://media.example/media/stream")),
                                        m_dir.filePath(QStringLiteral("stream.mp4")));
            m_objects.emplace_back(job);
            job->start();
        } else {
            QFAIL("unknown kind of request");
        }
    }

    // The reply is not kept: only the request reaching the server matters here.
    void get(const QNetworkRequest &request)
    {
        auto *manager = new QNetworkAccessManager;
        m_objects.emplace_back(manager);
        manager->get(request);
    }

    QTemporaryDir m_dir;
    QScopedPointer<MiniHttpServer> m_server;
    // Owns the requesters, the completer, the download job and the managers created by send until
    // cleanup clears it.
    std::vector<std::unique_ptr<QObject>> m_objects;
};

QTEST_MAIN(TestRequestEncoding)
#include "test_request_encoding.moc"
