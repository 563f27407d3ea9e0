#pragma once

#include <QNetworkRequest>

class QString;
class QUrl;

// The requests the plug-in sends, with the headers the service expects:
// a GET for a feed page or a video's information, and the HEAD that checks
// whether a stream address answers.
class ServiceRequests
{
public:
    static QNetworkRequest fetch(const QString &url);
    // Redirects are left to the caller, which counts a 302 hop as a check
    // of its own.
    static QNetworkRequest check(const QUrl &address);

    // Beside the idle limit: headers that never end, or a body that comes a
    // byte at a time, keep a fetch busy without ever being idle.
    static constexpr int FetchHeadersLimitMs = 10000;
    static constexpr int FetchTotalLimitMs = 60000;
};
