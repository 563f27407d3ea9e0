#include "plugins/kestrel/YouTubeSearch.h"

#include "log/Log.h"
#include "net/ReplySizeLimit.h"
#include "net/ReplyTimeLimit.h"
#include "net/ReplyWait.h"
#include "plugins/kestrel/FeedText.h"
#include "plugins/kestrel/PageLinkResolver.h"
#include "plugins/kestrel/ServiceRequests.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QDomNodeList>
#include <QEventLoop>
#include <QScopeGuard>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>
#include <QVector>

#include <cmath>
#include <memory>

namespace {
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
    moveToThread(thread);
}

void YouTubeSearch::setLinkConcurrency(int count)
{
    m_linkConcurrency = qBound(1, count, int(MaxLinkConcurrency));
}

void YouTubeSearch::StopSearch(bool wait)
{
    VT_SCOPE("YouTubeSearch::StopSearch");
    m_stopRequested = true;
    m_replyWait.cancel();
    // Waiting in the object's own thread could never end: the search that
    // would clear the flag is the one being blocked.
    // The search signals its end (setBusy), so the wait ends as soon as the
    // search has noticed the flag, not at the next step of a polling loop.
    if (wait && QThread::currentThread() != thread()) {
        QMutexLocker locker(&m_busyLock);
        while (m_busy)
            m_idle.wait(&m_busyLock);
    }
    emit _fireSearchStoped();
}

void YouTubeSearch::setBusy(bool busy)
{
    QMutexLocker locker(&m_busyLock);
    m_busy = busy;
    if (!busy)
        m_idle.wakeAll();
}

void YouTubeSearch::search(const QString &query, bool byId, int linkAttempts)
{
    m_linkAttempts = linkAttempts;
    // A lookup by id keeps to one entry at a time, with its five attempts.
    m_pageConcurrency = byId ? 1 : int(m_linkConcurrency);
    m_stopRequested = false;
    m_replyWait.reset();
    m_recordsReported = 0;
    // The managers (each with a network thread of its own) live for one
    // search: a tab that has searched holds no threads afterwards.
    m_manager = std::make_unique<QNetworkAccessManager>();
    const auto release = qScopeGuard([this] {
        m_linkManagers.clear();
        m_manager.reset();
    });
    setBusy(true);
    emit _fireStartSearch();

    m_query = FeedText::escapeQuery(query);

    int total = 0;
    int start = 1;
    QByteArray data;
    FetchFailure failure;
    bool fetched = getDataFromUrl(constructQueryUrl(m_query, start, FeedText::PageSize), &data, &failure);
    while (fetched && !m_stopRequested) {
        int pageCount = 0;
        if (!parseVideoEntries(data, &pageCount))
            break;
        total += pageCount;
        if (total >= FeedText::ResultCap)
            break;
        start += FeedText::PageSize;
        fetched = getDataFromUrl(constructQueryUrl(m_query, start, FeedText::PageSize), &data, &failure);
    }

    // Records already listed stand; a failure only explains a search that
    // found nothing, so it never reads as an empty result.
    if (total == 0 && failure.code != 0 && !m_stopRequested) {
        VT_LOG << "Search failed:" << failure.reason;
        emit _fireSearchFailed(failure.reason);
        emit _fireSearchError(failure.code);
    }
    emit _fireSearchComplete(total);
    setBusy(false);
    emit _fireSearchStoped();
}

QString YouTubeSearch::constructQueryUrl(const QString &query, int start, int count)
{
    VT_SCOPE("YouTubeSearch::constructQueryUrl");
    return FeedText::pageAddress(query, start, count);
}

bool YouTubeSearch::waitForLinks(PageLinkResolver *page)
{
    QEventLoop loop;
    connect(page, &PageLinkResolver::finished, &loop, &QEventLoop::quit);
    return m_replyWait.exec(&loop, [page] { return page->isFinished(); });
}

QList<QNetworkAccessManager *> YouTubeSearch::linkManagers(int count)
{
    // Each entry has one request in flight at a time. A manager opens up to
    // six connections per server, so six entries share one without any
    // request waiting for a connection (a wait that would eat into a
    // check's time limit); the feed's manager is idle meanwhile and takes
    // the first six. Further managers are made in this thread when first
    // needed and kept, with their connections, for later pages.
    const int needed = (count - 1) / ConnectionsPerManager;
    while (int(m_linkManagers.size()) < needed)
        m_linkManagers.push_back(std::make_unique<QNetworkAccessManager>());
    QList<QNetworkAccessManager *> managers;
    for (int slot = 0; slot < count; ++slot) {
        const int index = slot / ConnectionsPerManager;
        managers.append(index == 0 ? m_manager.get() : m_linkManagers[size_t(index - 1)].get());
    }
    return managers;
}

