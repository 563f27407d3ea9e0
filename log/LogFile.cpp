#include "log/LogFile.h"

#include "log/LogLine.h"

#include <QMutexLocker>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

LogFile::LogFile(const QString &fileName, bool debuggerOutput, bool timeStamp, bool threadId)
    : m_debuggerOutput(debuggerOutput)
    , m_timeStamp(timeStamp)
    , m_threadId(threadId)
    , m_fileName(fileName)
{
    m_file.setFileName(m_fileName);
    open();
}

LogFile::~LogFile()
{
    LogLine(this) << " << End Logging >>";
    QMutexLocker locker(&m_lock);
    m_file.close();
}

void LogFile::open()
{
    {
        QMutexLocker locker(&m_lock);
        // An open failure is deliberately silent: later writes are lost and the
        // rest of the program carries on.
        m_file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate);
    }
    LogLine(this) << " << Start Logging >>";
}

void LogFile::restart()
{
    {
        QMutexLocker locker(&m_lock);
        m_file.close();
    }
    open();
}

void LogFile::write(const QString &line)
{
    QMutexLocker locker(&m_lock);
    if (!m_file.isOpen())
        return;
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    m_file.write(bytes);
    m_file.flush();
#ifdef Q_OS_WIN
    if (m_debuggerOutput) {
        OutputDebugStringW(reinterpret_cast<const wchar_t *>(line.utf16()));
        OutputDebugStringW(L"\n");
    }
#endif
    // Elsewhere the debugger output channel is a no-op.
}
