#include "plugins/kestrel/FeedText.h"

#include "net/PercentDecoding.h"
#include "plugin_api/TrackTitle.h"
#include "velotune_config.h"

#include <QByteArray>
#include <QDomDocument>
#include <QStringList>
#include <QXmlStreamReader>

QString FeedText::escapeQuery(const QString &query)
{
    QString text = query;
    // "%" goes first so that the escapes added below are not escaped again.
    text.replace(QLatin1Char('%'), QLatin1String("%25"));
    text.replace(QLatin1Char('+'), QLatin1String("%2B"));
    text.replace(QLatin1Char('#'), QLatin1String("%23"));
    text.replace(QLatin1Char(' '), QLatin1Char('+'));
    text.replace(QLatin1Char('&'), QLatin1String("%26"));
    return text;
}

bool FeedText::parsePage(const QByteArray &data, QDomDocument *document)
{
    *document = QDomDocument();
    if (data.size() > MaxBodyBytes)
        return false;
    // The document type comes before the first element; reading up to there
    // costs nothing and sees the declarations whatever the encoding.
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            break;
        if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty())
            return false;
    }
    // A document that fails to parse keeps what was read before the error;
    // a malformed page counts as a page without entries instead.
    if (!document->setContent(data)) {
        *document = QDomDocument();
        return false;
    }
    return true;
}

QString FeedText::pageAddress(const QString &escapedQuery, int start, int count)
{
    return QStringLiteral("http://" VELOTUNE_FEED_HOST "/feeds/api/videos")
        // One multi-argument pass: the query may itself hold "%2"-like escapes.
        + QStringLiteral("?q=%1&start-index=%2&max-results=%3")
              .arg(escapedQuery, QString::number(start), QString::number(count))
        + QStringLiteral("&strict=true") + QStringLiteral("&prettyprint=true");
}

QString FeedText::decodeTitle(const QString &title)
{
    return percentDecoded(title);
}

QString FeedText::artistOf(const QString &title)
{
    return TrackTitle::artistOf(title);
}

bool FeedText::videoIdFromPlayerUrl(const QString &url, QString *id)
{
    static const QString marker = QStringLiteral("watch?v=");
    const int pos = url.indexOf(marker);
    if (pos < 0)
        return false;
    *id = url.mid(pos + marker.size(), 11);
    return true;
}
