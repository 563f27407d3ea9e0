#pragma once

#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}

namespace sandbox {

class ServerState;
struct Track;

// GET /feeds/api/videos?q=..&start-index=..&max-results=..: the search feed
// as an Atom document in the service's old layout.
class FeedResponder {
public:
    static void serve(ServerState& state, const httplib::Request& req, httplib::Response& res);
    // One page of results; start is 1-based.
    static std::string page(const std::vector<const Track*>& results, int start, int count,
        const std::string& query, const std::string& videoHost);

private:
    static bool serveFault(ServerState& state, const std::string& query, int start, const httplib::Request& req,
        httplib::Response& res);
};

} // namespace sandbox
