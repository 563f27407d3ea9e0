#pragma once

#include <QString>

// Where a deliverable's log files go. An installed copy started from a
// launcher has the home folder as its working directory, so by default the
// logs live in the user's state folder: $XDG_STATE_HOME/velotune, or
// ~/.local/state/velotune when that is unset or not absolute.
//
// A portable run (VELOTUNE_PORTABLE set to anything but "" or "0") keeps
// everything in the working directory instead, as a copy unpacked into a
// folder of its own expects; the demo and the tests run that way to stay in
// their own folders.
namespace LogFolder {

// True for a portable run.
bool portableRun();

// The folder, made when missing: the working directory for a portable run.
QString path();

// The file of that name in path().
QString filePath(const QString &fileName);

} // namespace LogFolder
