#pragma once

#include <QString>
#include <QtGlobal>

namespace Utils {

// Byte count as text: "%.2f GB" above 1 GiB, "%.2f MB" above 1 MiB,
// "%.2f KB" above 1 KiB, else "%1 B". Each bound is exclusive.
QString formatSize(qint64 nSize);

// A random index in [0, nMax) different from nCurrent; 0 when nMax <= 1.
int random(int nMax, int nCurrent);

// Finds a video id in a watch-page address of the video service (its "v"
// query item; the last one wins) or in a short link (the path without "/").
// Writes whatever id it found to videoId, even an empty one, once the host
// matched; returns true only for a non-empty id.
bool youTubeVideoId(const QString &link, QString *videoId);

// The title as rows, notifications and the window show it: without the
// bidi overrides, embeddings and isolates (U+202A-U+202E, U+2066-U+2069),
// which let a title reorder itself ("Song \u202Egpj.exe" would read as
// "Song exe.jpg"). Everything else stays.
QString shownTitle(const QString &strTitle);

// Seeds the process-wide generator that random() draws from.
void seedRandom(uint seed);

} // namespace Utils
