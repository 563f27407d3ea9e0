/*
 * Finds plug-in libraries in one folder, loads each with QLibrary and collects its getInstance
 * entry point as a SearchPluginFactory. The matching name for each is taken from the file name by
 * sourceName.
 */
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
    // When none exists, the first candidate is still returned, so the caller gets a path to
    // report; an empty list gives an empty string.
    return folders.value(0);
}

QList<SearchPluginFactory> PluginLoader::load(QObject *owner, QStringList *names)
{
    return load(owner, defaultFolder(), names);
}

QString PluginLoader::sourceName(const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName();
    // "libfoo-p.so" loses both ends and becomes "foo"; "foo-p.so" has no prefix to lose and also
    // becomes "foo".
    if (name.startsWith(QLatin1String("lib")))
        name.remove(0, 3);
    const QLatin1String suffix("-p.so");
    if (name.endsWith(suffix))
        name.chop(suffix.size());
    return name;
}

QList<SearchPluginFactory> PluginLoader::load(QObject *owner, const QString &folder, QStringList *names)
{
    QList<SearchPluginFactory> factories;
    QDir dir(folder);
    // An empty path is tested first, since QDir on an empty string means the current directory.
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
        if (names)
            names->append(sourceName(path));
    }
    return factories;
}
