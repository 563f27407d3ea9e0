#include "app/AppPaths.h"

#include "log/LogFolder.h"
#include "velotune_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

QStringList moduleFolders()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir, QDir::cleanPath(dir + QStringLiteral("/" VELOTUNE_LIBDIR_FROM_BINDIR))};
}

QStringList pluginFolders()
{
    QStringList folders;
    for (const QString &folder : moduleFolders())
        folders << folder + QStringLiteral("/plugins");
    return folders;
}

QString defaultDownloadsFolder(const QString &folderTemplate)
{
    if (LogFolder::portableRun())
        return folderTemplate.arg(QDir::currentPath());
    const QString home = QDir::homePath();
    // Qt answers ~/Downloads when the user has no download folder set; a
    // folder set to the home folder itself means "none" to xdg-user-dirs.
    const QString user = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!user.isEmpty() && QDir(user) != QDir(home) && QFileInfo(user).isDir())
        return QDir::cleanPath(user);
    return folderTemplate.arg(home);
}

} // namespace AppPaths
