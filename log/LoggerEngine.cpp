#include "log/LoggerEngine.h"

#include "log/LogFile.h"

#include <QDateTime>

LoggerEngine *LoggerEngine::instance()
{
    // A function-local static is destroyed at process exit, which writes the
    // end message of every log. Qt builds its time-zone data lazily in statics
    // of its own; touching it first makes those outlive the engine, so the
    // end message still gets its time stamp.
    static const bool timeReady = !QDateTime::currentDateTime().toString(Qt::ISODateWithMs).isEmpty();
    Q_UNUSED(timeReady)
    static LoggerEngine engine;
    return &engine;
}

void LoggerEngine::addLogger(const QString &name, const QString &fileName,
                             bool debuggerOutput, bool timeStamp, bool threadId)
{
    auto it = m_loggers.find(name);
    if (it != m_loggers.end()) {
        it.value()->restart();
        return;
    }
    m_loggers.insert(name, new LogFile(fileName, debuggerOutput, timeStamp, threadId));
}

LogFile *LoggerEngine::logger(const QString &name) const
{
    return m_loggers.value(name, nullptr);
}

LoggerEngine::~LoggerEngine()
{
    qDeleteAll(m_loggers);
    m_loggers.clear();
}
