#pragma once

#include "plugin_api/ISearchPlugin.h"

#include <QList>
#include <QString>
#include <QStringList>

class QObject;

// Finds and loads the search plug-in libraries: files named "*-p.so" in a
// folder, in directory order. A file that does not load, or lacks the
// "getInstance" factory, is skipped without a message. The libraries are
// parented to the owner and stay loaded for the process's lifetime.
//
// The caller opens its own log scope; this writes the "Find plugins in
// path: " and "Load plugin " lines into it.
class PluginLoader
{
public:
    // The "plugins" folder beside the running executable, else the installed
    // one (AppPaths::pluginFolders); the first that exists is the only one
    // read, so a build tree never mixes in an installed copy's plug-ins.
    static QString defaultFolder();

    // Loads from defaultFolder().
    static QList<SearchPluginFactory> load(QObject *owner, QStringList *names = nullptr);

    // Loads from the given folder; nothing when it does not exist. names,
    // when given, receives each loaded plug-in's source name, in the order
    // of the factories.
    static QList<SearchPluginFactory> load(QObject *owner, const QString &folder, QStringList *names = nullptr);

    // The name a plug-in library is known by in the settings and menus: its
    // file name without "lib" and "-p.so" ("libyt-dlp-p.so" is "yt-dlp").
    static QString sourceName(const QString &fileName);
};
