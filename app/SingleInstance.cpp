#include "app/SingleInstance.h"

#include "log/Log.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

const int kSegmentSize = 512;
const int kProbeMsec = 1000;

QString userTag()
{
    return QString::number(::getuid());
}

} // namespace

SingleInstance::SingleInstance()
    : m_memory(key())
{
}

QString SingleInstance::key()
{
    return QStringLiteral("{9221E6C0-EE6D-453d-8772-0D9C99908461}-") + userTag();
}

QString SingleInstance::serverName()
{
    return QStringLiteral("Velotune-") + userTag();
}

bool SingleInstance::acquire()
{
    // The segment's key is derived from a key file in the temporary folder.
    // A killed copy's segment can only be reached while that file exists, so
    // make sure it does (a cleaned temporary folder removes it).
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
