/*
 * Runs yt-dlp for searches and for link resolutions. A search runs to its end inside StartSearch,
 * on the object's thread, through the shared m_run. It turns each output line into a record
 * signal, then reports failure, completion and, once per process, an outdated version. A busy flag
 * with a wait condition lets StopSearch(true), called from another thread, wait for the search to
 * end. Each resolveLink call instead starts a std::thread with its own ProgramRun, kept in a
 * Resolution in a locked list until a later call or the destructor joins it.
 */
#include "plugins/ytdlp/YtDlpSearch.h"

#include "log/Log.h"
#include "plugins/ytdlp/FlatListing.h"
#include "plugins/ytdlp/YtDlpSettings.h"

#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {
constexpr int VersionLimitMs = 15000;

// The first line a failed run wrote that says what went wrong: yt-dlp starts
// those with "ERROR:" (a usage error ends with "error:"); else its first line.
QString firstErrorLine(const QStringList &lines)
{
    // A line with "ERROR:" at its start, or "error:" anywhere, wins over earlier warnings:
    // ["WARNING: slow", "ERROR: gone"] gives the second. Without one, the first non-blank line is
    // used; with no lines, an empty text, which callers replace with the exit code.
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("ERROR:")) || line.contains(QLatin1String("error:")))
            return line;
    }
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            return line;
    }
    return QString();
}

QString notStartedReason(int error)
{
    // ENOENT from the start means the program file was not found, and that is reported as not
    // installed.
    if (error == ENOENT)
        return QStringLiteral("yt-dlp is not installed");
    return QStringLiteral("yt-dlp could not be started: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
}
} // namespace

// Each resolution has its own ProgramRun, so stopping the search never stops a resolution, nor the
// reverse. done is set by the thread after resolve() returns, telling reapResolutions() that a
// join will not wait.
struct YtDlpSearch::Resolution
{
    ProgramRun run;
    std::thread thread;
    std::atomic_bool done{false};
};

YtDlpSearch::YtDlpSearch()
{
    VT_SCOPE("YtDlpSearch::YtDlpSearch");
}

YtDlpSearch::~YtDlpSearch()
{
    VT_SCOPE("YtDlpSearch::~YtDlpSearch");
    // No resolution outlives the object whose signals it would emit.
    reapResolutions(true);
}

QStringList YtDlpSearch::resolveArguments(const QStringList &extraArguments, const QString &page, int maxHeight)
{
    // Example: maxHeight 720 gives "best[height<=720]/best", falling back to the plain best when
    // nothing is at or under 720; 0 or less gives "bestaudio/best".
    const QString selector = maxHeight > 0 ? QStringLiteral("best[height<=%1]/best").arg(maxHeight)
                                           : QStringLiteral("bestaudio/best");
    // The page follows "--", so a page text starting with "-" is never read as an option; extra
    // arguments from the settings sit before it.
    return QStringList{QStringLiteral("--dump-json"), QStringLiteral("--no-playlist"), QStringLiteral("-f"), selector}
        + extraArguments + QStringList{QStringLiteral("--"), page};
}

void YtDlpSearch::resolveLink(const QString &videoId, const QString &page, int maxHeight)
{
    VT_SCOPE("YtDlpSearch::resolveLink");
    // Finished threads are joined first, so the list holds only running or not-yet-reaped
    // resolutions.
    reapResolutions(false);
    QMutexLocker locker(&m_resolutionLock);
    m_resolutions.push_back(std::make_unique<Resolution>());
    Resolution *resolution = m_resolutions.back().get();
    // The lambda copies the strings, since the caller's may be gone by the time the thread runs.
    // The Resolution pointer stays valid because its owner leaves the list only through
    // reapResolutions(), which joins first.
    resolution->thread = std::thread([this, resolution, videoId, page, maxHeight] {
        resolve(resolution, videoId, page, maxHeight);
        resolution->done = true;
    });
}

