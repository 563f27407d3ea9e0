#include "downloads/DownloadPath.h"

#include <QFile>
#include <QFileInfo>

namespace DownloadPath {

QString safeFileName(const QString &strTitle)
{
    QString name = strTitle;
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('*'),
                          QLatin1Char('?'), QLatin1Char('"'), QLatin1Char('<'), QLatin1Char('>'),
                          QLatin1Char('|')})
        name.replace(c, QLatin1Char('%'));
    // Control characters make names that listings and other programs
    // mangle; a name of dots alone would be the folder or its parent.
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('%');
    }
    if (name.isEmpty())
        name = QStringLiteral("%");
    else if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.fill(QLatin1Char('%'));
    return name;
}

QString buildPath(const QString &strFolder, const QString &strTitle, const QString &sFormat)
{
    const int maxLength = 200;
    // 255 bytes per name, less room for the " (n)" a taken name gets.
    const int maxNameBytes = 240;
    QString path = strFolder + QLatin1Char('/') + safeFileName(strTitle);
    if (path.length() > maxLength) {
        // A folder that is already that long keeps one character of the name.
        int keep = qMax(maxLength, strFolder.length() + 2);
        if (keep < path.length() && path.at(keep - 1).isHighSurrogate())
            --keep;
        path.truncate(keep);
    }
    // 200 characters of a non-Latin title are far more bytes than that.
    const QString suffix = sFormat.isEmpty() ? QString() : QLatin1Char('.') + sFormat;
    const int nameStart = strFolder.length() + 1;
    while (path.length() > nameStart + 1
           && QFile::encodeName(path.mid(nameStart) + suffix).size() > maxNameBytes) {
        path.chop(path.at(path.length() - 1).isLowSurrogate() ? 2 : 1);
    }
    return path + suffix;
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
