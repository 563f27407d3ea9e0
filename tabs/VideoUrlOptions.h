#pragma once

#include <QString>

// The task texts built from the output choice for a pasted video address.
// The format list has the audio formats first and the video formats from
// index 9 on; the quality list runs from 1080p down to 240p.
class VideoUrlOptions
{
public:
    static bool isVideoFormat(int nFormatIndex) { return nFormatIndex >= 9; }

    // "hd1080", "hd720", "hd480", "ega" or "cga"; "hd720" for any other index.
    static QString qualityCode(int nQualityIndex);

    // "Youtube Video [fmt] " followed by the quality text for a video format.
    static QString artistText(int nFormatIndex, const QString &strFormat, const QString &strQuality);

    // The quality code for a video format, "audio" otherwise.
    static QString taskQuality(int nFormatIndex, int nQualityIndex);
};
