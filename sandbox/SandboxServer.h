#pragma once

#include "sandbox/ServerState.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace sandbox {

// The local stand-in for the video service, the suggestion service and the
// vendor's server. It answers as an HTTP proxy (absolute-form targets) and
// as an origin (plain paths), routing by path whatever the host.
class SandboxServer {
public:
    explicit SandboxServer(ServerOptions options = {});
    ~SandboxServer();
    SandboxServer(const SandboxServer&) = delete;
    SandboxServer& operator=(const SandboxServer&) = delete;

    // Binds and serves in a background thread.
    bool start(std::string* error = nullptr);
    // Ends every wait and connection and returns once the threads are done.
    void stop();
    bool isRunning() const { return m_running; }

    int port() const { return m_state.port(); }
    std::string baseUrl() const { return m_state.baseUrl(); }
    ServerState& state() { return m_state; }

    // A correctly signed stream address (signature inside) of a catalogue
    // track; empty for an unknown id.
    std::string streamAddress(const std::string& id, int itag = 43) const;

private:
    void route(const httplib::Request& req, httplib::Response& res);

    ServerState m_state;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    std::thread m_pregenerator;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_listenDone { false };
};

} // namespace sandbox
