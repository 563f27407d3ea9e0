#include "log/LogFolder.h"

#include <QDir>

namespace LogFolder {

bool portableRun()
{
    const QByteArray value = qgetenv("VELOTUNE_PORTABLE");
    return !value.isEmpty() && value != "0";
}

QString path()
{
    if (portableRun())
        return QDir::currentPath();
    // Relative values are invalid by the XDG rules and are ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = QDir::cleanPath(state + QStringLiteral("/velotune"));
    // A folder that cannot be made leaves the log unopened, which only loses
    // the log.
    QDir().mkpath(folder);
    return folder;
}

QString filePath(const QString &fileName)
{
    return QDir(path()).filePath(fileName);
}

} // namespace LogFolder
