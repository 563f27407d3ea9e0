/*
 * Starts the sandbox service as a separate child process and learns its port from the first line
 * the child prints. It stops the child with SIGTERM and falls back to a kill, and the destructor
 * stops it with a 2000 ms limit. port(), baseUrl() and proxyEnvironment() only mean something
 * after a successful start(), since m_port is 0 before and after a failed one.
 */
#include "tests/support/SandboxProcess.h"

#include "tests/support/SandboxFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <signal.h>

SandboxProcess::SandboxProcess() = default;

SandboxProcess::~SandboxProcess()
{
    stop(2000);
}

QString SandboxProcess::executablePath()
{
    // VELOTUNE_BIN_DIR, when set, wins over the path fixed at build time.
    const QByteArray bin = qgetenv("VELOTUNE_BIN_DIR");
    if (!bin.isEmpty())
        return QString::fromLocal8Bit(bin) + QStringLiteral("/velotune-sandbox");
    return QStringLiteral(VELOTUNE_SANDBOX_EXECUTABLE);
}

bool SandboxProcess::start(const QStringList& extraArguments, int timeoutMs)
{
    // A running or starting child is left alone and keeps its port.
    if (m_process.state() != QProcess::NotRunning)
        return true;
    m_port = 0;
    QStringList args { QStringLiteral("--data"), SandboxFixture::cacheDir(), QStringLiteral("--no-pregenerate") };
    args += extraArguments;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(executablePath(), args);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    QElapsedTimer timer;
    timer.start();
    // Waits for one whole line, spending only what is left of timeoutMs on each round, and gives
    // up early when the child exits.
    while (!m_process.canReadLine()) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(left))
            break;
    }
    if (!m_process.canReadLine()) {
        stop(1000);
        return false;
    }
    const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    const QUrl url(line.mid(prefix.size()));
    if (!line.startsWith(prefix) || url.port() <= 0) {
        stop(1000);
        return false;
    }
    m_port = static_cast<quint16>(url.port());
    return true;
}

bool SandboxProcess::stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (m_process.waitForFinished(timeoutMs))
        return true;
    m_process.kill();
    m_process.waitForFinished(2000);
    return false;
}

QUrl SandboxProcess::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QProcessEnvironment SandboxProcess::proxyEnvironment(const QProcessEnvironment& base) const
{
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("http_proxy"), proxyUrl());
    env.insert(QStringLiteral("HTTP_PROXY"), proxyUrl());
    env.insert(QStringLiteral("https_proxy"), proxyUrl());
    env.insert(QStringLiteral("HTTPS_PROXY"), proxyUrl());
    // Both lower- and upper-case spellings are set because programs differ in which one they read.
    // Loopback addresses stay direct, so the sandbox itself is reached without the proxy.
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1,localhost"));
    env.insert(QStringLiteral("NO_PROXY"), QStringLiteral("127.0.0.1,localhost"));
    return env;
}
