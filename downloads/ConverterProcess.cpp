#include "downloads/ConverterProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

ConverterProcess::ConverterProcess(QObject *parent)
    : QProcess(parent)
    , m_parent(::getpid())
{
}

// Runs in the child between fork and exec: only async-signal-safe calls.
void ConverterProcess::setupChildProcess()
{
    // Sent when the thread that started the process ends; the jobs start
    // their converters from the thread that runs the program's event loop.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have ended before the line above took effect.
    if (::getppid() != m_parent)
        ::_exit(127);
}
