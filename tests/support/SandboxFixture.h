#pragma once

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace sandbox {
class SandboxServer;
}

// One request the sandbox received (control requests excepted).
struct SandboxRequest {
    qint64 seq = 0;
    QString time;   // yyyy-MM-ddThh:mm:ss.zzz, local time
    QString method; // "GET", "HEAD"
    QString host;   // host of an absolute target, else the Host header
    QString target; // the request target as received
    QString path;   // decoded path, scheme and host removed
    QString query;  // raw query text
    QList<QPair<QString, QString>> headers;
    int status = 0; // 0 while the answer is still pending

    QString header(const QString& name) const; // case-insensitive; empty if absent
    bool hasHeader(const QString& name) const;
    QUrlQuery queryItems() const { return QUrlQuery(query); }
};

// Runs the sandbox service inside the test process on 127.0.0.1 and an
// ephemeral port, and points the application proxy (and http_proxy, for
// code that takes the system configuration) at it. The media cache is
// shared by all tests and runs (under the build folder).
class SandboxFixture {
public:
    explicit SandboxFixture(bool setProxy = true);
    ~SandboxFixture();
    SandboxFixture(const SandboxFixture&) = delete;
    SandboxFixture& operator=(const SandboxFixture&) = delete;

    bool start();
    // Ends every stalled request; returns promptly. The proxy settings are
    // restored.
    void stop();
    bool isRunning() const;

    quint16 port() const;
    QUrl baseUrl() const;      // http://127.0.0.1:PORT
    QString proxyUrl() const;  // the same, as text for http_proxy
    QNetworkProxy proxy() const;

    // Control.
    void reset(); // clears the log, the settings and per-stream counters
    bool setSetting(const QString& name, const QString& value);
    void setLatency(int ms) { setSetting(QStringLiteral("latency_ms"), QString::number(ms)); }
    void setUpdateAnswer(const QString& answer) { setSetting(QStringLiteral("update"), answer); }
    void setSuggestAnswer(const QString& mode) { setSetting(QStringLiteral("suggest"), mode); }

    QList<SandboxRequest> requests() const;
    QList<SandboxRequest> requests(const QString& path, const QString& method = QString()) const;
    QJsonArray requestLogJson() const;

    // A correctly signed stream address (the signature inside it).
    QUrl streamUrl(const QString& videoId, int itag = 43) const;
    // Generates media up front so a first request is not slowed down by
    // it; an empty list means every short media file. False on failure.
    bool prepareMedia(const QStringList& videoIds = QStringList());

    sandbox::SandboxServer* server() const { return m_server.get(); }
    static QString cacheDir();

private:
    bool m_setProxy;
    std::unique_ptr<sandbox::SandboxServer> m_server;
    QNetworkProxy m_savedProxy;
    QList<std::pair<QByteArray, QByteArray>> m_savedEnvironment; // name, value before start()
    bool m_proxySet = false;
};
