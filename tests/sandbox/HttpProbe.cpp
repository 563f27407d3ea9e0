/*
 * Sends one HTTP request at a time and blocks until the reply ends or a time limit passes, then
 * gathers the status, error, body and headers into a ProbeResult. get and head pass fixed verbs to
 * send. send starts the reply on the probe's own network access manager and runs a local event
 * loop. That loop is quit by either the reply's finished signal or a single-shot timer, and the
 * reply is aborted if the timer fired first. ProbeResult's lookups match header names without
 * regard to case.
 */
#include "HttpProbe.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>

// Returns the value of the first pair whose name matches when case is ignored, so "content-length"
// finds "Content-Length". Returns an empty array both when the header is absent and when it is
// present but empty; hasHeader tells the two apart.
QByteArray ProbeResult::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

bool ProbeResult::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpProbe::HttpProbe(const QNetworkProxy& proxy)
{
    // DefaultProxy leaves the manager on the application-wide proxy setting. Any other proxy,
    // NoProxy included, is set on this manager alone.
    if (proxy.type() != QNetworkProxy::DefaultProxy)
        m_nam.setProxy(proxy);
}

ProbeResult HttpProbe::get(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs)
{
    return send("GET", url, headers, timeoutMs);
}

ProbeResult HttpProbe::head(const QUrl& url, int timeoutMs)
{
    return send("HEAD", url, {}, timeoutMs);
}

ProbeResult HttpProbe::send(
    const QByteArray& verb, const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs)
{
    // Raw headers are set in list order, so a name given twice keeps its last value.
    QNetworkRequest request(url);
    for (const auto& h : headers)
        request.setRawHeader(h.first, h.second);
    // A HEAD sent as a custom verb would wait for a body that never comes.
    QNetworkReply* reply = verb == "HEAD" ? m_nam.head(request)
        : verb == "GET"                   ? m_nam.get(request)
                                          : m_nam.sendCustomRequest(request, verb);
    // Both the timer and the reply's finished signal quit the same loop, whichever comes first.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A reply that has already finished has nothing left to quit the loop but the timer, so the
    // loop is skipped for it.
    if (!reply->isFinished())
        loop.exec();

    ProbeResult result;
    result.finished = reply->isFinished();
    // A reply that ran out of time is aborted. Its body is never read, so a timed-out result keeps
    // an empty body.
    if (!result.finished)
        reply->abort();
    // An absent status attribute converts to 0, as after a timeout or a connection that failed
    // before any status line.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    if (result.finished)
        result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    // The reply is deleted only when an event loop runs again, for instance during the next
    // probe's wait.
    reply->deleteLater();
    return result;
}
