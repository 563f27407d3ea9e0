/*
 * Serves canned HTTP/1.1 answers to network tests from a thread of its own. The constructor moves
 * the object into m_thread and creates the listening QTcpServer there, and each new socket becomes
 * a child of that server. For each complete request head, onReadyRead logs it, asks the handler
 * for a Response and writes it out according to the Response's flags. The log and the count of
 * closed endless answers are shared with the test thread and guarded by m_logLock. Destruction
 * deletes the server inside its thread before quitting and joining it.
 */
#include "MiniHttpServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Linear scan, so with repeated names the earliest wins; the case-insensitive compare lets
// "content-length" find "Content-Length".
QByteArray MiniHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

MiniHttpServer::MiniHttpServer(Handler handler)
    : m_handler(std::move(handler))
{
    // Move first, then start, so the lambda below and every slot run in m_thread rather than in
    // the test's thread.
    moveToThread(&m_thread);
    m_thread.start();
    // Blocking, so m_port is set before the constructor returns. Port 0 lets the system pick a
    // free one, and a failed listen leaves the port at 0, which the tests check.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Created in m_thread with this as parent, so the server and the sockets parented to
            // it live in that thread.
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, &MiniHttpServer::onNewConnection);
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

MiniHttpServer::~MiniHttpServer()
{
    // The server is deleted in its own thread, where its sockets and their timers live; only after
    // that is the thread quit and joined.
    QMetaObject::invokeMethod(
        this,
        [this] {
            delete m_server; // closes every connection, its children
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QByteArray MiniHttpServer::origin() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port);
}

QStringList MiniHttpServer::log() const
{
    // Locked because the server thread appends while a test reads; the caller gets a copy.
    QMutexLocker locker(&m_logLock);
    return m_log;
}

void MiniHttpServer::clearLog()
{
    QMutexLocker locker(&m_logLock);
    m_log.clear();
}

int MiniHttpServer::endlessClosed() const
{
    QMutexLocker locker(&m_logLock);
    return m_endlessClosed;
}

void MiniHttpServer::onNewConnection()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Parenting to the server means deleting it in the destructor also closes and frees this
        // socket.
        socket->setParent(m_server);
        connect(socket, &QTcpSocket::readyRead, this, &MiniHttpServer::onReadyRead);
    }
}

void MiniHttpServer::writeEndlessBody(QTcpSocket *socket, const Response &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    for (const auto &header : response.headers)
        out += header.first + ": " + header.second + "\r\n";
    // Chunked answers say so; otherwise no length is sent and Connection: close marks a body that
    // runs until the socket closes.
    out += response.chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(out);
    const QByteArray piece(response.pieceBytes, 'b');
    // Chunk framing puts the size in hex first: 16384 bytes go out as "4000", CRLF, the data,
    // CRLF.
    const QByteArray chunk = response.chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
    // A child of the socket, so it is deleted with it.
    auto *timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket, chunk] {
        // Only as fast as the client reads: a stalled reader is what the
        // tests look for, not a full send buffer here.
        if (socket->bytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
    });
    // Counts the client closing an endless answer; tests read the count through endlessClosed().
    connect(socket, &QTcpSocket::disconnected, this, [this, timer] {
        timer->stop();
        QMutexLocker locker(&m_logLock);
        ++m_endlessClosed;
    });
    timer->start(response.pieceMs);
}

void MiniHttpServer::onReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    // Bytes of an unfinished request head are kept in the socket's "buffer" property between
    // readyRead calls and joined with the new data.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // Handles every complete head in the buffer in order, so pipelined requests are each answered;
    // request bodies are not read.
    for (int end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        // Splitting on LF leaves the CR on each line; the trimmed() calls below remove it.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);

        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (const QByteArray &line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            // The Host header sets host, but an absolute target below overrides it.
            if (line.toLower().startsWith("host:"))
                request.host = line.mid(5).trimmed();
        }
        request.path = request.target;
        if (request.target.startsWith("http://")) {
            const int slash = request.target.indexOf('/', 7);
            request.host = request.target.mid(7, slash < 0 ? -1 : slash - 7);
            request.path = slash < 0 ? QByteArray("/") : request.target.mid(slash);
        }
        {
            // Logged before the handler runs, so dropped and hung requests appear in the log too.
            QMutexLocker locker(&m_logLock);
            m_log.append(QString::fromLatin1(request.method + ' ' + request.target));
        }

        const Response response = m_handler(request);
        // Aborts without an answer; later requests in the buffer go with the socket.
        if (response.drop) {
            socket->abort();
            return;
        }
        // Nothing is written for this request, but later heads already in the buffer are still
        // answered.
        if (response.hang)
            continue;
        // Status line once, then every 10 ms a numbered header of 64 'f's, with no blank line ever
        // ending the head. The counter is captured by value in a mutable lambda, so it counts per
        // connection.
        if (response.endlessHeaders) {
            const QByteArray statusLine = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
            socket->write(statusLine);
            auto *timer = new QTimer(socket);
            int line = 0;
            connect(timer, &QTimer::timeout, socket, [socket, line]() mutable {
                const QByteArray header = "X-Filler-" + QByteArray::number(++line) + ": " + QByteArray(64, 'f') + "\r\n";
                socket->write(header);
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, timer] {
                timer->stop();
                QMutexLocker locker(&m_logLock);
                ++m_endlessClosed;
            });
            timer->start(10);
            return;
        }
        if (response.endlessBody) {
            writeEndlessBody(socket, response);
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
        bool explicitLength = false;
        for (const auto &header : response.headers) {
            out += header.first + ": " + header.second + "\r\n";
            // An explicit Content-Length in headers, in any case, keeps the body's own length from
            // being added.
            explicitLength = explicitLength || header.first.toLower() == "content-length";
        }
        // Example: the bitrate tests put Content-Length: 7200000 in headers for an empty HEAD
        // answer; that header stays and Connection: close is added instead of a second length.
        if (response.contentLength && !explicitLength)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        else
            out += "Connection: close\r\n";
        out += "\r\n";
        // HEAD answers carry headers only.
        if (request.method != "HEAD")
            out += response.truncate ? response.body.left(response.body.size() / 2) : response.body;
        socket->write(out);
        // Without a length the client finds the end only by the close, and truncation needs the
        // close to cut the body short; other sockets stay open for further requests.
        if (!response.contentLength || response.truncate) {
            socket->disconnectFromHost();
            return;
        }
    }
    // Saves any partial head for the next readyRead.
    socket->setProperty("buffer", buffer);
}
