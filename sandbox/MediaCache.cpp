/*
 * Makes each track's media file on demand by running ffmpeg into a cache directory named after
 * Catalogue::version. ensure checks for the file, takes a mutex for the media key, checks again
 * and calls generate. generate writes to a temporary name and renames it into place, so readers
 * only ever see a finished file. m_children, guarded by m_mutex, records the running ffmpeg
 * processes so that abort and the shared stop flag can kill them. pregenerate warms the cache with
 * the small files.
 */
#include "sandbox/MediaCache.h"

#include "sandbox/Catalogue.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sandbox {

namespace {

bool fileExists(const std::string& path)
{
    struct stat st {};
    // A zero-length file counts as missing, so it is generated again.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Calls mkdir on each prefix that ends in '/' and then on the whole path. For example, "a/b/c"
// gives "a/", "a/b/" and "a/b/c". EEXIST counts as success.
bool makeDirs(const std::string& path)
{
    std::string cur;
    for (size_t i = 0; i < path.size(); ++i) {
        cur += path[i];
        if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
            if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

std::uint64_t hashOf(const std::string& s)
{
    std::uint64_t h = 1469598103934665603ull;
    // XORs each byte into the 64-bit state and then multiplies, letting unsigned overflow wrap.
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// A short stepping melody, different for every media key: a four-second
// phrase looped to the full length (evaluating the expression for every
// sample of a long piece would be slow). Commas are escaped for the filter
// graph.
std::string melody(const std::string& key, int seconds)
{
    const std::uint64_t h = hashOf(key);
    // base is 196 to 335, the notes per second 2 to 4, and the semitone step 5 or 7, each from
    // different bits of the hash. The loop size of 88200 samples is exactly the four seconds at
    // 22050 Hz.
    const int base = 196 + static_cast<int>(h % 140);
    const int notesPerSecond = 2 + static_cast<int>((h >> 8) % 3);
    const int step = ((h >> 16) % 2) ? 5 : 7;
    char buf[320];
    std::snprintf(buf, sizeof buf,
        "aevalsrc=exprs=0.3*(1-0.7*mod(t*%d\\,1))*sin(2*PI*t*%d*pow(2\\,mod(floor(t*%d)*%d\\,12)/12)):s=22050:d=4,"
        "aloop=loop=-1:size=88200,atrim=duration=%d",
        notesPerSecond, base, notesPerSecond, step, seconds);
    return buf;
}

} // namespace

// Putting the version in the directory name keeps files made for other media parameters out of
// use.
MediaCache::MediaCache(std::string root, std::string ffmpeg, const std::atomic<bool>& stopFlag)
    : m_dir(std::move(root) + "/" + Catalogue::version())
    , m_ffmpeg(std::move(ffmpeg))
    , m_stop(stopFlag)
{
}

MediaCache::~MediaCache()
{
    abort();
}

std::string MediaCache::pathFor(const Track& track) const
{
    // Tracks that share a media key share this path and therefore one generated file.
    return m_dir + "/" + track.mediaKey + (track.media == MediaKind::Large ? ".wav" : ".webm");
}

std::string MediaCache::contentType(const Track& track)
{
    return track.media == MediaKind::Large ? "audio/wav" : "video/webm";
}

// Mutexes are created on first use and never removed. The shared_ptr keeps a mutex alive while
// ensure holds it.
std::shared_ptr<std::mutex> MediaCache::lockFor(const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto& lock = m_locks[key];
    if (!lock)
        lock = std::make_shared<std::mutex>();
    return lock;
}

std::string MediaCache::ensure(const Track& track, std::string* error)
{
    const std::string path = pathFor(track);
    // The first check runs without a lock so that cached files return at once. The check after
    // locking catches a file that another thread has just finished.
    if (fileExists(path))
        return path;
    auto lock = lockFor(track.mediaKey);
    std::lock_guard<std::mutex> guard(*lock);
    if (fileExists(path))
        return path;
    if (!makeDirs(m_dir)) {
        *error = "cannot create " + m_dir;
        return {};
    }
    if (!generate(track, path, error))
        return {};
    return path;
}

void MediaCache::pregenerate()
{
    std::set<std::string> done;
    for (const Track& t : Catalogue::instance().tracks()) {
        if (m_stop)
            return;
        // Benchmark media are large or long; they are made when first asked for.
        if (t.media == MediaKind::Large || t.album == "Bench" || !done.insert(t.mediaKey).second)
            continue;
        std::string error;
        // Failures are reported on stderr, unless they were caused by stopping.
        if (ensure(t, &error).empty() && !m_stop)
            std::fprintf(stderr, "velotune-sandbox: media %s: %s\n", t.mediaKey.c_str(), error.c_str());
    }
}

// Sends SIGKILL without waiting. The poll loop in generate reaps each child and removes it from
// m_children.
void MediaCache::abort()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (int pid : m_children)
        ::kill(pid, SIGKILL);
}

bool MediaCache::generate(const Track& track, const std::string& target, std::string* error)
{
    // The temporary name includes the process id and a thread hash, so separate processes writing
    // the same media do not share a file.
    const std::string tmp = target + ".tmp" + std::to_string(::getpid()) + "-"
        + std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()) % 100000);
    const std::string secs = std::to_string(track.seconds);
    std::vector<std::string> args { m_ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y" };
    switch (track.media) {
    case MediaKind::Audio:
        args.insert(args.end(),
            { "-f", "lavfi", "-i", melody(track.mediaKey, track.seconds), "-ac", "1", "-c:a", "libvorbis", "-q:a",
                "1", "-f", "webm", tmp });
        break;
    case MediaKind::Video:
        args.insert(args.end(),
            { "-f", "lavfi", "-i", "testsrc=size=160x120:rate=2:duration=" + secs, "-f", "lavfi", "-i",
                melody(track.mediaKey, track.seconds), "-ac", "1", "-c:v", "libvpx", "-deadline", "realtime",
                "-cpu-used", "16", "-b:v", "100k", "-g", "10", "-c:a", "libvorbis", "-q:a", "1", "-shortest", "-f",
                "webm", tmp });
        break;
    case MediaKind::Large:
        args.insert(args.end(),
            { "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=" + secs, "-ac", "2", "-c:a",
                "pcm_s16le", "-f", "wav", tmp });
        break;
    }

    // argv points into the strings held by args, which must stay alive until posix_spawnp has run.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads nothing and its stdout is discarded. Its stderr goes to the log file that a
    // failure message names.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string logPath = target + ".log";
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    pid_t pid = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The stop check, the spawn and the record in m_children all happen under the lock that
        // abort takes, so abort cannot miss a child once it has been started.
        if (m_stop) {
            posix_spawn_file_actions_destroy(&actions);
            *error = "stopped";
            return false;
        }
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            *error = std::string("cannot start ffmpeg: ") + std::strerror(rc);
            return false;
        }
        m_children.insert(pid);
    }

    int status = 0;
    bool killed = false;
    // Polls with WNOHANG every 10 ms, so the stop flag is seen while ffmpeg runs. EINTR retries,
    // and any other error ends the wait.
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            break;
        if (m_stop && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_children.erase(pid);
    }
    // On failure the temporary file is removed but the log is kept; the error names the log unless
    // the cache is stopping.
    if (killed || m_stop || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::unlink(tmp.c_str());
        *error = m_stop ? "stopped" : "ffmpeg failed, see " + logPath;
        return false;
    }
    ::unlink(logPath.c_str());
    // rename replaces the target in one step on the same file system, so fileExists never sees a
    // partly written file.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        *error = "cannot rename " + tmp;
        return false;
    }
    return true;
}

} // namespace sandbox
