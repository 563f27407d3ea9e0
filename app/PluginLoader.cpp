#include "app/PluginLoader.h"

#include "app/AppPaths.h"
#include "log/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QString PluginLoader::defaultFolder()
{
    const QStringList folders = AppPaths::pluginFolders();
    for (const QString &folder : folders) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return folders.value(0);
}

QList<SearchPluginFactory> PluginLoader::load(QObject *owner)
{
    return load(owner, defaultFolder());
}

QList<SearchPluginFactory> PluginLoader::load(QObject *owner, const QString &folder)
{
    QList<SearchPluginFactory> factories;
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return factories;
    dir.makeAbsolute();

    VT_LOG << "Find plugins in path: " << dir.path();
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*-p.so")}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // Never unloaded: the factories and every object they made point
        // into the library.
        auto *library = new QLibrary(path, owner);
        if (!library->load())
            continue;
        auto factory = reinterpret_cast<SearchPluginFactory>(library->resolve("getInstance"));
        if (!factory)
            continue;
        VT_LOG << "Load plugin " << path;
        factories.append(factory);
    }
    return factories;
}
