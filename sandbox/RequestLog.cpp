/*
 * Keeps an append-only, mutex-guarded list of logged requests, each given a sequence number by
 * add(). setStatus() fills in a request's status later by that number, and toJson() works from a
 * snapshot() copy, so the lock is not held while the JSON is built.
 */
#include "sandbox/RequestLog.h"

#include "sandbox/TextCodec.h"

namespace sandbox {

long RequestLog::add(LoggedRequest entry)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Numbers start at 1 and rise by one per entry. clear() does not reset m_next, so a number is
    // never reused.
    entry.seq = m_next++;
    m_entries.push_back(std::move(entry));
    return m_entries.back().seq;
}

void RequestLog::setStatus(long seq, int status)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Entries stay in ascending seq order, so the search starts from the newest and gives up once
    // it passes below seq. A seq dropped by clear() updates nothing.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->seq == seq) {
            it->status = status;
            return;
        }
        if (it->seq < seq)
            return;
    }
}

std::vector<LoggedRequest> RequestLog::snapshot() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_entries;
}

void RequestLog::clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_entries.clear();
}

std::string RequestLog::toJson() const
{
    using text::jsonString;
    const auto entries = snapshot();
    std::string out = "{\"requests\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (i)
            out += ",";
        out += "\n{\"seq\":" + std::to_string(e.seq) + ",\"time\":" + jsonString(e.time)
            + ",\"method\":" + jsonString(e.method) + ",\"host\":" + jsonString(e.host)
            + ",\"target\":" + jsonString(e.target) + ",\"path\":" + jsonString(e.path)
            + ",\"query\":" + jsonString(e.query) + ",\"status\":" + std::to_string(e.status) + ",\"headers\":{";
        for (size_t k = 0; k < e.headers.size(); ++k) {
            if (k)
                out += ",";
            out += jsonString(e.headers[k].first) + ":" + jsonString(e.headers[k].second);
        }
        out += "}}";
    }
    out += "\n]}\n";
    return out;
}

} // namespace sandbox
