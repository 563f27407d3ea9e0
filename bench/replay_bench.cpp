// bench-replay: the requests of a search replayed one after another by a
// bare QNetworkAccessManager in a worker thread, each awaited in a local
// event loop as the plug-in does, with nothing else done. It shows what the
// Qt network stack itself costs per request on this machine.
//
//   bench-replay REQUESTS.json [N]  (the sandbox's request log: method, host, target)
//
// Prints one JSON line: {"total_s": s, "first_s": s, "requests": n, "failed": n}
// where first_s is the time to the end of the first N requests (default 1).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Request
{
    QByteArray method;
    QUrl url;
};

struct Result
{
    double seconds = 0;
    double firstSeconds = 0;
    int failed = 0;
};

Result replay(const QList<Request> &requests, int first)
{
    QNetworkAccessManager manager;
    Result result;
    QElapsedTimer clock;
    clock.start();
    for (const Request &r : requests) {
        QNetworkRequest request(r.url);
        QNetworkReply *reply = r.method == "HEAD" ? manager.head(request) : manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            ++result.failed;
        reply->deleteLater();
        if (--first == 0)
            result.firstSeconds = double(clock.nsecsElapsed()) / 1e9;
    }
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bench-replay REQUESTS.json [N]\n");
        return 2;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench-replay: cannot read %s\n", argv[1]);
        return 2;
    }
    QList<Request> requests;
    const QJsonArray log = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue &value : log) {
        const QJsonObject o = value.toObject();
        const QString target = o.value(QStringLiteral("target")).toString();
        // A proxied request carries the whole address; a direct one its path.
        const QString url = target.startsWith(QLatin1String("http"))
            ? target
            : QStringLiteral("http://") + o.value(QStringLiteral("host")).toString() + target;
        requests.append({o.value(QStringLiteral("method")).toString().toLatin1(), QUrl(url)});
    }

    const int first = argc == 3 ? std::max(1, std::atoi(argv[2])) : 1;
    Result result;
    QThread *worker = QThread::create([&] { result = replay(requests, first); });
    worker->start();
    worker->wait();
    delete worker;
    std::printf("{\"total_s\":%.6f,\"first_s\":%.6f,\"requests\":%d,\"failed\":%d}\n", result.seconds,
                result.firstSeconds, int(requests.size()), result.failed);
    return result.failed ? 1 : 0;
}
