#pragma once

#include <QString>

class QByteArray;
class QDomDocument;

// Text rules of the video search feed: the query as it goes on the wire, the
// page addresses and the fields read from an entry.
class FeedText
{
public:
    static constexpr int PageSize = 50;
    static constexpr int ResultCap = 150;
    // Feed pages and information replies are tens of kilobytes; anything
    // beyond this is refused before it is parsed or decoded.
    static constexpr qint64 MaxBodyBytes = 4 * 1024 * 1024;

    // Spaces become "+" and "&" becomes "%26"; "%", "+" and "#" are
    // percent-encoded first, because each of them would otherwise change what
    // the server reads as the query.
    static QString escapeQuery(const QString &query);

    // Parses one feed page. False, with an empty document, when the XML is
    // malformed or declares entities: a feed never needs them, and a small
    // page whose entity is referenced many times expands to gigabytes.
    static bool parsePage(const QByteArray &data, QDomDocument *document);

    // The feed address of one page for an already escaped query.
    static QString pageAddress(const QString &escapedQuery, int start, int count);

    // Percent-decodes the UTF-8 bytes of a title; "+" stays as it is.
    static QString decodeTitle(const QString &title);

    // The text before the first " - ", or the whole title.
    static QString artistOf(const QString &title);

    // The 11 characters after "watch?v=" (fewer if the address ends sooner).
    // False, and the id untouched, when the address has no "watch?v=".
    static bool videoIdFromPlayerUrl(const QString &url, QString *id);
};
