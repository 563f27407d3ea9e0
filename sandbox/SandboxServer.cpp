#include "sandbox/SandboxServer.h"

#include "sandbox/Catalogue.h"
#include "sandbox/ControlResponder.h"
#include "sandbox/FeedResponder.h"
#include "sandbox/ServicePages.h"
#include "sandbox/SocketWatch.h"
#include "sandbox/StreamResponder.h"
#include "sandbox/TextCodec.h"
#include "sandbox/StreamSigner.h"
#include "sandbox/VideoInfoResponder.h"
#include "sandbox/WatchPageResponder.h"

#include <httplib.h>

#include <chrono>
#include <csignal>

namespace sandbox {

namespace {

// The log entry of the request the current worker thread is answering; the
// library's logger runs on the same thread once the response is written.
thread_local long t_currentSeq = 0;

// Splits an absolute-form target ("http://host/path") into host and path.
bool splitAbsolute(const std::string& path, std::string* host, std::string* rest)
{
    const auto scheme = path.find("://");
    if (scheme == std::string::npos || scheme == 0 || path[0] == '/')
        return false;
    const auto slash = path.find('/', scheme + 3);
    *host = path.substr(scheme + 3, slash == std::string::npos ? std::string::npos : slash - scheme - 3);
    *rest = slash == std::string::npos ? "/" : path.substr(slash);
    return true;
}

// The catalogue id a service request is about, whatever route it takes;
// empty for requests about no video.
std::string videoOf(const std::string& path, const httplib::Request& req)
{
    if (path == "/get_video_info")
        return req.get_param_value("video_id");
    if (path == "/watch" || path == "/hop" || path == "/loop")
        return req.get_param_value("v");
    if (path == "/videoplayback")
        return StreamSigner::decodeVideoId(req.get_param_value("id"));
    if (path.rfind("/media/", 0) == 0)
        return path.substr(std::string("/media/").size());
    return {};
}

} // namespace

SandboxServer::SandboxServer(ServerOptions options)
    : m_state(std::move(options))
{
}

SandboxServer::~SandboxServer()
{
    stop();
}

bool SandboxServer::start(std::string* error)
{
    if (m_running)
        return true;
    // Writing to a connection the client has closed must fail with EPIPE,
    // not end the process (the library does not ask for that itself).
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    m_http = std::make_unique<httplib::Server>();
    const int threads = std::max(8, m_state.options().threads);
    m_http->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // A reply goes out in several writes (head, body); with Nagle's algorithm
    // the later ones wait for the client's delayed ACK, up to 40 ms a request.
    m_http->set_tcp_nodelay(true);
    // The library closes a connection after five requests by default; a
    // client then pays a new connection every five requests.
    m_http->set_keep_alive_max_count(100000);
    m_http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        route(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    m_http->set_logger([this](const httplib::Request&, const httplib::Response& res) {
        if (t_currentSeq > 0)
            m_state.log().setStatus(t_currentSeq, res.status);
        t_currentSeq = 0;
    });

    int port = 0;
    if (m_state.options().port > 0)
        port = m_http->bind_to_port(m_state.options().bindHost, m_state.options().port)
            ? m_state.options().port
            : -1;
    else
        port = m_http->bind_to_any_port(m_state.options().bindHost);
    if (port <= 0) {
        if (error)
            *error = "cannot listen on " + m_state.options().bindHost + ":" + std::to_string(m_state.options().port);
        m_http.reset();
        return false;
    }
    m_state.setPort(port);
    m_listenDone = false;
    m_running = true;
    m_thread = std::thread([this] {
        m_http->listen_after_bind();
        m_listenDone = true;
    });
    if (m_state.options().pregenerate)
        m_pregenerator = std::thread([this] { m_state.media().pregenerate(); });
    return true;
}

void SandboxServer::stop()
{
    if (!m_running)
        return;
    m_state.requestStop();
    m_http->stop();
    // Idle keep-alive connections would otherwise hold their worker until
    // the keep-alive timeout.
    while (!m_listenDone) {
        SocketWatch::shutdownAll(m_state.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_thread.join();
    if (m_pregenerator.joinable())
        m_pregenerator.join();
    m_http.reset();
    m_running = false;
}

std::string SandboxServer::streamAddress(const std::string& id, int itag) const
{
    const Track* t = Catalogue::instance().find(id);
    return t ? StreamSigner::address(m_state.baseUrl(), *t, itag, true) : std::string();
}

void SandboxServer::route(const httplib::Request& req, httplib::Response& res)
{
    // The added latency counts from here and the answer is prepared while it
    // runs: a client then sees the latency alone, not the latency plus this
    // server's own work, as it would with a distant but fast service.
    const auto arrival = std::chrono::steady_clock::now();
    std::string host;
    std::string path;
    if (!splitAbsolute(req.path, &host, &path)) {
        host = req.get_header_value("Host");
        path = req.path;
    }
    t_currentSeq = 0;
    if (path.rfind("/_sandbox/", 0) == 0) {
        ControlResponder::serve(m_state, path, req, res);
        return;
    }

    LoggedRequest entry;
    entry.time = text::isoTimeNow();
    entry.method = req.method;
    entry.host = host;
    entry.target = req.target;
    entry.path = path;
    const auto q = req.target.find('?');
    entry.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        entry.headers.emplace_back(name, value);
    }
    const long seq = m_state.log().add(std::move(entry));
    t_currentSeq = seq;

    if (path == "/feeds/api/videos")
        FeedResponder::serve(m_state, req, res);
    else if (path == "/get_video_info")
        VideoInfoResponder::serve(m_state, req, res);
    else if (path == "/watch")
        WatchPageResponder::serve(m_state, req, res);
    else if (path == "/videoplayback")
        StreamResponder::serveSigned(m_state, req, res);
    else if (path.rfind("/media/", 0) == 0)
        StreamResponder::servePlain(m_state, path, req, res);
    else if (path == "/hop")
        StreamResponder::serveHop(m_state, req, res);
    else if (path == "/loop")
        StreamResponder::serveLoop(m_state, req, res);
    else if (path == "/search/autocomplete")
        ServicePages::serveSuggestions(m_state, req, res);
    else if (!ServicePages::serveVendor(m_state, path, req, res))
        ServicePages::serveNotFound(res);
    // Each request waits out its own latency in its own worker thread, so
    // requests on separate connections overlap as with a real service.
    const int latency = m_state.settings().latencyFor(videoOf(path, req));
    if (latency > 0 && !m_state.waitUntil(req, arrival + std::chrono::milliseconds(latency))) {
        // The client left before the answer was due.
        res.status = 503;
        m_state.log().setStatus(seq, res.status);
        return;
    }
    // The library fills in 200/206 later; the logger then has the last word.
    m_state.log().setStatus(seq, res.status > 0 ? res.status : 200);
}

} // namespace sandbox
