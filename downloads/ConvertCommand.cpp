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

// A NUL would end the argument early; everything else reaches the converter
// as it stands, since no shell reads it.
QString tagValue(const QString &text)
{
    QString value = text;
    value.remove(QChar(0));
    return value;
}
} // namespace

bool holdsTags(const QString &suffix)
{
    static const QStringList untagged{QStringLiteral("aac"), QStringLiteral("ac3"), QStringLiteral("m1v"),
                                      QStringLiteral("m2v"), QStringLiteral("mpeg"), QStringLiteral("mpg"),
                                      QStringLiteral("m2t")};
    return !untagged.contains(suffix.toLower());
}

QStringList arguments(const QString &input, const QString &output, const QString &quality, const Tags &tags)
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
         << QStringLiteral("-ab") << QStringLiteral("320k");
    if (holdsTags(suffix)) {
        // "key=value": ffmpeg splits at the first "=", so one in the value stays.
        const QString title = tagValue(tags.title);
        const QString artist = tagValue(tags.artist);
        if (!title.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("title=") + title;
        if (!artist.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("artist=") + artist;
        // AIFF's own chunks have a name but no artist; its ID3 chunk has both.
        if (suffix == QLatin1String("aiff") && (!title.isEmpty() || !artist.isEmpty()))
            args << QStringLiteral("-write_id3v2") << QStringLiteral("1");
    }
    args << QStringLiteral("-y") << asFile(output);
    return args;
}

} // namespace ConvertCommand
