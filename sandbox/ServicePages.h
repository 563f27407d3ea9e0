#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
}

namespace sandbox {

class ServerState;

// The suggestion service and the vendor's web site.
class ServicePages {
public:
    // GET /search/autocomplete?force=1&q=..: JSON response.docs of
    // artist/album/track suggestions.
    static void serveSuggestions(ServerState& state, const httplib::Request& req, httplib::Response& res);
    static std::string suggestionsJson(const std::string& query);
    // /update/..., /pings/..., help pages; false when the path is not one.
    static bool serveVendor(ServerState& state, const std::string& path, const httplib::Request& req,
        httplib::Response& res);
    static void serveNotFound(httplib::Response& res);
};

} // namespace sandbox
