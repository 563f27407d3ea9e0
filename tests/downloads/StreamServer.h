#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP server on 127.0.0.1 that answers HEAD and GET for a few
// registered paths, each with its own behaviour, so the download code meets
// the server faults it has to survive.
class StreamServer : public QObject
{
    Q_OBJECT
public:
    enum Kind {
        Serve,     // 200 with Content-Length and the body
        Redirect,  // 302 to the route's location
        Drop,      // announces the full length, sends half, closes
        EmptyBody, // Content-Length: 0
        NoLength,  // no Content-Length; the body ends when the connection closes
        Stall,     // sends the headers and a first piece, then nothing
        NotFound,  // 404
        EndlessHeaders // the status line, then a header line every 10 ms, for ever
    };

    explicit StreamServer(QObject *parent = nullptr);
    ~StreamServer() override;

    bool listen();
    void addRoute(const QString &path, Kind kind, const QByteArray &body = QByteArray(),
                  const QString &location = QString());
    QUrl url(const QString &path) const;
    int getCount(const QString &path) const { return m_gets.value(path); }

private slots:
    void onNewConnection();
    void onReadyRead();

private:
    struct Route {
        Kind kind;
        QByteArray body;
        QString location;
    };
    void answer(QTcpSocket *socket, const QByteArray &method, const QString &path);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_gets;
};
