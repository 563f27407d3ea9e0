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
};
