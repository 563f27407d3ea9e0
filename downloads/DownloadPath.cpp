#include "downloads/DownloadPath.h"

#include <QFile>
#include <QFileInfo>

namespace DownloadPath {

namespace {
// Characters without a glyph of their own that change how the rest reads:
// control characters, format characters (a right-to-left override shows
// "gpj.exe" as "exe.jpg"; zero-width ones hide in plain sight), line and
// paragraph separators, and halves of a broken surrogate pair, which no file
// system encoding keeps.
bool isHiddenCharacter(uint ucs4)
{
    switch (QChar::category(ucs4)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// A name of dots alone would be the folder or its parent.
void replaceDotsOnly(QString &name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.fill(QLatin1Char('%'));
}
} // namespace

QString safeFileName(const QString &strTitle)
{
    QString name;
    name.reserve(strTitle.size());
    bool anyShown = false;
    for (int i = 0; i < strTitle.size(); ++i) {
        const QChar c = strTitle.at(i);
        if (c.isHighSurrogate() && i + 1 < strTitle.size() && strTitle.at(i + 1).isLowSurrogate()) {
            const QChar low = strTitle.at(++i);
            if (isHiddenCharacter(QChar::surrogateToUcs4(c, low))) {
                name += QLatin1Char('%');
            } else {
                name += c;
                name += low;
                anyShown = true;
            }
            continue;
        }
        switch (c.unicode()) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            name += QLatin1Char('%');
            anyShown = true;
            continue;
        default:
            break;
        }
        if (isHiddenCharacter(c.unicode())) {
            name += QLatin1Char('%');
        } else {
            name += c;
            anyShown = true;
        }
    }
    // Nothing but hidden characters reads as no title at all.
    if (!anyShown)
        return QStringLiteral("%");
    replaceDotsOnly(name);
    return name;
}

namespace {
// 255 bytes per name, less room for the " (n)" a taken name gets.
const int maxNameBytes = 240;

// path with the name after nameStart cut until name and suffix fit in
// maxNameBytes (never between the two halves of a surrogate pair, and
// never below one character), then the suffix.
QString fitName(QString path, int nameStart, const QString &sFormat)
{
    const QString suffix = sFormat.isEmpty() ? QString() : QLatin1Char('.') + sFormat;
    while (path.length() > nameStart + 1
           && QFile::encodeName(path.mid(nameStart) + suffix).size() > maxNameBytes) {
        path.chop(path.at(path.length() - 1).isLowSurrogate() ? 2 : 1);
    }
    // Cutting can leave "." or ".." of a longer name, which without a format
    // is the folder itself or its parent.
    QString name = path.mid(nameStart);
    replaceDotsOnly(name);
    return path.left(nameStart) + name + suffix;
}
} // namespace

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
    // 200 characters of a non-Latin title are far more bytes than that.
    return fitName(path, strFolder.length() + 1, sFormat);
}

QString buildPathInFolder(const QString &strFolder, const QString &strTitle, const QString &sFormat)
{
    return fitName(strFolder + QLatin1Char('/') + safeFileName(strTitle), strFolder.length() + 1, sFormat);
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
