#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class LogFile;

// The process-wide registry of named loggers. Registrations happen at
// start-up only, before other threads log, so lookups are not locked.
class LoggerEngine : public QObject
{
    Q_OBJECT
public:
    static LoggerEngine *instance();

    // Creates and registers a logger, or restarts (empties) an existing one;
    // a restart keeps the first file name and options.
    void addLogger(const QString &name, const QString &fileName,
                   bool debuggerOutput, bool timeStamp, bool threadId);
    LogFile *logger(const QString &name) const;

    ~LoggerEngine() override;

private:
    LoggerEngine() = default;
    QMap<QString, LogFile *> m_loggers;
};
