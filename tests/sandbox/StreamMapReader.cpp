/*
 * Parses the test server's video-info bodies and watch pages by plain string scanning. pieces
 * decodes a body twice and splits it into stream entries. piecesByFormat keys the entries that
 * look like addresses by their itag number. rebuild turns one entry into a request address whose
 * query items follow the entry's sparams list. readWatchPage pulls a stream address and a title
 * out of page text, trying a title attribute first and an escaped link second. Each function
 * returns an empty value instead of reporting an error.
 */
#include "StreamMapReader.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace StreamMapReader {

namespace {

// Percent-decodes once. Callers apply it twice where text was encoded twice; for example "%2526"
// becomes "%26" and then "&".
QString decode(const QString& s)
{
    return QUrl::fromPercentEncoding(s.toUtf8());
}

// Removes the segment that opens with marker, up to the next "&".
void removeSegment(QString& text, const QString& marker)
{
    // Only the first occurrence is removed, and the "&" after it stays: "a,type=x&b" becomes
    // "a&b". With no later "&", the text is cut from the marker to the end.
    const int at = text.indexOf(marker);
    if (at < 0)
        return;
    const int amp = text.indexOf(QLatin1Char('&'), at + 1);
    text.remove(at, amp < 0 ? text.size() - at : amp - at);
}

// Returns the text between the first open found at or after from and the next close after it.
// Empty when either is missing or when they are adjacent; for example, between("x=[ab]", "[", "]")
// gives "ab".
QString between(const QString& page, const QString& open, const QString& close, int from = 0)
{
    const int a = page.indexOf(open, from);
    if (a < 0)
        return QString();
    const int b = page.indexOf(close, a + open.size());
    if (b < 0)
        return QString();
    return page.mid(a + open.size(), b - a - open.size());
}

} // namespace

QStringList pieces(const QByteArray& body, QString* separator)
{
    // Two decode passes turn text that was percent-encoded twice back into plain separators before
    // any split is tried.
    const QString text = decode(decode(QString::fromUtf8(body)));
    QString sep = QStringLiteral(",url=");
    QStringList list = text.split(sep);
    // Fewer than 3 parts sends the split to the ampersand form. Part 0 is whatever precedes the
    // first separator.
    if (list.size() < 3) {
        sep = QStringLiteral("&url=");
        list = text.split(sep);
    }
    // A body holding a single separator, and so two parts, gives an empty list.
    if (list.size() < 3)
        return QStringList();
    // Only the last part is cut, dropping everything from its first "&type=" onward.
    const int cut = list.last().indexOf(QStringLiteral("&type="));
    if (cut >= 0)
        list.last().truncate(cut);
    // separator is written only on success and is left untouched on an empty return.
    if (separator)
        *separator = sep;
    return list;
}

QMap<int, QString> piecesByFormat(const QStringList& pieces)
{
    QMap<int, QString> map;
    for (const QString& piece : pieces) {
        // Parts that do not start with "http", such as the leading text, are skipped. A later
        // piece with the same itag replaces an earlier one. An itag value that is not a number is
        // stored under 0.
        if (!piece.startsWith(QStringLiteral("http")))
            continue;
        const QUrlQuery query(QUrl(piece, QUrl::TolerantMode));
        if (!query.hasQueryItem(QStringLiteral("itag")))
            continue;
        map.insert(query.queryItemValue(QStringLiteral("itag")).toInt(), piece);
    }
    return map;
}

