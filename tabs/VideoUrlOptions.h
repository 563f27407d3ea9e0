#pragma once

#include <QString>
#include <QStringList>

// The output choices offered for a pasted video address: the format list
// (audio first, video from index 9 on) and the frame sizes of the quality
// list, and the task texts built from a choice.
class VideoUrlOptions
{
public:
    static QStringList formats();
    static QStringList qualities();

    static int defaultFormatIndex() { return 9; }
    static int defaultQualityIndex() { return 1; }

    static bool isVideoFormat(int nFormatIndex) { return nFormatIndex >= 9; }

    // "hd1080", "hd720", "hd480", "ega" or "cga"; "hd720" for any other index.
    static QString qualityCode(int nQualityIndex);

    // "Youtube Video [fmt] " followed by the quality text for a video format.
    static QString artistText(int nFormatIndex, const QString &strFormat, const QString &strQuality);

    // The quality code for a video format, "audio" otherwise.
    static QString taskQuality(int nFormatIndex, int nQualityIndex);
};
