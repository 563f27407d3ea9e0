#include "tabs/CBitrateReader.h"

#include "log/Log.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedPointer>
#include <QUrl>

CBitrateReader::CBitrateReader(QObject *parent)
    : QThread(parent)
{
    VT_SCOPE("CBitrateReader::CBitrateReader");
}

CBitrateReader::~CBitrateReader()
{
    stop();
}

int CBitrateReader::bitrateClass(qint64 iSize, double fDuration)
{
    if (!(fDuration > 0))
        return 0;
    const qint64 m = qint64(double(iSize * 8) / fDuration / 1000.0);
    if (m >= 288)
        return 320;
    if (m >= 240)
        return 256;
    if (m >= 208)
        return 224;
    if (m >= 176)
        return 192;
    if (m >= 144)
        return 160;
    if (m >= 112)
        return 128;
    if (m >= 1)
        return 96;
    return 0;
}

void CBitrateReader::addedRecord(int iID, QString sLink, double fDuration)
{
    QMutexLocker locker(&m_queueLock);
    m_queue.append({iID, sLink, fDuration});
    m_wake.wakeAll();
}

void CBitrateReader::stop()
{
    {
        QMutexLocker locker(&m_queueLock);
        m_bStop = true;
        m_wake.wakeAll();
    }
    m_replyWait.cancel();
    VT_LOG << "CBitrateReader::wait()";
    wait();
    QMutexLocker locker(&m_queueLock);
    m_queue.clear();
    // The thread has ended: the reader can be started again.
    m_bStop = false;
    m_replyWait.reset();
}

bool CBitrateReader::takeNext(Record &record)
{
    QMutexLocker locker(&m_queueLock);
    if (m_queue.isEmpty() && !m_bStop)
        m_wake.wait(&m_queueLock, IdleSleepMsec);
    if (m_queue.isEmpty() || m_bStop)
        return false;
    record = m_queue.takeFirst();
    return true;
}

void CBitrateReader::run()
{
    VT_SCOPE("CBitrateReader::run");
    // The stop flag is not cleared here but when stop() has seen the thread
    // end: a stop that comes between start() and this line must still end it.
    QNetworkAccessManager manager;
    // A plain HEAD of the address itself: a redirect is not followed.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    while (!m_bStop) {
        Record record;
        if (!takeNext(record))
            continue;

        QScopedPointer<QNetworkReply> reply(manager.head(QNetworkRequest(QUrl(record.link))));
        const ReplyWait::Outcome outcome = m_replyWait.wait(reply.data(), ReplyTimeoutMsec);
        if (outcome == ReplyWait::Cancelled || m_bStop)
            break;
        if (outcome == ReplyWait::TimedOut) {
            VT_LOG << "HEAD request timed out: " << record.link;
            continue;
        }
        if (reply->error() != QNetworkReply::NoError)
            continue;
        // A redirect's length is that of its own short body, not the stream's.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            VT_LOG << "HEAD request redirected: " << record.link;
            continue;
        }

        const qint64 iSize = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        emit bitrateReaded(record.id, iSize, bitrateClass(iSize, record.duration));
    }
}
