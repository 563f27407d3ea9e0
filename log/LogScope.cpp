/*
 * Brackets a scope with timed entry and exit lines in a named logger, whenever that logger is
 * registered.
 */
#include "log/LogScope.h"

#include "log/LogFile.h"
#include "log/LogLine.h"
#include "log/LoggerEngine.h"

LogScope::LogScope(const QString &methodName, const QString &loggerName)
    : m_methodName(methodName)
    , m_loggerName(loggerName)
{
    if (LogFile *file = LoggerEngine::instance()->logger(m_loggerName)) {
        m_timer.start();
        LogLine(file) << "-->" << m_methodName;
    }
}

LogScope::~LogScope()
{
    // The logger is looked up again, so one added after entry still gets the exit line, showing 0
    // msec because the timer never started.
    if (LogFile *file = LoggerEngine::instance()->logger(m_loggerName))
        LogLine(file) << "<--" << m_methodName << " Work Time msec:" << int(m_timer.isValid() ? m_timer.elapsed() : 0);
}
