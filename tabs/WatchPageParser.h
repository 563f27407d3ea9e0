#pragma once

#include <QString>

class QNetworkRequest;

// Reads what a pasted video address needs from the service's watch page:
// the video's title and the address of its media stream. Two page layouts
// are known; the title of the older one sits in a JSON-escaped attribute.
class WatchPageParser
{
public:
    // True when the address names the service's web host (case-sensitive).
    static bool isWatchPageAddress(const QString &strUrl);

    // The video id after "?v=" or "&v=", or the last 11 characters of a
    // short address; empty when none is found. Used for the log only.
    static QString videoId(const QString &strUrl);

    // The GET request for the watch page with the headers the service
    // expects from a desktop browser.
    static QNetworkRequest makeRequest(const QString &strUrl);

    // The stream address from the page's stream map, percent-decoded twice
    // (the map escapes addresses that were escaped already); empty when the
    // map is missing.
    static QString streamAddress(const QString &strPage);

    // The title of either layout with "\uXXXX" escapes and the three
    // HTML entities replaced; empty when its markers are missing.
    static QString title(const QString &strPage);

    // Replaces every "\uXXXX" escape by its character, left to right.
    static QString unescapeUnicode(QString strText);

    static QString replaceEntities(QString strText);

private:
    static QString rawTitle(const QString &strPage, bool *pbEscaped);
};
