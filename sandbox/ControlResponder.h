#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
}

namespace sandbox {

class ServerState;

// /_sandbox/...: the request log, reset, settings and helpers for tests.
// Control requests are not logged and get no added latency.
class ControlResponder {
public:
    static void serve(ServerState& state, const std::string& path, const httplib::Request& req,
        httplib::Response& res);
    static std::string catalogueJson();
};

} // namespace sandbox
