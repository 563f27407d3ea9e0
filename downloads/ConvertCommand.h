#pragma once

#include <QString>
#include <QStringList>

// How the converter is found and started. The arguments go to the process as
// a list, never through a shell, so a folder or title with quotes or other
// special characters reaches ffmpeg unchanged.
namespace ConvertCommand {

// "ffmpeg/ffmpeg" under workingDir or else beside the executable when that
// file is present, else "ffmpeg" looked up on PATH.
QString program(const QString &workingDir);

// "ffmpeg/ffmpeg" under the first of the folders that has it, else "ffmpeg".
QString program(const QStringList &folders);

// What a music library shows for the file. Empty values are left out.
struct Tags {
    QString title;
    QString artist;
};

// Input, the quality choice ("audio" drops the video stream, anything else is
// a frame-size name such as "hd720"), stereo 44.1 kHz 320 kbit/s audio, the
// tags, and the output overwritten without asking. The container follows
// from the output's extension.
QStringList arguments(const QString &input, const QString &output, const QString &quality,
                      const Tags &tags = Tags());

// Whether the container of this extension keeps a title and an artist.
// Raw streams (ADTS AAC, AC-3, MPEG-1/2 video) have no place for them, and
// MPEG program and transport streams none that players read as such.
bool holdsTags(const QString &suffix);

} // namespace ConvertCommand
