#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sandbox {

struct LoggedRequest {
    long seq = 0;
    std::string time; // local time, yyyy-MM-ddThh:mm:ss.zzz
    std::string method;
    std::string host;   // from an absolute target, else the Host header
    std::string target; // the request target exactly as received
    std::string path;   // decoded path, scheme and host removed
    std::string query;  // raw query text
    std::vector<std::pair<std::string, std::string>> headers;
    int status = 0; // 0 while the request is still being answered
};

// Every request the sandbox received, control requests excepted.
class RequestLog {
public:
    long add(LoggedRequest entry);
    void setStatus(long seq, int status);
    std::vector<LoggedRequest> snapshot() const;
    void clear();
    std::string toJson() const;

private:
    mutable std::mutex m_mutex;
    std::vector<LoggedRequest> m_entries;
    long m_next = 1;
};

} // namespace sandbox
