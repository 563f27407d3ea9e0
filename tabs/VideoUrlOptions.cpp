/*
 * Maps the indexes of the format and quality combo boxes to a task's quality code and artist text;
 * format index 9 splits the audio formats from the video formats.
 */
#include "tabs/VideoUrlOptions.h"

QString VideoUrlOptions::qualityCode(int nQualityIndex)
{
    switch (nQualityIndex) {
    case 0: return QStringLiteral("hd1080");
    case 2: return QStringLiteral("hd480");
    case 3: return QStringLiteral("ega");
    case 4: return QStringLiteral("cga");
    default: return QStringLiteral("hd720");
    }
}

QString VideoUrlOptions::artistText(int nFormatIndex, const QString &strFormat, const QString &strQuality)
{
    // For an audio format the trailing space stays: "Youtube Video [fmt] ".
    QString strArtist = QStringLiteral("Youtube Video [") + strFormat + QStringLiteral("] ");
    if (isVideoFormat(nFormatIndex))
        strArtist += strQuality;
    return strArtist;
}

QString VideoUrlOptions::taskQuality(int nFormatIndex, int nQualityIndex)
{
    // Example: format 9 with quality 2 gives "hd480", and format 3 gives "audio".
    return isVideoFormat(nFormatIndex) ? qualityCode(nQualityIndex) : QStringLiteral("audio");
}
