#include "log/LogLine.h"

#include "log/LogFile.h"

#include <QDateTime>
#include <QThread>

LogLine::LogLine(LogFile *target)
    : m_target(target)
    , m_debug(&m_buffer)
{
}

LogLine::~LogLine()
{
    if (!m_target)
        return;
    // The time is taken when the line ends, not when it was started.
    QString prefix;
    if (m_target->hasTimeStamp())
        prefix += QDateTime::currentDateTime().toString(m_target->timeFormat());
    if (m_target->hasThreadId())
        prefix += QStringLiteral(" [%1]  ").arg(quintptr(QThread::currentThreadId()));
    // QDebug on a QString appends each item (and its trailing space) as it
    // is streamed, so the buffer is complete here.
    m_target->write(prefix + m_buffer);
}
