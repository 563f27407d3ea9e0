#pragma once

#include <QString>

#include <functional>

// File names for new downloads, built from a track's title.
namespace DownloadPath {

// The title with each of \ / : * ? " < > | and every control, format
// (bidi overrides, zero-width characters), line or paragraph separator
// character replaced by "%"; a title that is empty or has nothing but such
// hidden characters becomes "%", and "." and ".." become "%" characters too.
QString safeFileName(const QString &strTitle);

// "<folder>/<safe title>", cut to 200 characters (never into the folder part
// and never between the two halves of a surrogate pair) and further until
// the file name with its extension fits in 240 bytes, then "." + format when
// a format is given. The name part is never "." or "..", so the path is never
// the folder itself or its parent.
QString buildPath(const QString &strFolder, const QString &strTitle, const QString &sFormat);

// "<folder>/<safe title>" with only the file name limited: cut until it fits
// in 240 bytes with its extension, whatever the folder's length; then
// "." + format when a format is given.
QString buildPathInFolder(const QString &strFolder, const QString &strTitle, const QString &sFormat);

// path itself when isTaken(path) is false, else the first of
// "name (1).ext", "name (2).ext", ... that is not taken.
QString freePath(const QString &path, const std::function<bool(const QString &)> &isTaken);

} // namespace DownloadPath
