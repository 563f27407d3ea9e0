#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QThread>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server for the network tests. It answers both as an origin
// and as a proxy (absolute request targets), runs in its own thread so that
// local event loops in the code under test cannot starve it, and keeps a log
// of "METHOD target" lines in arrival order.
class MiniHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // as sent: absolute when proxied
        QByteArray host;   // from the absolute target or the Host header
        QByteArray path;   // path and query
        QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order
        // The first header of that name (any case); empty when absent.
        QByteArray header(const QByteArray &name) const;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool contentLength = true; // send a Content-Length header (the body's, unless one is in headers)
        bool hang = false;         // never answer
        bool drop = false;         // close the connection without an answer
        bool truncate = false;     // send half the body, then close
        bool endlessHeaders = false; // the status line, then a header line every 10 ms, for ever
        // After the headers (and body, if any), more body for ever: with
        // chunked, as chunks; else without a length until the connection
        // closes. Pieces of pieceBytes every pieceMs.
        bool endlessBody = false;
        bool chunked = false;
        int pieceBytes = 16384;
        int pieceMs = 1;
    };
    using Handler = std::function<Response(const Request &)>;

    explicit MiniHttpServer(Handler handler);
    ~MiniHttpServer() override;

    quint16 port() const { return m_port; }
    QByteArray origin() const;
    QStringList log() const;
    void clearLog();
    // Endless answers (headers or body) whose connection the client has closed.
    int endlessClosed() const;

private:
    void onNewConnection();
    void onReadyRead();
    void writeEndlessBody(QTcpSocket *socket, const Response &response);

    Handler m_handler;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_logLock;
    QStringList m_log;
    int m_endlessClosed = 0;
};
