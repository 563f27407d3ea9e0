#pragma once

#include <QProcess>

#include <sys/types.h>

// The converter's process, which ends with the program: killed or crashed,
// the program could otherwise leave a converter writing the very file the
// next run downloads and converts again.
class ConverterProcess : public QProcess
{
    Q_OBJECT
public:
    explicit ConverterProcess(QObject *parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    pid_t m_parent;
};
