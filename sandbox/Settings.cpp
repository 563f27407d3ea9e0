#include "sandbox/Settings.h"

#include "sandbox/TextCodec.h"

#include <stdexcept>

namespace sandbox {

namespace {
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
} // namespace

bool Settings::apply(const std::string& name, const std::string& value)
{
    long n = 0;
    if (name == "update") {
        update = value;
        return true;
    }
    if (name == "suggest") {
        if (value != "json" && value != "html" && value != "empty" && value != "huge")
            return false;
        suggest = value;
        return true;
    }
    if (!toLong(value, &n))
        return false;
    if (name == "latency_ms")
        latencyMs = static_cast<int>(n);
    else if (name == "slow_rate")
        slowRate = n > 0 ? n : 1;
    else if (name == "drop_after")
        dropAfter = n;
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
    return "{\"latency_ms\":" + std::to_string(latencyMs) + ",\"update\":" + text::jsonString(update)
        + ",\"suggest\":" + text::jsonString(suggest) + ",\"slow_rate\":" + std::to_string(slowRate)
        + ",\"drop_after\":" + std::to_string(dropAfter) + ",\"huge_bytes\":" + std::to_string(hugeBytes)
        + ",\"stall_ms\":" + std::to_string(stallLimitMs) + "}\n";
}

} // namespace sandbox
