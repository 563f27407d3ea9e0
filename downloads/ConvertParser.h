#pragma once

#include <QString>
#include <QtGlobal>

// Reading ffmpeg's console output. Each function looks at one chunk of output
// as it was read; a marker split across two reads is not found.
namespace ConvertParser {

// The text between the first occurrence of `first` and the next `second`
// after it, exactly as it stands; empty when either is missing.
QString getSubstr(const QString &input, const QString &first, const QString &second);

// Seconds in a time written with `format` ("h:mm:ss"); 0 when it does not parse.
int stringTimeToSeconds(const QString &time, const QString &format);

// Source duration from the "Duration: h:mm:ss.xx" line; 0 when absent.
int getDurationFromOutput(const QString &sOutput);

// Position reached so far from a "time=h:mm:ss.xx" progress line; 0 when absent.
int getTimeConvertProgressFormOutput(const QString &sOutput);

// Output size in bytes from the final "Lsize=  NNNkB " report; 0 when absent.
qint64 getSizeConvertingFile(const QString &sOutput);

// True when the chunk holds the final report that getSizeConvertingFile reads.
bool hasFinalSize(const QString &sOutput);

// Progress of a converting task: the download is the first half, the
// conversion the second. -1 while duration or position is unknown.
int conversionProgress(int nConvertedTime, int nDuration);

} // namespace ConvertParser
