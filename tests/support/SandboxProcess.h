#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

// Runs build/bin/velotune-sandbox as a child process (for tests that start
// the program or a tool as a process of its own).
class SandboxProcess {
public:
    SandboxProcess();
    ~SandboxProcess();

    // Starts it with the shared media cache and waits (up to timeoutMs) for
    // its "listening on" line.
    bool start(const QStringList& extraArguments = QStringList(), int timeoutMs = 10000);
    // SIGTERM, then waits up to timeoutMs; kills it after that. True when it
    // ended by itself within the limit.
    bool stop(int timeoutMs = 5000);

    quint16 port() const { return m_port; }
    QUrl baseUrl() const;
    QString proxyUrl() const { return baseUrl().toString(); }
    // The environment with http_proxy/HTTP_PROXY set to the sandbox and
    // no_proxy left to loopback.
    QProcessEnvironment proxyEnvironment(
        const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) const;
    QProcess& process() { return m_process; }

    static QString executablePath();

private:
    QProcess m_process;
    quint16 m_port = 0;
};
