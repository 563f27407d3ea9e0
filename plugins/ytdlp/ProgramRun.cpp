/*
 * Starts an external program with posix_spawnp and passes its two output streams, line by line, to
 * handlers. A single poll() loop watches those streams, a wake pipe and the process's end, up to a
 * deadline. LineReader owns the read end of each stream, splits the bytes into lines and counts
 * over-long lines in the run's dropped-line counter. stop() sets an atomic flag and writes a byte
 * to the wake pipe, which ends the poll at once; reset() clears both before the next run. Every
 * path out of the loop kills the whole process group and then reaps the leader.
 */
#include "plugins/ytdlp/ProgramRun.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {
// Collects the bytes of one stream and hands out complete lines.
class LineReader
{
public:
    // The handler is held by reference, so it must outlive the reader; in run() both handlers are
    // parameters that outlive the local readers.
    LineReader(int fd, const ProgramRun::LineHandler &handler, int *dropped)
        : m_fd(fd)
        , m_handler(handler)
        , m_dropped(dropped)
    {
    }
    ~LineReader() { close(); }

    int fd() const { return m_fd; }
    bool open() const { return m_fd >= 0; }

    // Reads what is there; closes at the end of the stream.
    void readAvailable()
    {
        char chunk[65536];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            // At end of stream an unterminated last line is still delivered, without the
            // carriage-return trim, unless it was being skipped as over-long.
            if (!m_buffer.isEmpty() && !m_skipping)
                m_handler(m_buffer);
            m_buffer.clear();
            close();
            return;
        }
        const char *begin = chunk;
        const char *end = chunk + n;
        // Example: a chunk "ab\ncd" hands over "ab" and keeps "cd"; a following chunk "e\n"
        // completes it and hands over "cde".
        while (begin < end) {
            const char *newline = static_cast<const char *>(memchr(begin, '\n', size_t(end - begin)));
            const char *stop = newline ? newline : end;
            if (!m_skipping)
                m_buffer.append(begin, int(stop - begin));
            // Once over the limit, the partial line is discarded and the rest of that line is
            // ignored until its newline, which clears the skip; each over-long line is counted
            // once.
            if (m_buffer.size() > ProgramRun::MaxLineBytes) {
                m_buffer.clear();
                m_skipping = true;
                ++*m_dropped;
            }
            if (newline) {
                if (!m_skipping) {
                    // A line ended by CRLF loses the CR, so handlers see the same text either way.
                    if (m_buffer.endsWith('\r'))
                        m_buffer.chop(1);
                    m_handler(m_buffer);
                }
                m_buffer.clear();
                m_skipping = false;
            }
            begin = stop + (newline ? 1 : 0);
        }
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    const ProgramRun::LineHandler &m_handler;
    int *m_dropped;
    QByteArray m_buffer;
    bool m_skipping = false;
};

// A descriptor that becomes readable when the process ends, so one poll()
// watches the output, the stop request and the end together; -1 where the
// kernel has none.
int openProcessHandle(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid)
    return -1;
#endif
}

void drainWakePipe(int fd)
{
    char bytes[64];
    // The pipe is non-blocking, so this stops at EAGAIN once the pipe is empty instead of waiting.
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}
} // namespace

