#include "tabs/SuggestionParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

namespace {

QString memberText(const QJsonValue &entry, QLatin1String name)
{
    const QJsonValue value = entry.toObject().value(name);
    switch (value.type()) {
    case QJsonValue::String:
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return value.toVariant().toString();
    default:
        return QString();
    }
}

} // namespace

QStringList SuggestionParser::parse(const QByteArray &body)
{
    QStringList lines;
    // The JSON parser refuses a whole body for one byte that is not UTF-8;
    // the service's bodies are read byte-wise (as Latin-1) and each line
    // decoded as UTF-8 on its own, so one bad byte only marks its own line.
    // Decoding once here with the replacement character gives the same
    // lines and keeps \u escapes intact.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return lines;

    const QJsonValue docs = document.object().value(QLatin1String("response")).toObject().value(QLatin1String("docs"));
    QList<QJsonValue> entries;
    if (docs.isArray()) {
        const QJsonArray array = docs.toArray();
        entries = QList<QJsonValue>(array.begin(), array.end());
    } else if (docs.isObject()) {
        const QJsonObject object = docs.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            entries.append(it.value());
    }

    for (const QJsonValue &entry : entries) {
        // A missing album leaves its two blanks in place ("Adele  Hello").
        const QString line = QStringLiteral("%1 %2 %3")
                                 .arg(memberText(entry, QLatin1String("artist")),
                                      memberText(entry, QLatin1String("album")),
                                      memberText(entry, QLatin1String("track")))
                                 .trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}
