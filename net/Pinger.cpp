#include "net/Pinger.h"

#include "log/Log.h"
#include "net/IdentityEncoding.h"
#include "net/ReplySizeLimit.h"
#include "net/ReplyWait.h"
#include "velotune_config.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
QMutex s_instanceLock;
Pinger *s_instance = nullptr;

QString vendorBase()
{
    return QStringLiteral("http://") + QStringLiteral(VELOTUNE_VENDOR_HOST);
}
} // namespace

Pinger::Pinger() = default;

Pinger::~Pinger()
{
    stop();
    deleteReply();
}

Pinger *Pinger::instance()
{
    QMutexLocker locker(&s_instanceLock);
    if (!s_instance)
        s_instance = new Pinger();
    return s_instance;
}

bool Pinger::destroy()
{
    QMutexLocker locker(&s_instanceLock);
    if (!s_instance)
        return false;
    delete s_instance;
    s_instance = nullptr;
    return true;
}

QString Pinger::activeSearchUrl(const QString &strQuery)
{
    // The query goes in as typed; the address parser encodes it.
    return vendorBase() + QStringLiteral("/pings/active.php?project=3&version=%1&q=%2")
                              .arg(QStringLiteral(VELOTUNE_VERSION), strQuery.trimmed());
}

// The statistics server has always received these two without an "&" before
// "project"; its reports depend on that, so they are sent exactly like this.
QString Pinger::playUrl()
{
    return vendorBase() + QStringLiteral("/pings/play.php?ping=1project=3&version=%1")
                              .arg(QStringLiteral(VELOTUNE_VERSION));
}

QString Pinger::downloadUrl()
{
    return vendorBase() + QStringLiteral("/pings/play.php?ping=2project=3&version=%1")
                              .arg(QStringLiteral(VELOTUNE_VERSION));
}

void Pinger::addTask(const QString &url)
{
    QMutexLocker locker(&m_queueLock);
    if (!m_bEnabled)
        return;
    m_queue.append(url);
    m_wake.wakeAll();
}

void Pinger::setEnabled(bool bEnabled)
{
    QMutexLocker locker(&m_queueLock);
    m_bEnabled = bEnabled;
    if (!bEnabled)
        m_queue.clear();
}

void Pinger::stop()
{
    VT_SCOPE("Pinger::stop");
    {
        QMutexLocker locker(&m_queueLock);
        m_bStop = true;
        m_wake.wakeAll();
    }
    // A ping under way is given up: an exit must not wait for a slow server.
    m_replyWait.cancel();
    wait();
}

void Pinger::deleteReply()
{
    if (!m_pReply)
        return;
    // Abort before cutting the reply's connections: disconnect() cuts Qt's
    // own link to the network thread as well, and the abort a deletion sends
    // would never arrive there; a server that never ends its headers would
    // then go on filling memory.
    m_pReply->abort();
    m_pReply->disconnect();
    delete m_pReply;
    m_pReply = nullptr;
}

bool Pinger::takeNext(QString &strUrl)
{
    QMutexLocker locker(&m_queueLock);
    if (m_queue.isEmpty() && !m_bStop)
        m_wake.wait(&m_queueLock, IdleSleepMsec);
    if (m_queue.isEmpty() || m_bStop || !m_bEnabled)
        return false;
    strUrl = m_queue.takeFirst();
    return true;
}

void Pinger::run()
{
    VT_SCOPE("Pinger::run");
    // The manager belongs to this thread for the whole run, so every reply
    // and its signals stay here as well.
    QNetworkAccessManager manager;
    while (!m_bStop) {
        QString strUrl;
        if (takeNext(strUrl))
            sendPing(manager, strUrl);
    }
    deleteReply();
}

void Pinger::sendPing(QNetworkAccessManager &manager, const QString &strUrl)
{
    const QUrl url(strUrl);
    if (strUrl.isEmpty() || !url.isValid()) {
        VT_LOG << "Pinger url not valid: " << strUrl;
        return;
    }
    VT_LOG << "Pinger request to: " << strUrl;

    QNetworkRequest request(url);
    requestIdentityEncoding(request);
    m_pReply = manager.get(request);
    limitReplySize(m_pReply, MaxAnswerBytes);
    const ReplyWait::Outcome outcome = m_replyWait.wait(m_pReply, ReplyTimeoutMsec);

    if (outcome == ReplyWait::Cancelled) {
        deleteReply();
        VT_LOG << "Ping given up: the pinger is stopping";
    } else if (outcome == ReplyWait::TimedOut) {
        deleteReply();
        VT_LOG << "Reply error: " << QStringLiteral("no answer within %1 ms").arg(ReplyTimeoutMsec);
    } else if (m_pReply->error() != QNetworkReply::NoError) {
        const QString strError = replySizeExceeded(m_pReply)
                                     ? QStringLiteral("answer larger than %1 bytes").arg(MaxAnswerBytes)
                                     : m_pReply->errorString();
        deleteReply();
        VT_LOG << "Reply error: " << strError;
    } else {
        const QString strBody = QString::fromLatin1(m_pReply->readAll());
        emit onResponse(strUrl, strBody);
        deleteReply();
    }
}
