/*
 * Turns named text values into Settings fields, adds each video's own delay to the base latency,
 * and writes the whole set back as one JSON object. apply is the only code here that changes
 * fields. It checks the names with text values first, and every other name needs a non-negative
 * whole number. A value that fails leaves the fields as they were.
 */
#include "sandbox/Settings.h"

#include "sandbox/TextCodec.h"

#include <stdexcept>

namespace sandbox {

namespace {
// Succeeds only if stol reads the text to its end and the result is not negative, so "12ms", "-5"
// and "" all fail. out is written only on success.
bool toLong(const std::string& s, long* out)
{
    try {
        size_t used = 0;
        const long v = std::stol(s, &used);
        if (used != s.size() || v < 0)
            return false;
        *out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
// "ID:MS,ID:MS"; an empty text clears the list.
bool toVideoLatencies(const std::string& text, std::map<std::string, int>* out)
{
    // Parses into a scratch map, so one bad item leaves the current list unchanged. For
    // "abc:200,def:50" the map ends with abc→200 and def→50, and a repeated id keeps its last
    // value.
    std::map<std::string, int> parsed;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(',', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(begin, end - begin);
        // rfind keeps any colons inside the id, so "a:b:100" gives id "a:b" and 100 ms. An item
        // with no colon, an empty id, or more than 600000 ms fails the whole text.
        const auto colon = item.rfind(':');
        long ms = 0;
        if (colon == std::string::npos || colon == 0 || !toLong(item.substr(colon + 1), &ms) || ms > 600000)
            return false;
        parsed[item.substr(0, colon)] = static_cast<int>(ms);
        // A trailing comma moves begin to the end and ends the loop. An empty item between two
        // commas has no colon and fails.
        begin = end + 1;
    }
    *out = std::move(parsed);
    return true;
}
} // namespace

int Settings::latencyFor(const std::string& videoId) const
{
    const auto it = videoLatencyMs.find(videoId);
    // With latencyMs 100 and an entry abc:200, latencyFor("abc") is 300, and any unlisted id gets
    // 100.
    return latencyMs + (it == videoLatencyMs.end() ? 0 : it->second);
}

bool Settings::apply(const std::string& name, const std::string& value)
{
    long n = 0;
    if (name == "update") {
        update = value;
        return true;
    }
    if (name == "updater") {
        static const char* const kinds[] = { "signed", "unsigned", "badsig", "truncated", "endless", "trickle",
            "oversize", "nolength" };
        for (const char* kind : kinds) {
            if (value == kind) {
                updater = value;
                return true;
            }
        }
        return false;
    }
    if (name == "suggest") {
        if (value != "json" && value != "html" && value != "empty" && value != "huge")
            return false;
        suggest = value;
        return true;
    }
    if (name == "video_latency")
        return toVideoLatencies(value, &videoLatencyMs);
    // Every name that reaches this point takes a number, so a bad number returns false before the
    // name is even matched.
    if (!toLong(value, &n))
        return false;
    // A slow_rate of 0 is stored as 1, which keeps slow streams at a positive byte rate.
    if (name == "latency_ms")
        latencyMs = static_cast<int>(n);
    else if (name == "slow_rate")
        slowRate = n > 0 ? n : 1;
    else if (name == "drop_after")
        dropAfter = n;
    else if (name == "drop_count")
        dropCount = static_cast<int>(n);
    else if (name == "huge_bytes")
        hugeBytes = n;
    else if (name == "stall_ms")
        stallLimitMs = static_cast<int>(n);
    else
        return false;
    return true;
}

std::string Settings::toJson() const
{
    // Rebuilds video_latency in the map's id order as "ID:MS,ID:MS", the same form apply accepts.
    std::string videoLatencies;
    for (const auto& [id, ms] : videoLatencyMs)
        videoLatencies += (videoLatencies.empty() ? "" : ",") + id + ":" + std::to_string(ms);
    return "{\"latency_ms\":" + std::to_string(latencyMs) + ",\"update\":" + text::jsonString(update)
        + ",\"updater\":" + text::jsonString(updater) + ",\"suggest\":" + text::jsonString(suggest)
        + ",\"slow_rate\":" + std::to_string(slowRate) + ",\"drop_after\":" + std::to_string(dropAfter)
        + ",\"drop_count\":" + std::to_string(dropCount) + ",\"huge_bytes\":" + std::to_string(hugeBytes)
        + ",\"stall_ms\":" + std::to_string(stallLimitMs) + ",\"video_latency\":" + text::jsonString(videoLatencies)
        + "}\n";
}

} // namespace sandbox
