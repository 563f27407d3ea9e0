/*
 * Holds what the responders share: options completed with defaults, plus settings and GET counters
 * under one mutex. requestStop() raises the stop flag and wakes every waitUntil(). Between
 * wake-ups waitUntil() checks whether the client has gone, so a delay ends early on stop or
 * hang-up.
 */
#include "sandbox/ServerState.h"

#include "sandbox/SocketWatch.h"

#include "velotune_config.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>

namespace sandbox {

ServerState::ServerState(ServerOptions options)
    : m_options(std::move(options))
{
    if (m_options.cacheDir.empty())
        m_options.cacheDir = defaultCacheDir();
    if (m_options.vendorHost.empty())
        m_options.vendorHost = VELOTUNE_VENDOR_HOST;
    if (m_options.videoHost.empty())
        m_options.videoHost = VELOTUNE_VIDEO_HOST;
    // Built last, once cacheDir has its default, and given a reference to m_stop so its generation
    // can notice a stop.
    m_media = std::make_unique<MediaCache>(m_options.cacheDir, m_options.ffmpeg, m_stop);
}

std::string ServerState::defaultCacheDir()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/velotune-sandbox";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/velotune-sandbox";
}

std::string ServerState::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

Settings ServerState::settings() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_settings;
}

bool ServerState::applySetting(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_settings.apply(name, value);
}

void ServerState::reset()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_settings = Settings();
        m_getCounts.clear();
    }
    m_log.clear();
}

void ServerState::requestStop()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Set under m_mutex so that a waiter between its m_stop check and wait_for cannot miss the
        // notify below.
        m_stop = true;
    }
    m_stopCv.notify_all();
    m_media->abort();
}

bool ServerState::wait(const httplib::Request& req, long ms)
{
    return waitUntil(req, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

bool ServerState::waitUntil(const httplib::Request& req, std::chrono::steady_clock::time_point deadline)
{
    using clock = std::chrono::steady_clock;
    // Looked up before locking. A negative fd skips the hang-up check, and the wait then ends only
    // at the deadline or on stop.
    const int fd = SocketWatch::find(m_port, req.remote_port);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        const auto now = clock::now();
        if (now >= deadline)
            return true;
        // A slice lasts at most 50 ms, so a hang-up is noticed soon: a 120 ms wait sleeps 50, 50
        // and 20 ms.
        const auto slice = std::min<clock::duration>(deadline - now, std::chrono::milliseconds(50));
        m_stopCv.wait_for(lock, slice);
        if (fd >= 0 && !m_stop) {
            // The mutex is released for the socket check so that settings and counters stay
            // reachable meanwhile.
            lock.unlock();
            const bool gone = SocketWatch::peerClosed(fd);
            lock.lock();
            if (gone)
                return false;
        }
    }
    return false;
}

int ServerState::countGet(const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Returns the count from before this call: the first GET of a key gives 0, the next 1.
    return m_getCounts[key]++;
}

} // namespace sandbox
