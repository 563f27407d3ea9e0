#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// What yt-dlp prints, read: one JSON object per line for each result of a
// flat listing, and the version line.
class FlatListing
{
public:
    struct Entry
    {
        QString artist;
        QString title;
        double duration = 0;
        QString videoId;
        QString page; // the result's web page address
    };

    enum LineKind {
        Result,  // a usable result, in the entry
        Skipped, // JSON, but no usable result: live, no duration, no id, no page
        NotJson, // anything else
    };

    static LineKind parse(const QByteArray &line, Entry *entry);

    // The one object a resolution prints: the direct address ("url"), title,
    // duration and the request headers the address wants, as a JSON object
    // text ("http_headers"). False without a usable http(s) address.
    struct Resolved
    {
        QString link;
        QString title;
        double duration = 0;
        QString headers; // a JSON object, "{}" when none
    };
    static bool parseResolved(const QByteArray &line, Resolved *resolved);

    // The release date a version text such as "2023.03.04" (or
    // "2024.10.22.232615" for a nightly build) names; invalid when it names none.
    static QDate versionDate(const QString &version);
};
