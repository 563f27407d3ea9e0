#include "plugins/kestrel/YouTubeSearch.h"

#include "log/Log.h"
#include "net/ReplySizeLimit.h"
#include "plugins/kestrel/FeedText.h"
#include "plugins/kestrel/StreamPieces.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QDomNodeList>
#include <QEventLoop>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {
const QByteArray userAgent = QByteArrayLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:17.0) Gecko/20100101 Firefox/17.0");

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        // The wait is over and no signal of the reply is being delivered, so
        // it can go now instead of piling up until the search returns.
        if (!reply->isFinished())
            reply->abort();
        delete reply;
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;
} // namespace

YouTubeSearch::YouTubeSearch()
{
    VT_SCOPE("YouTubeSearch::YouTubeSearch");
}

YouTubeSearch::~YouTubeSearch()
{
    VT_SCOPE("YouTubeSearch::~YouTubeSearch");
}

void YouTubeSearch::StartSearch(const QString &query)
{
    VT_SCOPE("YouTubeSearch::StartSearch");
    search(query, false, 1);
}

void YouTubeSearch::getLinkById(const QString &id)
{
    VT_SCOPE("YouTubeSearch::getLinkById");
    search(id, true, 5);
}

void YouTubeSearch::addToThread(QThread *thread)
{
    VT_SCOPE("YouTubeSearch::addToThread");
    m_manager.moveToThread(thread);
    moveToThread(thread);
}

void YouTubeSearch::StopSearch(bool wait)
{
    VT_SCOPE("YouTubeSearch::StopSearch");
    m_stopRequested = true;
    {
        QMutexLocker locker(&m_waitLock);
        if (m_pWaitLoop) {
            // Posted, not called: the loop belongs to the worker thread. The
            // worker clears the pointer under the same lock before the loop
            // goes away, and a destroyed loop drops its posted events.
            QMetaObject::invokeMethod(m_pWaitLoop, "quit", Qt::QueuedConnection);
            m_pWaitLoop = nullptr;
        }
    }
    // Waiting in the object's own thread could never end: the search that
    // would clear the flag is the one being blocked.
    if (wait && QThread::currentThread() != thread()) {
        while (m_busy)
            QThread::msleep(500);
    }
    emit _fireSearchStoped();
}

void YouTubeSearch::search(const QString &query, bool byId, int linkAttempts)
{
    Q_UNUSED(byId) // a lookup by id pages through the feed like any search
    m_linkAttempts = linkAttempts;
    m_stopRequested = false;
    m_busy = true;
    emit _fireStartSearch();

    m_query = FeedText::escapeQuery(query);

    int total = 0;
    int start = 1;
    QByteArray data;
    if (!getDataFromUrl(constructQueryUrl(m_query, start, FeedText::PageSize), &data)) {
        emit _fireSearchComplete(0);
        m_busy = false;
        emit _fireSearchStoped();
        return;
    }

    while (!m_stopRequested) {
        int pageCount = 0;
        if (!parseVideoEntries(data, &pageCount))
            break;
        total += pageCount;
        if (total >= FeedText::ResultCap)
            break;
        start += FeedText::PageSize;
        if (!getDataFromUrl(constructQueryUrl(m_query, start, FeedText::PageSize), &data))
            break;
    }

    emit _fireSearchComplete(total);
    m_busy = false;
    emit _fireSearchStoped();
}

QString YouTubeSearch::constructQueryUrl(const QString &query, int start, int count)
{
    VT_SCOPE("YouTubeSearch::constructQueryUrl");
    return FeedText::pageAddress(query, start, count);
}

bool YouTubeSearch::waitForReply(QNetworkReply *reply, int limitMs, bool idleLimit)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (idleLimit) {
        auto restart = [&timer] { timer.start(); };
        connect(reply, &QNetworkReply::metaDataChanged, &timer, restart);
        connect(reply, &QNetworkReply::downloadProgress, &timer, restart);
    }
    {
        QMutexLocker locker(&m_waitLock);
        m_pWaitLoop = &loop;
    }
    // A stop that came before the loop was registered found nothing to quit;
    // the flag still tells.
    if (!m_stopRequested && !reply->isFinished()) {
        timer.start(limitMs);
        loop.exec();
    }
    {
        QMutexLocker locker(&m_waitLock);
        m_pWaitLoop = nullptr;
    }
    return reply->isFinished();
}