QString rebuild(const QString& piece)
{
    // The extras are removed from a copy, so they stay out of the query values; the original piece
    // is still searched below for an inline signature.
    QString work = piece;
    removeSegment(work, QStringLiteral(",quality="));
    removeSegment(work, QStringLiteral(",type="));
    removeSegment(work, QStringLiteral(",fallback_host="));
    const QUrl url(work, QUrl::TolerantMode);
    QMap<QString, QString> items;
    // Values are fully decoded. A repeated name keeps its last value, because QMap::insert
    // replaces.
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        items.insert(item.first, item.second);

    // An empty or absent sig item falls back to the text after ",sig=" in the original piece, or
    // else after "signature=", up to the next "&". For example, "...,sig=AB.CD&itag=43" gives
    // "AB.CD". With no "&" after the signature, the piece cannot be rebuilt.
    if (items.value(QStringLiteral("sig")).isEmpty()) {
        int start = -1;
        const int comma = piece.indexOf(QStringLiteral(",sig="));
        if (comma >= 0) {
            start = comma + 5;
        } else {
            const int sig = piece.indexOf(QStringLiteral("signature="));
            if (sig >= 0)
                start = sig + 10;
        }
        if (start < 0)
            return QString();
        const int end = piece.indexOf(QLatin1Char('&'), start);
        if (end < 0)
            return QString();
        items.insert(QStringLiteral("sig"), piece.mid(start, end - start));
    }
    const QString sparams = items.value(QStringLiteral("sparams"));
    // Without sparams there is no list of signed names to order the query by.
    if (sparams.isEmpty())
        return QString();
    const QStringList names = decode(sparams).split(QLatin1Char(','));
    // fexp is inserted just before the marker name: "gcr" when listed, otherwise "id". Example:
    // sparams "id,ip,ipbits,itag,source,upn,expire" yields
    // fexp,id,ip,ipbits,itag,key,ms,mt,mv,signature,source,sparams,upn,expire.
    const QString marker = names.contains(QStringLiteral("gcr")) ? QStringLiteral("gcr") : QStringLiteral("id");

    // The port stays: the streams are served on the sandbox's own port.
    QUrl out(QStringLiteral("%1://%2:%3%4").arg(url.scheme(), url.host()).arg(url.port(80)).arg(url.path()));
    QUrlQuery query;
    // Every listed name is written, with an empty value when the piece lacked it.
    auto add = [&](const QString& name) { query.addQueryItem(name, items.value(name)); };
    for (const QString& name : names) {
        if (name == marker)
            add(QStringLiteral("fexp"));
        // itag pulls key, ms, mt and mv in right after it; source is preceded by the signature and
        // followed by sparams.
        if (name == QLatin1String("itag")) {
            for (const char* n : { "itag", "key", "ms", "mt", "mv" })
                add(QString::fromLatin1(n));
        } else if (name == QLatin1String("source")) {
            query.addQueryItem(QStringLiteral("signature"), items.value(QStringLiteral("sig")));
            add(QStringLiteral("source"));
            add(QStringLiteral("sparams"));
        } else {
            add(name);
        }
    }
    out.setQuery(query);
    QString text = out.toString();
    // After serialising, any ",sig=" segment left in the text is removed, and the whole address is
    // decoded once more before it is returned.
    removeSegment(text, QStringLiteral(",sig="));
    return decode(text);
}

WatchPage readWatchPage(const QByteArray& bytes)
{
    const QString page = QString::fromUtf8(bytes);
    WatchPage result;
    const QString raw = between(page, QStringLiteral("\"url_encoded_fmt_stream_map\": \"url="), QStringLiteral("\\u0"));
    result.address = decode(decode(raw));

    const int span = page.indexOf(QStringLiteral("<span id=\"eow-title\""));
    if (span >= 0) {
        // The search starts 20 characters on, the length of the matched span text, and takes the
        // next title attribute's value.
        result.title = between(page, QStringLiteral("title=\""), QStringLiteral("\""), span + 20);
    } else {
        const int nav = page.indexOf(QStringLiteral("id=\\\"playnav-curvideo-title\\\""));
        if (nav >= 0) {
            const int link = page.indexOf(QStringLiteral("\\u003ca href=\\\""), nav);
            // Each search starts past the mark just found: 15 is the length of the escaped link
            // opening and 6 the length of an escape. Any missing mark leaves close at -1 and the
            // title empty.
            const int open = link < 0 ? -1 : page.indexOf(QStringLiteral("\\u003e"), link + 15);
            const int close = open < 0 ? -1 : page.indexOf(QStringLiteral("\\u003c"), open + 6);
            if (close >= 0)
                result.title = page.mid(open + 6, close - open - 6);
        }
        static const QRegularExpression escape(QStringLiteral("(\\\\u[0-9a-fA-F]{4})"));
        int from = 0;
        QRegularExpressionMatch m;
        while ((m = escape.match(result.title, from)).hasMatch()) {
            const QChar c(m.captured(1).mid(2).toUShort(nullptr, 16));
            result.title.replace(m.capturedStart(1), m.capturedLength(1), c);
            // Searching resumes one past the inserted character.
            from = m.capturedStart(1) + 1;
        }
    }
    // These three entities are replaced on both paths; others stay as they are.
    result.title.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    result.title.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    result.title.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // A missing title or address gives an all-empty WatchPage.
    if (result.title.isEmpty() || result.address.isEmpty())
        return WatchPage();
    return result;
}

} // namespace StreamMapReader
