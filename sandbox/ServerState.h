#pragma once

#include "sandbox/MediaCache.h"
#include "sandbox/RequestLog.h"
#include "sandbox/Settings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
struct Request;
}

namespace sandbox {

struct ServerOptions {
    std::string bindHost = "127.0.0.1";
    int port = 0;          // 0: any free port
    std::string cacheDir;  // media cache root; empty: $XDG_CACHE_HOME/velotune-sandbox
    std::string ffmpeg = "ffmpeg";
    std::string vendorHost; // empty: the build's vendor host
    std::string videoHost;  // empty: the build's video web host
    int threads = 64;
    bool pregenerate = false; // generate all short media in the background at start
};

// What every responder shares: options, settings, the log, the media and
// the stop flag with an interruptible wait.
class ServerState {
public:
    explicit ServerState(ServerOptions options);

    const ServerOptions& options() const { return m_options; }
    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }
    std::string baseUrl() const;

    Settings settings() const;
    bool applySetting(const std::string& name, const std::string& value);
    void reset();

    RequestLog& log() { return m_log; }
    MediaCache& media() { return *m_media; }

    bool stopped() const { return m_stop; }
    void requestStop();
    // Waits up to ms; false when the sandbox is stopping or the client of
    // the request hung up first.
    bool wait(const httplib::Request& req, long ms);
    bool waitUntil(const httplib::Request& req, std::chrono::steady_clock::time_point deadline);

    // How many GETs a stream has had before this one.
    int countGet(const std::string& key);

    static std::string defaultCacheDir();

private:
    ServerOptions m_options;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::condition_variable m_stopCv;
    Settings m_settings;
    std::map<std::string, int> m_getCounts;
    RequestLog m_log;
    std::unique_ptr<MediaCache> m_media;
};

} // namespace sandbox
