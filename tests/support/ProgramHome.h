#pragma once

#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSharedMemory>
#include <QTemporaryDir>

#include <memory>

// A temporary home for runs of the real program (VELOTUNE_BIN_DIR/velotune)
// as child processes: settings, the runtime folder (and with it the
// single-instance guard), temporary files and the working folders all live
// in it, and no request leaves the machine.
class ProgramHome
{
public:
    ProgramHome()
    {
        const QString home = m_dir.path();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), home);
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        // The single-instance guard lives in the runtime folder.
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        m_env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        // Logs and the default download folder in the working folder.
        m_env.insert(QStringLiteral("VELOTUNE_PORTABLE"), QStringLiteral("1"));
        m_env.insert(QStringLiteral("TMPDIR"), home);
        // Vendor and suggestion requests meet a closed port at once.
        m_env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:9"));
        m_env.insert(QStringLiteral("https_proxy"), QStringLiteral("http://127.0.0.1:9"));
        m_env.remove(QStringLiteral("no_proxy"));
        // This process computes the same guard key as its children, so it
        // can clear what a killed copy leaves behind.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
        qputenv("TMPDIR", QFile::encodeName(home));
    }

    ~ProgramHome()
    {
        // Killed copies leave their shared memory in the kernel; attaching
        // and detaching removes it.
        QSharedMemory leftover;
        leftover.setNativeKey(SingleInstance::key());
        if (leftover.attach())
            leftover.detach();
    }

    ProgramHome(const ProgramHome &) = delete;
    ProgramHome &operator=(const ProgramHome &) = delete;

    static QString binary() { return qEnvironmentVariable("VELOTUNE_BIN_DIR") + QStringLiteral("/velotune"); }

    bool isValid() const { return m_dir.isValid(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QProcessEnvironment &environment() { return m_env; }

    // One run of the program (or a copy of it) in its own working folder.
    std::unique_ptr<QProcess> start(const QString &folder, const QString &program = QString()) const
    {
        const QString path = filePath(folder);
        QDir().mkpath(path);
        auto process = std::make_unique<QProcess>();
        process->setProgram(program.isEmpty() ? binary() : program);
        process->setWorkingDirectory(path);
        process->setProcessEnvironment(m_env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        return process;
    }

    // The program's log in a working folder ("" while there is none).
    QString log(const QString &folder) const
    {
        QFile file(filePath(folder) + QStringLiteral("/main.dat"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static bool finishedWithZero(QProcess &process, int msec)
    {
        return process.waitForFinished(msec) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};
