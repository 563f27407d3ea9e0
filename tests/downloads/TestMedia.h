/*
 * Each helper blocks until it is done, and failures come back as an empty array or as false plus
 * ffmpeg's output, never as an exception.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Test inputs for the transfer and row tests: random bodies, media made by
// ffmpeg, files read back whole.
inline QByteArray randomBytes(int n)
{
    QByteArray data(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        data[i] = char(QRandomGenerator::global()->bounded(256));
    return data;
}

inline bool runFfmpeg(const QStringList &args, QString *error)
{
    QProcess process;
    // Merged channels put ffmpeg's error messages into what readAll returns, which becomes the
    // caller's error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -nostdin keeps ffmpeg from waiting on the terminal, and -y overwrites an existing output.
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                       QStringLiteral("error"), QStringLiteral("-y")} + args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