bool YouTubeSearch::getDataFromUrl(const QString &url, QByteArray *data, FetchFailure *failure)
{
    VT_SCOPE("YouTubeSearch::getDataFromUrl");
    // An oversized body is cut off as it arrives instead of being held in
    // memory and decoded.
    ReplyPtr reply(m_manager->get(ServiceRequests::fetch(url)));
    limitReplySize(reply.get(), FeedText::MaxBodyBytes);
    limitReplyTime(reply.get(), ServiceRequests::FetchHeadersLimitMs, ServiceRequests::FetchTotalLimitMs);

    // A server that goes quiet must not hold the search (and the tab's
    // waiting animation) forever: no data for the limit is a failed fetch.
    const ReplyWait::Outcome outcome = m_replyWait.wait(reply.get(), FetchIdleLimitMs, ReplyWait::Idle);
    if (m_stopRequested)
        return false;
    if (outcome == ReplyWait::TimedOut) {
        VT_LOG << "No data within msec:" << FetchIdleLimitMs;
        *failure = {ServiceUnreachable, tr("Could not reach the service")};
        return false;
    }
    if (replyTimeExceeded(reply.get())) {
        VT_LOG << "No complete answer within msec:" << ServiceRequests::FetchTotalLimitMs;
        *failure = {ServiceUnreachable, tr("Could not reach the service")};
        return false;
    }
    if (replySizeExceeded(reply.get())) {
        VT_LOG << "Reply larger than bytes:" << FeedText::MaxBodyBytes;
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        VT_LOG << "Feed request failed:" << status << reply->errorString();
        if (status == 0) {
            *failure = {ServiceUnreachable, tr("Could not reach the service")};
        } else {
            const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            *failure = {ServiceError, tr("The service answered %1 %2").arg(status).arg(phrase).trimmed()};
        }
        return false;
    }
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

    QVector<Entry> page;
    QStringList videoIds;
    for (int i = 0; i < entries.size(); ++i) {
        for (QDomNode child = entries.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (m_stopRequested)
                return false;
            if (child.nodeName() != QLatin1String("media:group"))
                continue;
            Entry entry;
            if (!parseMediaGroup(child, &entry))
                return false;
            page.append(entry);
            videoIds.append(entry.videoId);
        }
    }

    // Links come back in feed order, so the records keep the feed's order
    // however the entries' requests overlap.
    PageLinkResolver links(linkManagers(m_pageConcurrency), m_stopRequested);
    connect(&links, &PageLinkResolver::resolved, this, [&](int index, const QString &link) {
        if (!m_stopRequested && !link.isEmpty() && emitRecord(page.at(index), link))
            ++*count;
    });
    // Until the first record, the first entry goes ahead alone.
    links.start(videoIds, m_linkAttempts, m_recordsReported == 0);
    if (!waitForLinks(&links) || m_stopRequested) {
        links.abort();
        return false;
    }
    return true;
}

bool YouTubeSearch::parseMediaGroup(const QDomNode &group, Entry *entry)
{
    VT_SCOPE("YouTubeSearch::parseMediaGroup");
    for (QDomNode child = group.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (m_stopRequested)
            return false;
        const QString name = child.nodeName();
        const QDomElement element = child.toElement();
        if (name == QLatin1String("media:title")) {
            entry->title = FeedText::decodeTitle(element.text());
            entry->artist = FeedText::artistOf(entry->title);
        } else if (name == QLatin1String("yt:duration")) {
            entry->durationText = element.attribute(QStringLiteral("seconds"));
        } else if (name == QLatin1String("media:player")) {
            FeedText::videoIdFromPlayerUrl(element.attribute(QStringLiteral("url")), &entry->videoId);
        }
    }
    return true;
}

bool YouTubeSearch::emitRecord(const Entry &entry, const QString &link)
{
    // The link was resolved before the title and duration are looked at, so
    // every entry costs the same requests whatever its feed fields.
    const double duration = entry.durationText.toDouble();
    // toDouble also reads "nan" and "inf", which are no durations either.
    if (entry.title.isEmpty() || !(duration > 0) || !std::isfinite(duration))
        return false;
    emit _fireRecordFound(entry.artist, entry.title, duration, link, entry.videoId);
    ++m_recordsReported;
    return true;
}
