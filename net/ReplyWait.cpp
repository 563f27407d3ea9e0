#include "net/ReplyWait.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QTimer>

ReplyWait::Outcome ReplyWait::wait(QNetworkReply *reply, int limitMs, LimitKind kind)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (kind == Idle) {
        const auto restart = [&timer] { timer.start(); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, restart);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &timer, restart);
    }
    if (limitMs >= 0)
        timer.start(limitMs);
    if (exec(&loop, [reply] { return reply->isFinished(); }))
        return Finished;
    reply->abort();
    return m_cancelled ? Cancelled : TimedOut;
}

bool ReplyWait::exec(QEventLoop *loop, const std::function<bool()> &over)
{
    {
        QMutexLocker locker(&m_lock);
        m_loop = loop;
    }
    // A cancel that came before the loop was registered found nothing to
    // quit; the flag still tells.
    if (!m_cancelled && !over())
        loop->exec();
    {
        QMutexLocker locker(&m_lock);
        m_loop = nullptr;
    }
    return over();
}

void ReplyWait::cancel()
{
    m_cancelled = true;
    QMutexLocker locker(&m_lock);
    // Posted, not called: the loop belongs to the waiting thread. That
    // thread clears the pointer under the same lock before the loop goes
    // away, and a destroyed loop drops the events posted to it.
    if (m_loop)
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}

void ReplyWait::reset()
{
    m_cancelled = false;
}
