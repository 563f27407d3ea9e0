/*
 * Finds a playable address for one entry as a chain of callbacks. A fetch of the video information
 * yields the candidates. Each candidate is checked with a HEAD request, and 302 hops are followed.
 * A failed candidate moves on to the next one, and a failed attempt fetches again. Every path ends
 * in finish(), which emits done(). Only one reply is in flight at a time, and m_limit times
 * whichever it is.
 */
#include "plugins/kestrel/EntryLinkResolver.h"

#include "log/Log.h"
#include "net/ReplySizeLimit.h"
#include "net/ReplyTimeLimit.h"
#include "plugins/kestrel/FeedText.h"
#include "plugins/kestrel/ServiceRequests.h"
#include "plugins/kestrel/StreamPieces.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

EntryLinkResolver::EntryLinkResolver(QNetworkAccessManager *manager, const std::atomic_bool &stopRequested,
                                     QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_stopRequested(stopRequested)
{
    // One timer serves both the fetch's idle limit and the check's limit; onTimeout() tells them
    // apart by the reply in flight.
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &EntryLinkResolver::onTimeout);
}

EntryLinkResolver::~EntryLinkResolver()
{
    abort();
}

void EntryLinkResolver::start(const QString &videoId, int attempts)
{
    m_videoId = videoId;
    m_attemptsLeft = attempts;
    m_running = true;
    m_clock.start();
    // With no attempts, done() is emitted with an empty link from inside start() itself.
    if (m_attemptsLeft <= 0) {
        finish(QString());
        return;
    }
    fetchInformation();
}

void EntryLinkResolver::abort()
{
    m_running = false;
    dropReply();
}

void EntryLinkResolver::dropReply()
{
    m_limit.stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // Disconnected before abort(), because an aborted reply still emits finished and would
    // otherwise re-enter onInformation() or onChecked().
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    // Possibly called from one of the reply's own signals.
    reply->deleteLater();
}

void EntryLinkResolver::fetchInformation()
{
    // Once a stop is requested nothing is sent and done() never comes; m_running stays true until
    // the owner's abort().
    if (m_stopRequested)
        return;
    m_reply = m_manager->get(ServiceRequests::fetch(StreamPieces::infoAddress(m_videoId)));
    // An oversized body is cut off as it arrives.
    limitReplySize(m_reply, FeedText::MaxBodyBytes);
    limitReplyTime(m_reply, ServiceRequests::FetchHeadersLimitMs, ServiceRequests::FetchTotalLimitMs);
    connect(m_reply, &QNetworkReply::finished, this, &EntryLinkResolver::onInformation);
    // A server that goes quiet fails the fetch; the limit counts from the
    // last data received.
    const auto restart = [this] { m_limit.start(); };
    connect(m_reply, &QNetworkReply::metaDataChanged, this, restart);
    connect(m_reply, &QNetworkReply::downloadProgress, this, restart);
    // Sets the interval that the restart lambda's start() reuses, so each arrival of data gives
    // another 30 s.
    m_limit.start(FetchIdleLimitMs);
}

void EntryLinkResolver::onInformation()
{
    QNetworkReply *reply = m_reply;
    const bool ok = !replySizeExceeded(reply) && reply->error() == QNetworkReply::NoError;
    if (replySizeExceeded(reply)) {
        VT_LOG << "Reply larger than bytes:" << FeedText::MaxBodyBytes;
    }
    // Read before dropReply(), which schedules the reply's deletion.
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    dropReply();
    if (!ok) {
        attemptFailed();
        return;
    }
    m_candidates = StreamPieces::candidates(StreamPieces::split(StreamPieces::decodeInfo(body)));
    // Each attempt starts a fresh candidate list and failure list.
    m_nextCandidate = 0;
    m_failed.clear();
    if (m_candidates.isEmpty()) {
        attemptFailed();
        return;
    }
    checkNextCandidate();
}

void EntryLinkResolver::checkNextCandidate()
{
    while (m_nextCandidate < m_candidates.size()) {
        // The post-increment makes the next call resume after this candidate. Candidates that
        // cannot be rebuilt are skipped without a request.
        if (StreamPieces::rebuild(m_candidates.at(m_nextCandidate++), &m_address)) {
            check(m_address, MaxRedirects);
            return;
        }
    }
    for (const QString &address : qAsConst(m_failed))
        qDebug() << "Unavailable stream address:" << address;
    attemptFailed();
}

void EntryLinkResolver::check(const QString &url, int redirectsLeft)
{
    if (m_stopRequested)
        return;
    m_checking = QUrl(url, QUrl::TolerantMode);
    m_redirectsLeft = redirectsLeft;
    m_reply = m_manager->head(ServiceRequests::check(m_checking));
    connect(m_reply, &QNetworkReply::finished, this, &EntryLinkResolver::onChecked);
    m_limit.start(CheckLimitMs);
}

void EntryLinkResolver::onChecked()
{
    QNetworkReply *reply = m_reply;
    // This is 0 when no HTTP status arrived, so such a reply is neither a redirect nor available.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool available = reply->error() == QNetworkReply::NoError && status == 200;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    dropReply();
    // Only 302 is followed. With MaxRedirects 5, the first check and five hops are allowed, and a
    // sixth 302 fails the candidate.
    if (status == 302) {
        // Each hop is a check of its own; a redirect loop ends here.
        if (m_redirectsLeft > 0 && target.isValid() && !target.isEmpty())
            check(m_checking.resolved(target).toString(), m_redirectsLeft - 1);
        else
            candidateFailed();
        return;
    }
    if (available)
        finish(m_address);
    else
        candidateFailed();
}

void EntryLinkResolver::onTimeout()
{
    // A HEAD reply in flight means a candidate check timed out, which fails only that candidate.
    // Otherwise the information fetch went quiet, which fails the whole attempt.
    const bool checking = m_reply && m_reply->operation() == QNetworkAccessManager::HeadOperation;
    if (!checking) {
        VT_LOG << "No data within msec:" << FetchIdleLimitMs;
    }
    dropReply();
    if (checking)
        candidateFailed();
    else
        attemptFailed();
}

void EntryLinkResolver::candidateFailed()
{
    // This records the rebuilt candidate, not the redirect hop that failed.
    m_failed.append(m_address);
    checkNextCandidate();
}

void EntryLinkResolver::attemptFailed()
{
    // With 2 attempts, the first failure leaves 1 and fetches again. The second failure leaves 0
    // and finishes with an empty link.
    if (--m_attemptsLeft > 0)
        fetchInformation();
    else
        finish(QString());
}

void EntryLinkResolver::finish(const QString &link)
{
    // Cleared before the emit, so a receiver that calls start() again sees the object as idle.
    m_running = false;
    VT_LOG << (link.isEmpty() ? "No link for" : "Link for") << m_videoId << "msec:" << m_clock.elapsed();
    // Last: the receiver may start this object on the next entry.
    emit done(link);
}
