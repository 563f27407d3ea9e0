#pragma once

#include <map>
#include <string>

namespace sandbox {

// Behaviour that tests change at run time (control endpoint
// /_sandbox/settings, or SandboxServer::setSetting).
struct Settings {
    int latencyMs = 0;             // "latency_ms": added before answering every service request
    std::string update = "noupdate"; // "update": noupdate | empty | updater | any other text, sent as is
    // "updater": how /update/velotune_updater.exe and its ".sig" answer:
    // signed | unsigned | badsig | truncated | endless | trickle | oversize | nolength
    std::string updater = "signed";
    std::string suggest = "json";  // "suggest": json | html | empty
    long slowRate = 65536;         // "slow_rate": bytes per second of slow streams
    long dropAfter = 65536;        // "drop_after": bytes sent before a dropping stream cuts the connection
    int dropCount = 1;             // "drop_count": GETs of a drop-first stream that are cut
    long hugeBytes = 64L << 20;    // "huge_bytes": body size of the oversized feed and information replies
    int stallLimitMs = 300000;     // "stall_ms": longest any stall lasts, stop and client close aside
    // "video_latency": "ID:MS[,ID:MS...]", added on top of latency_ms to every
    // request about that video (information, watch page, stream, redirect
    // hops), so one entry of a feed page can answer later than the others.
    std::map<std::string, int> videoLatencyMs;

    int latencyFor(const std::string& videoId) const;

    // Applies one named value; false for an unknown name or a bad number.
    bool apply(const std::string& name, const std::string& value);
    std::string toJson() const;
};

} // namespace sandbox
