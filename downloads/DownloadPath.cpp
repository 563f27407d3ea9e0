#include "downloads/DownloadPath.h"

#include <QFileInfo>

namespace DownloadPath {

QString safeFileName(const QString &strTitle)
{
    QString name = strTitle;
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('*'),
                          QLatin1Char('?'), QLatin1Char('"'), QLatin1Char('<'), QLatin1Char('>'),
                          QLatin1Char('|')})
        name.replace(c, QLatin1Char('%'));
    return name;
}

QString buildPath(const QString &strFolder, const QString &strTitle, const QString &sFormat)
{
    const int maxLength = 200;
    QString path = strFolder + QLatin1Char('/') + safeFileName(strTitle);
    if (path.length() > maxLength) {
        // A folder that is already that long keeps one character of the name.
        int keep = qMax(maxLength, strFolder.length() + 2);
        if (keep < path.length() && path.at(keep - 1).isHighSurrogate())
            --keep;
        path.truncate(keep);
    }
    if (!sFormat.isEmpty())
        path += QLatin1Char('.') + sFormat;
    return path;
}

QString freePath(const QString &path, const std::function<bool(const QString &)> &isTaken)
{
    if (!isTaken(path))
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    QString base = path;
    if (!suffix.isEmpty())
        base.chop(suffix.length() + 1);
    for (int n = 1;; ++n) {
        // Concatenated, not arg()-filled: titles carry "%" from safeFileName.
        QString candidate = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        if (!suffix.isEmpty())
            candidate += QLatin1Char('.') + suffix;
        if (!isTaken(candidate))
            return candidate;
    }
}

} // namespace DownloadPath
