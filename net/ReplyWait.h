#pragma once

#include <QMutex>

#include <atomic>
#include <functional>

class QEventLoop;
class QNetworkReply;

// The wait of a worker thread that runs its own network requests one after
// another: a local event loop in the thread that owns the reply, until the
// reply finishes, its time limit passes or another thread cancels. A reply
// that did not finish is aborted, which ends its transfer too (deleting it
// alone would not).
//
// cancel() also ends every later wait at once, until reset(): a stop that
// comes between two requests is not lost.
class ReplyWait
{
public:
    enum Outcome { Finished, TimedOut, Cancelled };
    enum LimitKind {
        Overall, // from the start of the wait
        Idle     // from the last headers or data received
    };

    Outcome wait(QNetworkReply *reply, int limitMs, LimitKind kind = Overall);
    // Runs loop until over() holds or cancel() is called; for waits on
    // something other than one reply, whose signals quit the loop. True
    // when over() holds.
    bool exec(QEventLoop *loop, const std::function<bool()> &over);

    // Thread-safe.
    void cancel();
    void reset();
    bool isCancelled() const { return m_cancelled; }

private:
    QMutex m_lock;
    QEventLoop *m_loop = nullptr; // guarded by m_lock
    std::atomic<bool> m_cancelled{false};
};
