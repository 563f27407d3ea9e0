#include "tabs/WatchPageParser.h"

#include "net/IdentityEncoding.h"
#include "net/PercentDecoding.h"
#include "velotune_config.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString streamMapMarker = QStringLiteral("\"url_encoded_fmt_stream_map\": \"url=");
const QString streamEndMarker = QStringLiteral("\\u0");
const QString titleSpanMarker = QStringLiteral("<span id=\"eow-title\"");
const QString titleAttrMarker = QStringLiteral("title=\"");
const QString quoteMarker = QStringLiteral("\"");
const QString playnavMarker = QStringLiteral("id=\\\"playnav-curvideo-title\\\"");
const QString linkMarker = QStringLiteral("\\u003ca href=\\\"");
const QString tagEndMarker = QStringLiteral("\\u003e");
const QString tagStartMarker = QStringLiteral("\\u003c");

// The text between the first `strOpen` at or after nFrom and the next
// `strClose`; a null string when either is missing.
QString between(const QString &strPage, const QString &strOpen, const QString &strClose, int nFrom = 0)
{
    // Example: between("a[b]c", "[", "]") gives "b"; a close marker right after the open one gives
    // an empty string, not a null one.
    const int nOpen = strPage.indexOf(strOpen, nFrom);
    if (nOpen < 0)
        return QString();
    const int nStart = nOpen + strOpen.size();
    const int nClose = strPage.indexOf(strClose, nStart);
    if (nClose < 0)
        return QString();
    return strPage.mid(nStart, nClose - nStart);
}

} // namespace

bool WatchPageParser::isWatchPageAddress(const QString &strUrl)
{
    return strUrl.contains(QLatin1String(VELOTUNE_VIDEO_HOST));
}

QString WatchPageParser::videoId(const QString &strUrl)
{
    // "?v=" is tried before "&v=": "watch?v=Xy3kP9qLm0A&t=5" gives "Xy3kP9qLm0A". When no "&"
    // follows the id, the rest of the address is taken.
    for (const QLatin1String key : {QLatin1String("?v="), QLatin1String("&v=")}) {
        const int nPos = strUrl.indexOf(key);
        if (nPos < 0)
            continue;
        const int nStart = nPos + key.size();
        const int nEnd = strUrl.indexOf(QLatin1Char('&'), nStart);
        return strUrl.mid(nStart, nEnd < 0 ? -1 : nEnd - nStart);
    }
    // A short address ends in "/" and eleven characters, so the slash is the twelfth character
    // from the end.
    if (strUrl.size() >= 12 && strUrl.at(strUrl.size() - 12) == QLatin1Char('/'))
        return strUrl.right(11);
    return QString();
}

QNetworkRequest WatchPageParser::makeRequest(const QString &strUrl)
{
    QNetworkRequest request{QUrl(strUrl)};
    request.setRawHeader("User-agent",
                         "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.1.3) Gecko/20090824 "
                         "Firefox/3.5.3 (.NET CLR 3.5.30729)");
    request.setRawHeader("Accept", "text/html, image/gif, image/jpeg, *; q=.2, */*; q=.2");
    request.setRawHeader("Accept-Charset", "utf-8");
    requestIdentityEncoding(request);
    return request;
}

QString WatchPageParser::streamAddress(const QString &strPage)
{
    const QString strRaw = between(strPage, streamMapMarker, streamEndMarker);
    if (strRaw.isEmpty())
        return QString();
    return percentDecoded(percentDecodedBytes(strRaw.toUtf8()));
}

QString WatchPageParser::rawTitle(const QString &strPage, bool *pbEscaped)
{
    *pbEscaped = false;
    // Newer layout: the title attribute is searched for only after the span marker.
    const int nSpan = strPage.indexOf(titleSpanMarker);
    if (nSpan >= 0)
        return between(strPage, titleAttrMarker, quoteMarker, nSpan + titleSpanMarker.size());

    // Older layout: the title is the text of a link inside a JSON-escaped
    // HTML fragment, so its markup arrives as "\u003c" and "\u003e".
    *pbEscaped = true;
    const int nPlaynav = strPage.indexOf(playnavMarker);
    if (nPlaynav < 0)
        return QString();
    // The link is searched for after the playnav marker, and the title runs from the escaped ">"
    // after the link to the next escaped "<".
    const int nLink = strPage.indexOf(linkMarker, nPlaynav + playnavMarker.size());
    if (nLink < 0)
        return QString();
    return between(strPage, tagEndMarker, tagStartMarker, nLink + linkMarker.size());
}

QString WatchPageParser::title(const QString &strPage)
{
    bool bEscaped = false;
    QString strTitle = rawTitle(strPage, &bEscaped);
    if (bEscaped)
        strTitle = unescapeUnicode(strTitle);
    return replaceEntities(strTitle);
}

QString WatchPageParser::unescapeUnicode(QString strText)
{
    static const QRegularExpression escape(QStringLiteral("(\\\\u[0-9a-fA-F]{4})"));
    int nPos = 0;
    for (;;) {
        const QRegularExpressionMatch match = escape.match(strText, nPos);
        if (!match.hasMatch())
            break;
        nPos = match.capturedStart(1);
        const ushort code = match.capturedRef(1).mid(2).toUShort(nullptr, 16);
        strText.replace(nPos, 6, QChar(code));
        // The next search starts after the new character.
        ++nPos;
    }
    return strText;
}

QString WatchPageParser::replaceEntities(QString strText)
{
    // Example: "Tom &amp; Jerry" becomes "Tom & Jerry".
    strText.replace(QLatin1String("&amp;"), QLatin1String("&"));
    strText.replace(QLatin1String("&quot;"), QLatin1String("\""));
    strText.replace(QLatin1String("&#39;"), QLatin1String("'"));
    return strText;
}
