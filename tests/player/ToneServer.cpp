/*
 * Serves generated WAV tones and registered files over HTTP/1.0 on a loopback port that the system
 * chooses. Each connection's request is left in the socket until its header is complete. Then
 * answer matches the request line, the reply is written and the connection is closed. toneUrl,
 * addFile and missingUrl build URLs on this port, and deadUrl builds one on a port that was free
 * and has been released.
 */
#include "tests/player/ToneServer.h"

#include <QDataStream>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cmath>

ToneServer::ToneServer(QObject *parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &ToneServer::onNewConnection);
    // Port 0 lets the system pick a free port, and serverPort reports it.
    listen(QHostAddress::LocalHost, 0);
}

QUrl ToneServer::toneUrl(int nMilliseconds) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2.wav").arg(serverPort()).arg(nMilliseconds));
}

QUrl ToneServer::addFile(const QString &name, const QByteArray &content)
{
    m_files.insert(name, content);
    return QUrl(QStringLiteral("http://127.0.0.1:%1/files/%2").arg(serverPort()).arg(name));
}

QUrl ToneServer::missingUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/missing").arg(serverPort()));
}

// Binds a free port and releases it at once, so requests to the URL usually find no listener.
QUrl ToneServer::deadUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/gone.wav").arg(port));
}

QByteArray ToneServer::wav(int nMilliseconds)
{
    const quint32 rate = 8000;
    // For example, 500 ms gives 4000 samples, 8000 data bytes and a RIFF size of 36 + 8000 = 8036.
    const quint32 samples = rate * quint32(nMilliseconds) / 1000;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) // PCM, mono
        << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(800 * std::sin(i * 2 * M_PI * 440 / rate));
    return data;
}

QByteArray ToneServer::answer(const QString &requestLine) const
{
    // Capture 1 is the method, capture 2 the milliseconds of a tone and capture 3 a registered
    // file's name.
    static const QRegularExpression pattern(QStringLiteral("^(GET|HEAD) /(?:(\\d+)\\.wav|files/([^ ]+)) "));
    const auto match = pattern.match(requestLine);
    QByteArray body;
    if (match.hasMatch())
        body = match.captured(2).isEmpty() ? m_files.value(match.captured(3)) : wav(match.captured(2).toInt());
    // Unknown files, registered files with empty content and unmatched request lines all get 404.
    if (body.isEmpty())
        return "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const QByteArray head = "HTTP/1.0 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size())
                            + "\r\n\r\n";
    // HEAD gets the same Content-Length as GET but no body.
    return match.captured(1) == QLatin1String("GET") ? head + body : head;
}

void ToneServer::onNewConnection()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
            // peek leaves the bytes in the socket, so a request split across reads is seen whole
            // on a later readyRead.
            const QByteArray request = socket->peek(8192);
            if (!request.contains("\r\n\r\n"))
                return;
            // Discards the request once it has been answered.
            socket->readAll();
            socket->write(answer(QString::fromLatin1(request.left(request.indexOf("\r\n")))));
            // Closing matches "Connection: close", and the disconnected signal then deletes the
            // socket.
            socket->disconnectFromHost();
        });
    }
}
