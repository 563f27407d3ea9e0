#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// One run of an external program, without a shell, in a process group of its
// own: whatever the program starts goes with it when the run ends. Standard
// output and standard error are handed over line by line as they arrive.
//
// run() blocks the calling thread; stop() may be called from any thread and
// ends the run at once. A stop that comes before run() makes it return at
// once; reset() clears it for the next run.
class ProgramRun
{
public:
    enum Outcome {
        Exited,     // the program ended on its own; exitCode is valid
        NotStarted, // startError holds the errno of the failed start
        Stopped,    // stop() ended it
        TimedOut,   // the time limit ran out
    };
    struct Result
    {
        Outcome outcome = NotStarted;
        int exitCode = -1; // -1 when it died of a signal
        int startError = 0;
    };
    using LineHandler = std::function<void(const QByteArray &line)>;

    // Longer lines are dropped (and counted) rather than held.
    static constexpr qsizetype MaxLineBytes = 32 * 1024 * 1024;

    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // A program name without "/" is looked up on PATH. limitMs < 0: no limit.
    // Lines are passed without their line end.
    Result run(const QString &program, const QStringList &arguments, int limitMs, const LineHandler &onOutput,
               const LineHandler &onError);

    void stop();
    void reset();
    bool stopRequested() const { return m_stopRequested; }

    // Lines of the last run that were over MaxLineBytes.
    int droppedLines() const { return m_droppedLines; }

private:
    std::atomic_bool m_stopRequested{false};
    int m_wake[2] = {-1, -1}; // written by stop() to end the wait in run()
    int m_droppedLines = 0;
};
