#pragma once

#include <QElapsedTimer>
#include <QString>

// Writes "-->" and the method name on entry and "<--", the name and the
// elapsed milliseconds on exit, when the named logger exists.
class LogScope
{
public:
    LogScope(const QString &methodName, const QString &loggerName);
    ~LogScope();

    LogScope(const LogScope &) = delete;
    LogScope &operator=(const LogScope &) = delete;

private:
    QString m_methodName;
    QString m_loggerName;
    QElapsedTimer m_timer;
};
