#pragma once

#include <string>

namespace httplib {
struct Response;
}

namespace sandbox {

class ServerState;

// Answers with `head` followed by filler up to the "huge_bytes" setting,
// without a length: the body ends only when the client stops reading or
// the whole size is sent.
void serveHugeBody(ServerState& state, httplib::Response& res, const std::string& head, const char* type);

} // namespace sandbox
