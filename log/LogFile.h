#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

// One log file. Every line is flushed at once so the log is complete up to
// the last line when the process dies.
class LogFile
{
public:
    LogFile(const QString &fileName, bool debuggerOutput, bool timeStamp, bool threadId);
    ~LogFile();

    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    void write(const QString &line);
    // Empties the file and writes a new start message.
    void restart();

    QString fileName() const { return m_fileName; }
    QString timeFormat() const { return m_timeFormat; }
    bool hasTimeStamp() const { return m_timeStamp; }
    bool hasThreadId() const { return m_threadId; }

private:
    void open();

    const QString m_timeFormat = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz ");
    // Lines go to the file as UTF-8 bytes without a QTextStream: a stream's
    // codec lives in Qt's codec registry, which may already be gone when the
    // end message is written at process exit.
    QFile m_file;
    bool m_debuggerOutput;
    QMutex m_lock;
    bool m_timeStamp;
    bool m_threadId;
    QString m_fileName;
};
