/*
 * Turns a video-information reply into media addresses. infoAddress gives the request and
 * decodeInfo decodes the body. split cuts it into stream pieces, candidates keeps those with the
 * highest itag, and rebuild turns one piece into an address. All members are static and share no
 * state. Helpers read a piece's query parameters and scan its raw text for a signature.
 */
#include "plugins/kestrel/StreamPieces.h"

#include "net/PercentDecoding.h"
#include "velotune_config.h"

#include <QMap>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {
QUrl parse(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode);
}

QMap<QString, QString> queryMap(const QUrl &url)
{
    QMap<QString, QString> items;
    // Names and values come out fully decoded, so items holds plain text.
    const auto pairs = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &pair : pairs)
        items.insert(pair.first, pair.second); // a later duplicate wins
    return items;
}

// The value after a marker up to the next "&"; empty when the marker is
// absent or nothing follows the value.
bool textSignature(const QString &piece, const QString &marker, QString *value, bool *found)
{
    // found reports the marker even when false is returned. A value that ends the piece with no
    // following "&" therefore gives false with found true, and rebuild then does not try
    // "signature=".
    const int pos = piece.indexOf(marker);
    *found = pos >= 0;
    if (pos < 0)
        return false;
    const int start = pos + marker.size();
    const int end = piece.indexOf(QLatin1Char('&'), start);
    if (end < 0)
        return false;
    *value = piece.mid(start, end - start);
    return true;
}
} // namespace

QString StreamPieces::infoAddress(const QString &videoId)
{
    // The host macros are string literals joined to the rest at compile time.
    return QStringLiteral("http://" VELOTUNE_VIDEO_HOST "/get_video_info?el=embedded&ps=default"
                          "&eurl=http://" VELOTUNE_VENDOR_HOST "/&hl=en_US&video_id=")
        + videoId;
}

QString StreamPieces::decodeInfo(const QByteArray &body)
{
    return percentDecoded(percentDecodedBytes(body));
}

QStringList StreamPieces::split(const QString &info)
{
    // Example: "a,url=b,url=c" gives three pieces. The first piece holds only what precedes the
    // first separator, and candidates drops it unless it begins with "http".
    QStringList pieces = info.split(QStringLiteral(",url="));
    if (pieces.size() < 3)
        pieces = info.split(QStringLiteral("&url="));
    if (pieces.size() < 3)
        return {};
    QString &last = pieces.last();
    // Only the last piece is cut here: whatever follows its "&type=" is left out of that piece.
    const int type = last.indexOf(QStringLiteral("&type="));
    if (type >= 0)
        last.truncate(type);
    return pieces;
}

QStringList StreamPieces::candidates(const QStringList &pieces)
{
    QMap<QString, QString> byFormat;
    QList<int> formats;
    for (const QString &piece : pieces) {
        if (!piece.startsWith(QLatin1String("http")))
            continue;
        const QUrlQuery query(parse(piece));
        if (!query.hasQueryItem(QStringLiteral("itag")))
            continue;
        const QString itag = query.queryItemValue(QStringLiteral("itag"), QUrl::FullyDecoded);
        // A non-numeric itag reads as 0 and sorts lowest.
        formats.append(itag.toInt());
        byFormat.insert(itag, piece);
    }
    // Ascending sort read from the end gives the highest first. Example: itags 5, 34 and 18 yield
    // the pieces for 34 and then 18.
    std::sort(formats.begin(), formats.end());

    QStringList result;
    for (int i = formats.size() - 1; i >= 0 && result.size() < MaxCandidates; --i)
        result.append(byFormat.value(QString::number(formats.at(i))));
    return result;
}

bool StreamPieces::removeSegment(QString *text, const QString &marker)
{
    const int pos = text->indexOf(marker);
    if (pos < 0)
        return false;
    const int end = text->indexOf(QLatin1Char('&'), pos + marker.size());
    // With no following "&" everything to the end goes. Example: "x,quality=hd&y" becomes "x&y".
    text->remove(pos, (end < 0 ? text->size() : end) - pos);
    return !text->isEmpty();
}

bool StreamPieces::rebuild(const QString &piece, QString *link)
{
    QString work = piece;
    // Comma-attached fields would otherwise stick to the path or to a query value of the parsed
    // address; a missing one leaves work unchanged.
    removeSegment(&work, QStringLiteral(",quality="));
    removeSegment(&work, QStringLiteral(",type="));
    removeSegment(&work, QStringLiteral(",fallback_host="));

    const QUrl source = parse(work);
    QMap<QString, QString> items = queryMap(source);

    // The port is kept: a stream server on its own port would otherwise be
    // reached on the default one.
    QString authority = source.host(QUrl::FullyEncoded);
    if (source.port() != -1)
        authority += QLatin1Char(':') + QString::number(source.port());
    // Scheme, authority and path only; the query is added below in sparams order.
    QUrl rebuilt(QStringLiteral("%1://%2%3").arg(source.scheme(), authority, source.path(QUrl::FullyEncoded)),
                 QUrl::TolerantMode);

    // The original piece is scanned when the query has no sig; a failed scan, or an empty value,
    // means no address.
    if (items.value(QStringLiteral("sig")).isEmpty()) {
        QString sig;
        bool found = false;
        bool ok = textSignature(piece, QStringLiteral(",sig="), &sig, &found);
        if (!found)
            ok = textSignature(piece, QStringLiteral("signature="), &sig, &found);
        if (!ok)
            return false;
        items.insert(QStringLiteral("sig"), sig);
    }

    const QString sparams = items.value(QStringLiteral("sparams"));
    if (sparams.isEmpty())
        return false;
    // Example: sparams "id,itag,source" yields fexp, id, itag, key, ms, mt, mv, signature, source,
    // sparams.
    const QStringList names = percentDecoded(sparams).split(QLatin1Char(','));
    // fexp goes just before "gcr" when sparams lists it, otherwise before "id".
    const QString marker = names.contains(QStringLiteral("gcr")) ? QStringLiteral("gcr") : QStringLiteral("id");

    QUrlQuery query;
    auto add = [&](const QString &name, const QString &valueOf) {
        // A value the piece lacks goes out empty ("name="), not as a bare name.
        query.addQueryItem(name, items.value(valueOf, QStringLiteral("")));
    };
    for (const QString &name : names) {
        if (name == marker)
            add(QStringLiteral("fexp"), QStringLiteral("fexp"));
        if (name == QLatin1String("itag")) {
            for (const char *key : {"itag", "key", "ms", "mt", "mv"})
                add(QLatin1String(key), QLatin1String(key));
        } else if (name == QLatin1String("source")) {
            add(QStringLiteral("signature"), QStringLiteral("sig"));
            add(QStringLiteral("source"), QStringLiteral("source"));
            add(QStringLiteral("sparams"), QStringLiteral("sparams"));
        } else {
            add(name, name);
        }
    }
    rebuilt.setQuery(query);

    // A piece whose scheme or host does not parse gives no address at all.
    QString out = rebuilt.toString();
    if (out.isEmpty())
        return false;
    // A ",sig=" segment left in the text is cut up to its next "&" before the address is decoded
    // for output.
    removeSegment(&out, QStringLiteral(",sig="));
    *link = percentDecoded(out);
    return true;
}