void YtDlpSearch::reapResolutions(bool all)
{
    std::list<std::unique_ptr<Resolution>> ended;
    {
        QMutexLocker locker(&m_resolutionLock);
        for (auto it = m_resolutions.begin(); it != m_resolutions.end();) {
            if (all || (*it)->done) {
                // With all set, every resolution is stopped, whether running or not, so the joins
                // below end quickly.
                if (all)
                    (*it)->run.stop();
                ended.push_back(std::move(*it));
                it = m_resolutions.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joins happen after the lock is released, so other threads can call resolveLink while a join
    // waits.
    for (auto &resolution : ended) {
        if (resolution->thread.joinable())
            resolution->thread.join();
    }
}

void YtDlpSearch::resolve(Resolution *resolution, const QString &videoId, const QString &page, int maxHeight)
{
    VT_SCOPE("YtDlpSearch::resolve");
    const YtDlpSettings settings = YtDlpSettings::load();
    const QStringList arguments = resolveArguments(settings.extraArguments, page, maxHeight);
    VT_LOG << "Run" << settings.program << arguments.join(QLatin1Char(' '));

    FlatListing::Resolved resolved;
    bool found = false;
    QStringList errorLines;
    // The handlers run on this resolution thread; the first line that parseResolved accepts wins,
    // and later lines are ignored.
    const ProgramRun::Result result = resolution->run.run(
        settings.program, arguments, settings.resolveLimitMs,
        [&](const QByteArray &line) {
            if (!found)
                found = FlatListing::parseResolved(line, &resolved);
        },
        [&](const QByteArray &line) {
            const QString text = QString::fromUtf8(line);
            VT_LOG << "stderr:" << text;
            // At most 50 error lines are kept for the reason, while every line is logged.
            if (errorLines.size() < 50)
                errorLines.append(text);
        });

    QString reason;
    switch (result.outcome) {
    case ProgramRun::NotStarted:
        reason = notStartedReason(result.startError);
        break;
    case ProgramRun::TimedOut:
        reason = QStringLiteral("yt-dlp did not finish within %1 s").arg(settings.resolveLimitMs / 1000);
        break;
    case ProgramRun::Stopped:
        reason = QStringLiteral("stopped");
        break;
    case ProgramRun::Exited:
        // A result that was found counts as resolved even when the exit code is nonzero.
        if (found)
            break;
        if (result.exitCode != 0) {
            const QString line = firstErrorLine(errorLines);
            reason = QStringLiteral("yt-dlp failed: %1")
                         .arg(line.isEmpty() ? QStringLiteral("exit code %1").arg(result.exitCode) : line);
        } else {
            reason = QStringLiteral("yt-dlp gave no media address");
        }
        break;
    }
    if (found && result.outcome == ProgramRun::Exited) {
        VT_LOG << "Resolved" << videoId;
        // These signals are emitted from the resolution thread; with Qt's default connection,
        // receivers living in other threads get them queued.
        emit linkResolved(videoId, resolved.link, resolved.title, resolved.duration, resolved.headers);
    } else {
        VT_LOG << "Not resolved" << videoId << ":" << reason;
        emit linkResolveFailed(videoId, reason);
    }
}

// With ResultCount 150, the query "foo" becomes the single argument "ytsearch150:foo".
QStringList YtDlpSearch::searchArguments(const QStringList &extraArguments, const QString &query)
{
    // The phrase is one argument after "--": whatever it holds, it is never
    // read as an option.
    return QStringList{QStringLiteral("--flat-playlist"), QStringLiteral("--dump-json")} + extraArguments
        + QStringList{QStringLiteral("--"), QStringLiteral("ytsearch%1:%2").arg(ResultCount).arg(query)};
}

void YtDlpSearch::addToThread(QThread *thread)
{
    VT_SCOPE("YtDlpSearch::addToThread");
    // Slots called through queued connections, StartSearch among them, then run in that thread.
    moveToThread(thread);
}

void YtDlpSearch::setBusy(bool busy)
{
    QMutexLocker locker(&m_busyLock);
    m_busy = busy;
    // Waking on idle lets StopSearch(true) callers that are blocked on m_idle return.
    if (!busy)
        m_idle.wakeAll();
}

void YtDlpSearch::StopSearch(bool wait)
{
    VT_SCOPE("YtDlpSearch::StopSearch");
    // The stop reaches the running program through ProgramRun from any thread; a stop with no
    // search running is cleared by the next StartSearch's reset().
    m_run.stop();
    // Waiting in the object's own thread could never end: the search that
    // would end is the one being blocked.
    if (wait && QThread::currentThread() != thread()) {
        QMutexLocker locker(&m_busyLock);
        while (m_busy)
            m_idle.wait(&m_busyLock);
    }
    emit _fireSearchStoped();
}

void YtDlpSearch::StartSearch(const QString &query)
{
    VT_SCOPE("YtDlpSearch::StartSearch");
    // Busy is set before the reset, so a StopSearch(true) from here on waits for this search,
    // while a stop that came before the reset is discarded.
    setBusy(true);
    m_run.reset();
    emit _fireStartSearch();

    const YtDlpSettings settings = YtDlpSettings::load();
    const QStringList arguments = searchArguments(settings.extraArguments, query);
    VT_LOG << "Run" << settings.program << arguments.join(QLatin1Char(' '));

    int count = 0;
    QStringList errorLines;
    const ProgramRun::Result result = m_run.run(
        settings.program, arguments, settings.searchLimitMs,
        [&](const QByteArray &line) {
            FlatListing::Entry entry;
            switch (FlatListing::parse(line, &entry)) {
            case FlatListing::Result:
                // Only usable entries are counted and emitted; Skipped lines are dropped silently,
                // and non-JSON lines are logged, cut to 200 bytes.
                ++count;
                emit _fireRecordPageFound(entry.artist, entry.title, entry.duration, entry.page, entry.videoId);
                break;
            case FlatListing::Skipped:
                break;
            case FlatListing::NotJson:
                VT_LOG << "Not a JSON line, skipped:" << QString::fromUtf8(line.left(200));
                break;
            }
        },
        [&](const QByteArray &line) {
            const QString text = QString::fromUtf8(line);
            VT_LOG << "stderr:" << text;
            if (errorLines.size() < 50)
                errorLines.append(text);
        });
    if (m_run.droppedLines() > 0) {
        VT_LOG << "Lines longer than the limit dropped:" << m_run.droppedLines();
    }

    QString reason;
    int code = 0;
    // Stopped leaves code at 0, so a stopped search never reports an error.
    switch (result.outcome) {
    case ProgramRun::NotStarted:
        code = NotInstalled;
        reason = notStartedReason(result.startError);
        break;
    case ProgramRun::TimedOut:
        VT_LOG << "No end within msec:" << settings.searchLimitMs;
        code = TimedOut;
        reason = QStringLiteral("yt-dlp did not finish within %1 s").arg(settings.searchLimitMs / 1000);
        break;
    case ProgramRun::Exited:
        VT_LOG << "Exit code:" << result.exitCode << "records:" << count;
        if (result.exitCode != 0) {
            const QString line = firstErrorLine(errorLines);
            code = Failed;
            reason = QStringLiteral("yt-dlp failed: %1")
                         .arg(line.isEmpty() ? QStringLiteral("exit code %1").arg(result.exitCode) : line);
        }
        break;
    case ProgramRun::Stopped:
        VT_LOG << "Stopped";
        break;
    }
    // Records already read stand; an error only ends a search that found
    // nothing.
    if (code != 0 && count == 0) {
        VT_LOG << "Search failed:" << reason;
        emit _fireSearchFailed(reason);
        emit _fireSearchError(code);
    }
    emit _fireSearchComplete(count);
    // After the completion, so the first search is not held up by it.
    if (result.outcome != ProgramRun::NotStarted && result.outcome != ProgramRun::Stopped)
        checkVersionOnce(settings);
    // Busy is cleared only after the version check, so a StopSearch(true) also waits for that run.
    setBusy(false);
    emit _fireSearchStoped();
}

void YtDlpSearch::checkVersionOnce(const YtDlpSettings &settings)
{
    // The flag is static, so the check is shared by all instances in the process; exchange lets
    // only the first caller through.
    static std::atomic_bool checked{false};
    if (checked.exchange(true))
        return;
    VT_SCOPE("YtDlpSearch::checkVersionOnce");
    QString version;
    const ProgramRun::Result result = m_run.run(
        settings.program, {QStringLiteral("--version")}, VersionLimitMs,
        [&](const QByteArray &line) {
            if (version.isEmpty())
                version = QString::fromUtf8(line).trimmed();
        },
        [](const QByteArray &line) { VT_LOG << "stderr:" << QString::fromUtf8(line); });
    if (result.outcome != ProgramRun::Exited || result.exitCode != 0) {
        // A stop in between leaves the check for a later search.
        checked = result.outcome != ProgramRun::Stopped;
        return;
    }
    const QDate released = FlatListing::versionDate(version);
    VT_LOG << "yt-dlp version:" << version;
    // A version such as "2024.10.22" is older than the default 2025.01.01 and yields the hint; an
    // unreadable version or minimum gives none.
    if (released.isValid() && settings.minimumVersion.isValid() && released < settings.minimumVersion) {
        const QString hint = QStringLiteral("yt-dlp %1 is older than %2 and may no longer work with the video "
                                            "service; install a current one")
                                 .arg(version, settings.minimumVersion.toString(QStringLiteral("yyyy.MM.dd")));
        VT_LOG << hint;
        emit _fireSearchHint(hint);
    }
}
