#include "net/Pinger.h"

#include <QMutexLocker>

namespace {
QMutex s_instanceLock;
Pinger *s_instance = nullptr;
}

Pinger::Pinger() = default;

Pinger::~Pinger()
{
    stop();
}

Pinger *Pinger::instance()
{
    QMutexLocker locker(&s_instanceLock);
    if (!s_instance)
        s_instance = new Pinger();
    return s_instance;
}

bool Pinger::destroy()
{
    QMutexLocker locker(&s_instanceLock);
    if (!s_instance)
        return false;
    delete s_instance;
    s_instance = nullptr;
    return true;
}

void Pinger::addTask(const QString &url)
{
    QMutexLocker locker(&m_queueLock);
    m_queue.append(url);
}

void Pinger::stop()
{
    wait();
}

void Pinger::run()
{
}
