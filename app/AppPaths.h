#pragma once

#include <QString>
#include <QStringList>

// Where the program finds its parts and puts the user's files.
//
// Parts: the folder beside the executable comes first (the build tree's
// plug-ins, a copy unpacked into one folder), then the library folder
// relative to the executable (../lib/velotune from bin/), so a tree installed
// under any prefix works; the build tree keeps the web view module there too.
//
// Files: the log folder follows LogFolder (a portable run keeps everything
// in the working directory).
namespace AppPaths {

// Folders that may hold the web view module, in search order.
QStringList moduleFolders();

// Folders that may hold the search plug-ins, in search order.
QStringList pluginFolders();

// The download folder before the user chose one. folderTemplate is the
// "%1/Downloads" text filled with the folder it goes under: the working
// directory for a portable run, else the home folder. The user's own download
// folder (xdg-user-dirs) is taken instead when it is set and exists.
QString defaultDownloadsFolder(const QString &folderTemplate);

} // namespace AppPaths
