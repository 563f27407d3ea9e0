/*
 * Writes `head` at offset zero, then 'x' filler in chunks of at most 64 KiB. A negative huge_bytes
 * becomes zero, which ends the body at once, and a head longer than the first chunk is cut to fit.
 */
#include "sandbox/HugeBody.h"

#include "sandbox/ServerState.h"

#include <httplib.h>

#include <algorithm>

namespace sandbox {

void serveHugeBody(ServerState& state, httplib::Response& res, const std::string& head, const char* type)
{
    res.set_header("Connection", "close");
    ServerState* s = &state;
    const size_t total = static_cast<size_t>(std::max(0L, state.settings().hugeBytes));
    res.set_content_provider(type, [s, total, head](size_t offset, httplib::DataSink& sink) {
        if (s->stopped() || offset >= total)
            return false;
        std::string chunk = offset == 0 ? head : std::string();
        chunk.resize(std::min<size_t>(total - offset, 64 * 1024), 'x');
        return sink.write(chunk.data(), chunk.size());
    });
}

} // namespace sandbox