ProgramRun::ProgramRun()
{
    // The read end is non-blocking so that reset() can drain it. If the pipe cannot be made, a
    // stop is seen only through the flag, when the loop next wakes for another reason.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

ProgramRun::~ProgramRun()
{
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void ProgramRun::stop()
{
    m_stopRequested = true;
    // When the pipe is full, the write fails without blocking; the pipe is then readable anyway,
    // which is all run() needs.
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
    }
}

void ProgramRun::reset()
{
    m_stopRequested = false;
    // Without the drain, a byte left by an earlier stop would end the next run at its first poll.
    if (m_wake[0] >= 0)
        drainWakePipe(m_wake[0]);
}

ProgramRun::Result ProgramRun::run(const QString &program, const QStringList &arguments, int limitMs,
                                   const LineHandler &onOutput, const LineHandler &onError)
{
    Result result;
    // The counter is per run, so droppedLines() reports only the last run.
    m_droppedLines = 0;
    // A stop that came before the run returns Stopped without starting the program.
    if (m_stopRequested) {
        result.outcome = Stopped;
        return result;
    }

    int out[2];
    int err[2];
    // Close-on-exec keeps other spawned programs from inheriting these pipes; in the child, dup2
    // clears the flag only on descriptors 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        result.startError = errno;
        return result;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        result.startError = errno;
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }

    // argv points into these byte arrays, so they must stay alive until posix_spawnp has run.
    std::vector<QByteArray> argvBytes;
    argvBytes.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        argvBytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &bytes : argvBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that reads input sees end of file instead of
    // waiting on the host's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    // Its own process group, so one signal reaches everything it starts;
    // the host's signal mask and ignored signals are not passed on.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child's own pid its group id, which is what kill(-pid) targets below.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    pid_t pid = -1;
    const int spawnError = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (spawnError != 0) {
        ::close(out[0]);
        ::close(err[0]);
        // posix_spawnp returns its error number instead of setting errno, so that value is what
        // startError holds.
        result.startError = spawnError;
        return result;
    }

    LineReader output(out[0], onOutput, &m_droppedLines);
    LineReader errors(err[0], onError, &m_droppedLines);
    const int processHandle = openProcessHandle(pid);
    bool leaderEnded = false;
    // With a negative limit, remainingTime() returns -1, which poll() below takes as no timeout.
    const QDeadlineTimer deadline = limitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limitMs);
    result.outcome = Exited;

    // Until both streams have ended; when the program itself has ended, the
    // rest of its group goes too, so a left-behind child cannot hold the
    // streams open.
    while (output.open() || errors.open()) {
        if (m_stopRequested) {
            result.outcome = Stopped;
            break;
        }
        pollfd fds[4];
        int count = 0;
        int outIndex = -1;
        int errIndex = -1;
        int wakeIndex = -1;
        int endIndex = -1;
        if (output.open()) {
            outIndex = count;
            fds[count++] = {output.fd(), POLLIN, 0};
        }
        if (errors.open()) {
            errIndex = count;
            fds[count++] = {errors.fd(), POLLIN, 0};
        }
        if (m_wake[0] >= 0) {
            wakeIndex = count;
            fds[count++] = {m_wake[0], POLLIN, 0};
        }
        // Once the leader's end has been seen, the handle stays readable, so it is left out of
        // later polls; otherwise poll() would return at once over and over.
        if (processHandle >= 0 && !leaderEnded) {
            endIndex = count;
            fds[count++] = {processHandle, POLLIN, 0};
        }
        const qint64 remaining = deadline.remainingTime();
        // The wait is capped at 2^30 ms to fit poll()'s int. When the cap, not the deadline, runs
        // out, ready is 0 but the deadline has not expired, and the loop simply polls again.
        const int ready = ::poll(fds, nfds_t(count), remaining < 0 ? -1 : int(qMin<qint64>(remaining, 1 << 30)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && deadline.hasExpired()) {
            result.outcome = TimedOut;
            break;
        }
        // The stop is checked before the streams, so output still waiting is not read once stop()
        // has been called.
        if (wakeIndex >= 0 && fds[wakeIndex].revents) {
            result.outcome = Stopped;
            break;
        }
        // Any event, including POLLHUP, leads to a read; a read of 0 bytes marks end of stream and
        // closes that reader, which ends the loop once both are closed.
        if (outIndex >= 0 && fds[outIndex].revents)
            output.readAvailable();
        if (errIndex >= 0 && fds[errIndex].revents)
            errors.readAvailable();
        if (endIndex >= 0 && fds[endIndex].revents) {
            // Killing the group ends children that inherited the streams, so both streams reach
            // their end and the loop finishes.
            leaderEnded = true;
            ::kill(-pid, SIGKILL);
        }
    }

    // The leader is not reaped yet, so the group id cannot have been given
    // to anyone else: this reaches only what the run started.
    ::kill(-pid, SIGKILL);
    output.close();
    errors.close();
    if (processHandle >= 0)
        ::close(processHandle);
    int status = 0;
    // The retry on EINTR makes sure the leader is reaped; reaping only after the final kill is
    // what keeps the group id reserved until then.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (result.outcome == Exited)
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
