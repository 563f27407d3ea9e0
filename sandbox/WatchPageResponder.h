#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
}

namespace sandbox {

struct Track;
class ServerState;

// GET /watch?v=ID: the video's web page with the player configuration (the
// stream map) and the title in one of the two page layouts.
class WatchPageResponder {
public:
    static void serve(ServerState& state, const httplib::Request& req, httplib::Response& res);
    static std::string page(const Track& track, const std::string& base);
};

} // namespace sandbox
