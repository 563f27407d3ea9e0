/*
 * Runs a sandbox::SandboxServer inside the test process and gives Qt tests access to its state.
 * start() builds the server on the shared media cache. When the fixture was made with setProxy,
 * start() also saves and replaces the application proxy and the proxy variables. stop() tears the
 * server down and restores exactly what start() saved. Every other call reads or changes the
 * running server's state and falls back to an empty list, zero, false or nothing while no server
 * exists, so start() must come first for them to matter.
 */
#include "tests/support/SandboxFixture.h"

#include "sandbox/Catalogue.h"
#include "sandbox/SandboxServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtGlobal>

QString SandboxRequest::header(const QString& name) const
{
    // Linear scan over the headers in arrival order. With duplicate names the first one wins, and
    // an empty result cannot tell an absent header from an empty one, which is what hasHeader is
    // for.
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QString();
}

bool SandboxRequest::hasHeader(const QString& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

SandboxFixture::SandboxFixture(bool setProxy)
    : m_setProxy(setProxy)
{
}

SandboxFixture::~SandboxFixture()
{
    stop();
}

QString SandboxFixture::cacheDir()
{
    // The environment variable, when set and non-empty, overrides the folder fixed at build time.
    const QByteArray env = qgetenv("VELOTUNE_SANDBOX_CACHE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(VELOTUNE_SANDBOX_CACHE);
}

bool SandboxFixture::start()
{
    // A second start() while the server runs keeps the same server, port and saved proxy settings.
    if (isRunning())
        return true;
    sandbox::ServerOptions options;
    options.cacheDir = cacheDir().toStdString();
    m_server = std::make_unique<sandbox::SandboxServer>(options);
    std::string error;
    // On failure the server is dropped before any proxy setting has been touched, so the process
    // is left as it was.
    if (!m_server->start(&error)) {
        qWarning("sandbox did not start: %s", error.c_str());
        m_server.reset();
        return false;
    }
    // The proxy is pointed at the sandbox only after the server has started, since port() is 0
    // until then.
    if (m_setProxy) {
        m_savedProxy = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(proxy());
        // https_proxy too: a child such as yt-dlp must meet the sandbox (or
        // nothing) whatever scheme it asks for, never the internet.
        const QByteArray url = proxyUrl().toLocal8Bit();
        const std::pair<const char *, QByteArray> variables[] = {
            {"http_proxy", url}, {"https_proxy", url}, {"no_proxy", "127.0.0.1,localhost"}};
        // Each old value is saved before it is overwritten, so stop() can put back exactly what
        // was there.
        m_savedEnvironment.clear();
        for (const auto &[name, value] : variables) {
            m_savedEnvironment.append({name, qgetenv(name)});
            qputenv(name, value);
        }
        m_proxySet = true;
    }
    return true;
}

void SandboxFixture::stop()
{
    if (m_server)
        m_server->stop();
    m_server.reset();
    // Only a start() that changed the proxy restores it. A fixture made with setProxy false, or
    // never started, leaves the process settings alone, and a second stop() does nothing more.
    if (m_proxySet) {
        QNetworkProxy::setApplicationProxy(m_savedProxy);
        for (const auto &[name, value] : qAsConst(m_savedEnvironment)) {
            // qgetenv gives a null array for a variable that was not set, and such a variable is
            // unset again; any other saved value, even an empty one, is put back.
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
        m_savedEnvironment.clear();
        m_proxySet = false;
    }
}

bool SandboxFixture::isRunning() const
{
    return m_server && m_server->isRunning();
}

quint16 SandboxFixture::port() const
{
    return m_server ? static_cast<quint16>(m_server->port()) : 0;
}

QUrl SandboxFixture::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QString SandboxFixture::proxyUrl() const
{
    return baseUrl().toString();
}

QNetworkProxy SandboxFixture::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port());
}

void SandboxFixture::reset()
{
    if (m_server)
        m_server->state().reset();
}

bool SandboxFixture::setSetting(const QString& name, const QString& value)
{
    // False without a server; otherwise the result is the server's own verdict on the name and
    // value.
    return m_server && m_server->state().applySetting(name.toStdString(), value.toStdString());
}

QList<SandboxRequest> SandboxFixture::requests() const
{
    QList<SandboxRequest> list;
    if (!m_server)
        return list;
    // Converts the server's log snapshot entry by entry into a list the caller owns.
    for (const auto& e : m_server->state().log().snapshot()) {
        SandboxRequest r;
        r.seq = e.seq;
        r.time = QString::fromStdString(e.time);
        r.method = QString::fromStdString(e.method);
        r.host = QString::fromStdString(e.host);
        r.target = QString::fromStdString(e.target);
        r.path = QString::fromStdString(e.path);
        r.query = QString::fromStdString(e.query);
        r.status = e.status;
        for (const auto& [name, value] : e.headers)
            r.headers.append(qMakePair(QString::fromStdString(name), QString::fromStdString(value)));
        list.append(r);
    }
    return list;
}

QList<SandboxRequest> SandboxFixture::requests(const QString& path, const QString& method) const
{
    QList<SandboxRequest> list;
    for (const auto& r : requests()) {
        // The path must match the decoded path exactly. An empty method matches every method, so
        // requests("/x") returns both GET and HEAD requests to /x.
        if (r.path == path && (method.isEmpty() || r.method == method))
            list.append(r);
    }
    return list;
}

QJsonArray SandboxFixture::requestLogJson() const
{
    if (!m_server)
        return QJsonArray();
    const QByteArray json = QByteArray::fromStdString(m_server->state().log().toJson());
    // Takes the requests array from the server's JSON log; unparsable text or a missing key gives
    // an empty array.
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("requests")).toArray();
}

QUrl SandboxFixture::streamUrl(const QString& videoId, int itag) const
{
    if (!m_server)
        return QUrl();
    // StrictMode makes a malformed address yield an invalid URL rather than a repaired one.
    return QUrl(QString::fromStdString(m_server->streamAddress(videoId.toStdString(), itag)), QUrl::StrictMode);
}

bool SandboxFixture::prepareMedia(const QStringList& videoIds)
{
    if (!m_server)
        return false;
    const auto& catalogue = sandbox::Catalogue::instance();
    QSet<QString> done;
    for (const auto& t : catalogue.tracks()) {
        const QString id = QString::fromStdString(t.id);
        // An empty list means every track whose media is not Large; otherwise only the named ids
        // are prepared.
        const bool wanted = videoIds.isEmpty() ? t.media != sandbox::MediaKind::Large : videoIds.contains(id);
        // Tracks sharing a mediaKey share one file, so each key is generated once.
        if (!wanted || done.contains(QString::fromStdString(t.mediaKey)))
            continue;
        done.insert(QString::fromStdString(t.mediaKey));
        std::string error;
        // An empty path from ensure means failure; the first failure ends the loop and returns
        // false.
        if (m_server->state().media().ensure(t, &error).empty()) {
            qWarning("media for %s: %s", t.id.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}
