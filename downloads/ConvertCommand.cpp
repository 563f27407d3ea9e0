#include "downloads/ConvertCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ConvertCommand {

QString program(const QString &workingDir)
{
    return program(QStringList{workingDir, QCoreApplication::applicationDirPath()});
}

QString program(const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString bundled = QDir(folder).absoluteFilePath(QStringLiteral("ffmpeg/ffmpeg"));
        if (QFileInfo::exists(bundled))
            return bundled;
    }
    return QStringLiteral("ffmpeg");
}

namespace {
// A relative name such as "-x.mp3" or "pipe:1" would be read as an option or
// a protocol; an absolute path is always read as a file.
QString asFile(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}
} // namespace

QStringList arguments(const QString &input, const QString &output, const QString &quality)
{
    // -nostdin: the converter must never wait for keys on a pipe nobody writes to.
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-i"), asFile(input)};
    if (quality.contains(QLatin1String("audio")))
        args << QStringLiteral("-vn");
    else
        args << QStringLiteral("-s") << quality;
    // MPEG-1/2 video only allows the broadcast frame rates; a source at any
    // other rate (a 5 or 15 fps clip) would make the MPEG-1 encoder refuse,
    // and the MPEG-2 one write a rate players do not expect.
    static const QStringList mpegVideo{QStringLiteral("mpeg"), QStringLiteral("mpg"), QStringLiteral("m1v"),
                                       QStringLiteral("m2v"), QStringLiteral("m2t")};
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (!quality.contains(QLatin1String("audio")) && mpegVideo.contains(suffix))
        args << QStringLiteral("-r") << QStringLiteral("25");
    args << QStringLiteral("-ac") << QStringLiteral("2")
         << QStringLiteral("-ar") << QStringLiteral("44100")
         << QStringLiteral("-ab") << QStringLiteral("320k")
         << QStringLiteral("-y") << asFile(output);
    return args;
}

} // namespace ConvertCommand
