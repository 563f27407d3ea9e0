/*
 * Reads single lines of yt-dlp's JSON output into plain records. parse() turns one flat-listing
 * line into an Entry, or says why it gave none. parseResolved() takes the one object a resolution
 * prints, and versionDate() turns a version text into a date. The functions keep no state; each
 * call reads only the text it is given.
 */
#include "plugins/ytdlp/FlatListing.h"

#include "plugin_api/TrackTitle.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

FlatListing::LineKind FlatListing::parse(const QByteArray &line, Entry *entry)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return NotJson;
    const QJsonObject object = document.object();

    const QString liveStatus = object.value(QStringLiteral("live_status")).toString();
    // Live and upcoming entries are dropped, whichever of the two fields marks them.
    if (object.value(QStringLiteral("is_live")).toBool() || liveStatus == QLatin1String("is_live")
        || liveStatus == QLatin1String("is_upcoming"))
        return Skipped;

    // A live stream has no duration; a number is needed, not a text.
    const QJsonValue duration = object.value(QStringLiteral("duration"));
    // The negated comparison also rejects NaN, which fails every comparison: a duration of 212
    // passes, while "212" as a JSON string, 0 or a missing field gives Skipped.
    if (!duration.isDouble() || !(duration.toDouble() > 0) || !std::isfinite(duration.toDouble()))
        return Skipped;

    const QJsonValue id = object.value(QStringLiteral("id"));
    // A numeric id such as 12345.0 becomes "12345" with no decimals; any other non-string value
    // reads as an empty text and so gives Skipped.
    const QString videoId = id.isDouble() ? QString::number(id.toDouble(), 'f', 0) : id.toString();
    if (videoId.isEmpty())
        return Skipped;

    // webpage_url is preferred; the plain url field is the fallback when it is missing or empty.
    QString page = object.value(QStringLiteral("webpage_url")).toString();
    if (page.isEmpty())
        page = object.value(QStringLiteral("url")).toString();
    const QString title = object.value(QStringLiteral("title")).toString().trimmed();
    if (page.isEmpty() || title.isEmpty())
        return Skipped;

    entry->title = title;
    // The artist comes from the title alone; no artist field of the JSON is read.
    entry->artist = TrackTitle::artistOf(title);
    entry->duration = duration.toDouble();
    entry->videoId = videoId;
    entry->page = page;
    return Result;
}

bool FlatListing::parseResolved(const QByteArray &line, Resolved *resolved)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QString link = object.value(QStringLiteral("url")).toString();
    if (!link.startsWith(QLatin1String("http://")) && !link.startsWith(QLatin1String("https://")))
        return false;
    resolved->link = link;
    resolved->title = object.value(QStringLiteral("title")).toString().trimmed();
    const double duration = object.value(QStringLiteral("duration")).toDouble();
    // A missing, non-numeric, negative or infinite duration becomes 0, and that does not make the
    // call fail.
    resolved->duration = duration > 0 && std::isfinite(duration) ? duration : 0;
    QJsonObject headers;
    const QJsonObject given = object.value(QStringLiteral("http_headers")).toObject();
    // Only texts: a header is a name and a text value.
    for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
        if (it.value().isString())
            headers.insert(it.key(), it.value());
    }
    resolved->headers = QString::fromUtf8(QJsonDocument(headers).toJson(QJsonDocument::Compact));
    return true;
}

QDate FlatListing::versionDate(const QString &version)
{
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    // Only the first three parts count: "2024.10.22.232615" gives 22 October 2024, while "2023.03"
    // gives an invalid date.
    if (parts.size() < 3)
        return QDate();
    bool ok[3] = {};
    const int year = parts.at(0).toInt(&ok[0]);
    const int month = parts.at(1).toInt(&ok[1]);
    const int day = parts.at(2).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2])
        return QDate();
    // Numbers out of range, such as month 13, make the QDate itself invalid, so callers need only
    // test isValid().
    return QDate(year, month, day);
}
