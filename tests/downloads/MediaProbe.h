/*
 * Runs ffprobe on a file as a child process and reduces its JSON stream list to short texts that
 * tests can compare directly. Each helper blocks for up to 30 seconds and treats a timeout or a
 * nonzero exit code as no result. Each reads only the "streams" array of the output, so a missing
 * key gives an empty string or a zero size rather than an error.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// The streams ffprobe finds in a file, as "codec_type:codec_name[:WxH]";
// empty when the file cannot be read as media.
inline QStringList probeStreams(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-show_streams"), QStringLiteral("-of"),
                                            QStringLiteral("json"), path});
    // A process that cannot be started also fails waitForFinished, so a missing ffprobe gives an
    // empty list too.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return {};
    QStringList result;
    const QJsonArray streams =
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject s = value.toObject();
        // Only video entries get a size, e.g. "video:h264:1280x720", while audio stays as
        // "audio:aac".
        QString text = s.value("codec_type").toString() + ':' + s.value("codec_name").toString();
        if (s.value("codec_type").toString() == QLatin1String("video"))
            text += QStringLiteral(":%1x%2").arg(s.value("width").toInt()).arg(s.value("height").toInt());
        result << text;
    }
    return result;
}

// The average frame rate of the first video stream as ffprobe gives it
// ("25/1"); empty without one.
inline QString probeFrameRate(const QString &path)
{
    QProcess probe;
    // v:0 limits the output to the first video stream, so first() below is that stream.
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0"), QStringLiteral("-show_streams"), QStringLiteral("-of"),
                                            QStringLiteral("json"), path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return {};
    const QJsonArray streams =
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    return streams.isEmpty() ? QString() : streams.first().toObject().value("avg_frame_rate").toString();
}
