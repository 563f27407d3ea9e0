#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// A folder of its own kind: a tiny or a read-only file system. Needs root
// for the mount; without it a read-only folder falls back to permissions.
class FaultFolder
{
public:
    enum Kind { Plain, Full, ReadOnly };

    ~FaultFolder()
    {
        if (m_mounted)
            umount2(m_path.toLocal8Bit().constData(), MNT_DETACH);
    }

    // Empty reason on success.
    QString make(const QString &path, Kind kind)
    {
        m_path = path;
        if (!QDir().mkpath(path))
            return QStringLiteral("can not create ") + path;
        if (kind == Plain)
            return QString();
        if (geteuid() == 0) {
            // 16 KiB: less than any stream of the catalogue.
            const unsigned long flags = kind == ReadOnly ? MS_RDONLY : 0;
            if (mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", flags, "size=16k") == 0) {
                m_mounted = true;
                return QString();
            }
            return QStringLiteral("mounting a small tmpfs failed: ") + QString::fromLocal8Bit(strerror(errno));
        }
        if (kind == ReadOnly) {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return QString();
        }
        return QStringLiteral("a full file system needs root to mount a small tmpfs");
    }

private:
    QString m_path;
    bool m_mounted = false;
};
