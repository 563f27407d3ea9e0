#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
}

namespace sandbox {

class ServerState;
struct Track;

// The media streams: /videoplayback (signed addresses), /media/ID (plain,
// the end of redirects), /hop and /loop (redirect chains and loops).
class StreamResponder {
public:
    static void serveSigned(ServerState& state, const httplib::Request& req, httplib::Response& res);
    static void servePlain(ServerState& state, const std::string& path, const httplib::Request& req,
        httplib::Response& res);
    static void serveHop(ServerState& state, const httplib::Request& req, httplib::Response& res);
    static void serveLoop(ServerState& state, const httplib::Request& req, httplib::Response& res);

private:
    enum class Mode {
        Normal, ZeroLength, NoLength, Drop, Slow, ShiftingTag, IgnoresRange, DropFirst, DropThenGone
    };
    static void serveMedia(ServerState& state, const Track& track, Mode mode, const httplib::Request& req,
        httplib::Response& res);
};

} // namespace sandbox
