#include "tabs/VideoUrlOptions.h"

QStringList VideoUrlOptions::formats()
{
    return {QStringLiteral("aac"), QStringLiteral("aiff"), QStringLiteral("au"),  QStringLiteral("ac3"),
            QStringLiteral("flac"), QStringLiteral("mp3"), QStringLiteral("ogg"), QStringLiteral("wav"),
            QStringLiteral("wma"), QStringLiteral("avi"), QStringLiteral("flv"), QStringLiteral("m2t"),
            QStringLiteral("mp4"), QStringLiteral("mpeg"), QStringLiteral("m1v"), QStringLiteral("m2v"),
            QStringLiteral("mov"), QStringLiteral("wmv")};
}

QStringList VideoUrlOptions::qualities()
{
    return {QStringLiteral("1080p HD"), QStringLiteral("720p HD"), QStringLiteral("480p"),
            QStringLiteral("320p"), QStringLiteral("240p")};
}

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
    QString strArtist = QStringLiteral("Youtube Video [") + strFormat + QStringLiteral("] ");
    if (isVideoFormat(nFormatIndex))
        strArtist += strQuality;
    return strArtist;
}

QString VideoUrlOptions::taskQuality(int nFormatIndex, int nQualityIndex)
{
    return isVideoFormat(nFormatIndex) ? qualityCode(nQualityIndex) : QStringLiteral("audio");
}
