/*
 * Reads durations, progress times and the final output size out of chunks of ffmpeg console text
 * and turns them into seconds, bytes and a combined percentage. Each reader cuts a marked piece
 * out with getSubstr and then parses it, times through stringTimeToSeconds.
 */
#include "downloads/ConvertParser.h"

#include <QTime>

#include <limits>

namespace ConvertParser {

QString getSubstr(const QString &input, const QString &first, const QString &second)
{
    const int start = input.indexOf(first);
    if (start < 0)
        return QString();
    const int from = start + first.length();
    // The search for second starts after first ends, so a "." earlier in the chunk is skipped:
    // "Duration: 0:03:25.40" yields "0:03:25".
    const int end = input.indexOf(second, from);
    if (end < 0)
        return QString();
    return input.mid(from, end - from);
}

int stringTimeToSeconds(const QString &time, const QString &format)
{
    const QTime parsed = QTime::fromString(time, format);
    if (!parsed.isValid())
        return 0;
    // For example, "1:02:03" gives 3600 + 120 + 3 = 3723 seconds.
    return parsed.hour() * 3600 + parsed.minute() * 60 + parsed.second();
}

int getDurationFromOutput(const QString &sOutput)
{
    return stringTimeToSeconds(getSubstr(sOutput, QStringLiteral("Duration: "), QStringLiteral(".")),
                               QStringLiteral("h:mm:ss"));
}

int getTimeConvertProgressFormOutput(const QString &sOutput)
{
    return stringTimeToSeconds(getSubstr(sOutput, QStringLiteral("time="), QStringLiteral(".")),
                               QStringLiteral("h:mm:ss"));
}

qint64 getSizeConvertingFile(const QString &sOutput)
{
    const QString text = getSubstr(sOutput, QStringLiteral("Lsize=  "), QStringLiteral("kB "));
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // The padding before the number is trimmed away, so "  512" becomes 512 KiB, or 524288 bytes.
    const qint64 kib = text.trimmed().toLongLong(&ok);
    // Garbage in the output must not overflow into a negative size.
    if (!ok || kib < 0 || kib > std::numeric_limits<qint64>::max() / 1024)
        return 0;
    return kib * 1024;
}

bool hasFinalSize(const QString &sOutput)
{
    return sOutput.contains(QStringLiteral("Lsize=   "));
}

int conversionProgress(int nConvertedTime, int nDuration)
{
    if (nConvertedTime == 0 || nDuration == 0)
        return -1;
    // The conversion fills the range 50 to 100: 30 of 120 seconds gives 30 * 50 / 120 = 12, plus
    // 50, which is 62.
    return nConvertedTime * 50 / nDuration + 50;
}

} // namespace ConvertParser
