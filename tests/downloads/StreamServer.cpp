/*
 * Gives each accepted connection one answer, chosen by the route registered for the requested
 * path. Bytes are gathered per socket until the header block ends. The method and path from the
 * request line then pick a Route, and answer writes the status and headers, plus the body for GET
 * only. GET requests are counted per path so tests can tell how many downloads were tried; HEAD
 * requests are not counted.
 */
#include "StreamServer.h"

#include <QTcpSocket>
#include <QTimer>

StreamServer::StreamServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &StreamServer::onNewConnection);
}

StreamServer::~StreamServer() = default;

bool StreamServer::listen()
{
    // Port 0 lets the system pick a free port; url() reads it back with serverPort().
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void StreamServer::addRoute(const QString &path, Kind kind, const QByteArray &body, const QString &location)
{
    m_routes.insert(path, Route{kind, body, location});
}

QUrl StreamServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void StreamServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &StreamServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void StreamServer::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    // Partial headers are kept in a dynamic property of the socket between readyRead calls.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const int end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("request", request);
        return;
    }
    socket->setProperty("request", request.mid(end + 4));
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    if (line.size() < 2) {
        socket->abort();
        return;
    }
    // Only the URL path picks the route: "GET /plain?x=1 HTTP/1.1" is answered as "/plain".
    answer(socket, line.at(0), QString::fromLatin1(QUrl(QString::fromLatin1(line.at(1))).path().toLatin1()));
}

void StreamServer::answer(QTcpSocket *socket, const QByteArray &method, const QString &path)
{
    const bool get = method == "GET";
    if (get)
        m_gets[path] += 1;
    const auto found = m_routes.constFind(path);
    const Route route = found == m_routes.constEnd() ? Route{NotFound, {}, {}} : *found;
    if (route.kind == EndlessHeaders) {
        socket->write("HTTP/1.1 200 OK\r\n");
        auto *timer = new QTimer(socket);
        int line = 0;
        // The lambda is mutable, so its own copy of line counts up across timeouts (X-Filler-1,
        // X-Filler-2 and so on), and the timer dies with the socket.
        connect(timer, &QTimer::timeout, socket, [socket, line]() mutable {
            socket->write("X-Filler-" + QByteArray::number(++line) + ": " + QByteArray(64, 'f') + "\r\n");
        });
        timer->start(10);
        return;
    }
    const QByteArray length = QByteArray::number(route.body.size());
    QByteArray head;
    QByteArray body;
    bool close = true;
    switch (route.kind) {
    case Serve:
        head = "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n";
        body = route.body;
        break;
    case Redirect:
        head = "HTTP/1.1 302 Found\r\nLocation: " + route.location.toUtf8() + "\r\nContent-Length: 0\r\n";
        break;
    case Drop:
        head = "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n";
        // Half the body is sent under the full length, e.g. 700 KiB announced and 350 KiB sent,
        // and then the connection closes.
        body = route.body.left(route.body.size() / 2);
        break;
    case EmptyBody:
        head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
        break;
    case NoLength:
        head = "HTTP/1.1 200 OK\r\n";
        body = route.body;
        break;
    case Stall:
        head = "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n";
        body = route.body.left(4096);
        // A GET is left open after its first 4096 bytes; a HEAD still closes.
        close = !get;
        break;
    case NotFound:
    case EndlessHeaders:
        head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n";
        break;
    }
    socket->write(head + "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
    if (get)
        socket->write(body);
    if (close)
        socket->disconnectFromHost();
}