bool YouTubeSearch::getDataFromUrl(const QString &url, QByteArray *data)
{
    VT_SCOPE("YouTubeSearch::getDataFromUrl");
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("charset", "utf-8");
    // An oversized body is cut off as it arrives instead of being held in
    // memory and decoded.
    ReplyPtr reply(m_manager.get(request));
    limitReplySize(reply.get(), FeedText::MaxBodyBytes);

    // A server that goes quiet must not hold the search (and the tab's
    // waiting animation) forever: no data for the limit is a failed fetch.
    const bool finished = waitForReply(reply.get(), FetchIdleLimitMs, true);
    if (m_stopRequested)
        return false;
    if (!finished) {
        VT_LOG << "No data within msec:" << FetchIdleLimitMs;
        return false;
    }
    if (replySizeExceeded(reply.get())) {
        VT_LOG << "Reply larger than bytes:" << FeedText::MaxBodyBytes;
        return false;
    }
    if (reply->error() != QNetworkReply::NoError)
        return false;
    *data = reply->readAll();
    return true;
}

bool YouTubeSearch::parseVideoEntries(const QByteArray &data, int *count)
{
    VT_SCOPE("YouTubeSearch::parseVideoEntries");
    QDomDocument document;
    FeedText::parsePage(data, &document);
    const QDomNodeList entries = document.elementsByTagName(QStringLiteral("entry"));
    if (entries.isEmpty())
        return false;

    for (int i = 0; i < entries.size(); ++i) {
        for (QDomNode child = entries.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (m_stopRequested)
                return false;
            if (child.nodeName() == QLatin1String("media:group") && parseMediaGroup(child))
                ++*count;
        }
    }
    return true;
}

bool YouTubeSearch::parseMediaGroup(const QDomNode &group)
{
    VT_SCOPE("YouTubeSearch::parseMediaGroup");
    QString title;
    QString artist;
    QString durationText;
    QString videoId;

    for (QDomNode child = group.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (m_stopRequested)
            return false;
        const QString name = child.nodeName();
        const QDomElement element = child.toElement();
        if (name == QLatin1String("media:title")) {
            title = FeedText::decodeTitle(element.text());
            artist = FeedText::artistOf(title);
        } else if (name == QLatin1String("yt:duration")) {
            durationText = element.attribute(QStringLiteral("seconds"));
        } else if (name == QLatin1String("media:player")) {
            FeedText::videoIdFromPlayerUrl(element.attribute(QStringLiteral("url")), &videoId);
        }
    }

    QString link;
    for (int attempt = 0; attempt < m_linkAttempts; ++attempt) {
        if (getVideoLinks(videoId, &link))
            break;
    }
    if (link.isEmpty())
        return false;

    const double duration = durationText.toDouble();
    // toDouble also reads "nan" and "inf", which are no durations either.
    if (title.isEmpty() || !(duration > 0) || !std::isfinite(duration))
        return false;

    emit _fireRecordFound(artist, title, duration, link, videoId);
    return true;
}

bool YouTubeSearch::getVideoLinks(const QString &id, QString *link)
{
    VT_SCOPE("YouTubeSearch::getVideoLinks");
    link->clear();
    QByteArray body;
    if (!getDataFromUrl(StreamPieces::infoAddress(id), &body))
        return false;

    const QStringList candidates = StreamPieces::candidates(StreamPieces::split(StreamPieces::decodeInfo(body)));
    if (candidates.isEmpty())
        return false;

    QStringList failed;
    for (const QString &piece : candidates) {
        QString address;
        if (!convertLink(piece, &address))
            continue;
        int status = 0;
        if (isUrlAvailable(address, &status)) {
            *link = address;
            return true;
        }
        failed.append(address);
    }
    for (const QString &address : qAsConst(failed))
        qDebug() << "Unavailable stream address:" << address;
    return false;
}

bool YouTubeSearch::convertLink(const QString &piece, QString *link)
{
    VT_SCOPE("YouTubeSearch::convertLink");
    return StreamPieces::rebuild(piece, link);
}

bool YouTubeSearch::isUrlAvailable(const QString &url, int *status, int redirectsLeft)
{
    VT_SCOPE("YouTubeSearch::isUrlAvailable");
    const QUrl address(url, QUrl::TolerantMode);
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The Host header names the port too when the address has one, as the
    // server behind a non-default port expects.
    QByteArray host = address.host(QUrl::FullyEncoded).toLatin1();
    if (address.port() != -1)
        host += ':' + QByteArray::number(address.port());
    request.setRawHeader("Host", host);
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "ru-RU,ru;q=0.8,en-US;q=0.5,en;q=0.3");
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    ReplyPtr reply(m_manager.head(request));

    const bool finished = waitForReply(reply.get(), CheckLimitMs, false);
    if (m_stopRequested || !finished)
        return false;

    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (*status == 302) {
        // Each hop is a check of its own; a redirect loop ends here.
        if (redirectsLeft <= 0)
            return false;
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!target.isValid() || target.isEmpty())
            return false;
        return isUrlAvailable(address.resolved(target).toString(), status, redirectsLeft - 1);
    }
    return reply->error() == QNetworkReply::NoError && *status == 200;
}
