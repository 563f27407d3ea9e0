#pragma once

#include <QDebug>
#include <QString>

class LogFile;

// One message. Items are streamed in with QDebug's rules (each followed by a
// space, strings quoted); the line is written when the LogLine is destroyed.
class LogLine
{
public:
    explicit LogLine(LogFile *target);
    ~LogLine();

    LogLine(const LogLine &) = delete;
    LogLine &operator=(const LogLine &) = delete;

    template <typename T>
    LogLine &operator<<(const T &value)
    {
        m_debug << value;
        return *this;
    }

private:
    LogFile *m_target;
    QString m_buffer;
    QDebug m_debug;
};
