#include "app/SingleInstance.h"

#include "log/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const int kSegmentSize = 512;
const int kProbeMsec = 1000;

// Where QSettings keeps the program's store for this user, computed the way
// it does (the names are those main() gives the application).
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Brisklane Company/Velotune.conf");
}

QString guardFolder()
{
    // The temporary folder is not the user's: a copy started with another
    // TMPDIR would miss the guard and overwrite the first copy's store.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir::cleanPath(runtime);
    const QString folder = QFileInfo(settingsFile()).absolutePath();
    QDir().mkpath(folder);
    return folder;
}

QString guardName()
{
    const QByteArray store = QCryptographicHash::hash(QFile::encodeName(settingsFile()), QCryptographicHash::Sha1);
    return guardFolder() + QStringLiteral("/velotune-") + QString::number(::getuid()) + QLatin1Char('-')
        + QString::fromLatin1(store.toHex().left(12));
}

} // namespace

SingleInstance::SingleInstance()
{
    m_memory.setNativeKey(key());
}

QString SingleInstance::key()
{
    return guardName() + QStringLiteral(".key");
}

QString SingleInstance::serverName()
{
    return guardName() + QStringLiteral(".socket");
}

bool SingleInstance::acquire()
{
    // The segment's key is derived from its key file. A killed copy's
    // segment can only be reached while that file exists, so make sure it
    // does (a cleaned runtime folder removes it).
    QFile keyFile(m_memory.nativeKey());
    if (!keyFile.exists() && keyFile.open(QIODevice::WriteOnly))
        keyFile.close();
    // Attaching and detaching again removes a segment that nobody else is
    // attached to (left by a killed copy); a live copy's segment stays.
    if (m_memory.attach())
        m_memory.detach();
    return m_memory.create(kSegmentSize, QSharedMemory::ReadWrite);
}

void SingleInstance::knock(int nWaitMsec)
{
    QLocalSocket socket;
    socket.connectToServer(serverName(), QIODevice::ReadOnly);
    socket.waitForConnected(nWaitMsec);
}

bool SingleInstance::listen(QLocalServer *server)
{
    const QString name = serverName();
    if (server->listen(name))
        return true;
    if (server->serverError() != QAbstractSocket::AddressInUseError)
        return false;

    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kProbeMsec)) {
        VT_LOG << "Local server name is in use: " << name;
        return false;
    }
    VT_LOG << "Removing stale local server: " << name;
    QLocalServer::removeServer(name);
    return server->listen(name);
}
