#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QNetworkProxy>
#include <QTemporaryDir>

// Runs a window test in its own home: settings, temporary files (and with
// them the single-instance socket) and the working directory (main.dat,
// Downloads) all live in a temporary folder, so tests never touch the user's
// files or a running copy of the program, and no request leaves the machine.
inline bool isolateWindowTest(const QTemporaryDir &home)
{
    if (!home.isValid())
        return false;
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_CACHE_HOME", path + "/cache");
    qputenv("TMPDIR", path);
    // Nothing leaves the machine: suggestions and pings meet a closed port.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    QCoreApplication::setApplicationName(QStringLiteral("Velotune"));
    QCoreApplication::setOrganizationName(QStringLiteral("Brisklane Company"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brisklane.example"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    return QDir::setCurrent(home.path());
}
