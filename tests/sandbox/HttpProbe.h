/*
 * Declares a blocking HTTP client for tests. HttpProbe owns one network access manager, optionally
 * bound to a proxy. Each call returns a ProbeResult, filled once the reply ends or its time limit
 * runs out.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

// Synchronous requests for tests, each with a time limit.
struct ProbeResult {
    bool finished = false; // false: the time limit ran out and the request was aborted
    // HTTP status, or 0 when no status was received.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    // Header pairs in the order the reply gave them; names keep their case.
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

class HttpProbe {
public:
    explicit HttpProbe(const QNetworkProxy& proxy = QNetworkProxy(QNetworkProxy::DefaultProxy));

    ProbeResult get(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 10000);
    ProbeResult head(const QUrl& url, int timeoutMs = 10000);
    ProbeResult send(const QByteArray& verb, const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
        int timeoutMs);
    // Requests made straight through this manager use the proxy set in the constructor but skip
    // the time limit.
    QNetworkAccessManager& manager() { return m_nam; }

private:
    QNetworkAccessManager m_nam;
};
