#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace sandbox {

struct Track;

// Generated media, one file per media key, made with ffmpeg on first use and
// kept under <root>/<catalogue version>/ for later runs (and other
// processes) to reuse.
class MediaCache {
public:
    MediaCache(std::string root, std::string ffmpeg, const std::atomic<bool>& stopFlag);
    ~MediaCache();

    std::string pathFor(const Track& track) const;
    static std::string contentType(const Track& track);

    // The file of this track's media, generated first when missing. Empty
    // with an error text when generation failed or was stopped.
    std::string ensure(const Track& track, std::string* error);
    // Generates every missing file except the large benchmark media.
    void pregenerate();
    // Kills running generators; ensure() then fails at once.
    void abort();

private:
    bool generate(const Track& track, const std::string& target, std::string* error);
    std::shared_ptr<std::mutex> lockFor(const std::string& key);

    std::string m_dir;
    std::string m_ffmpeg;
    const std::atomic<bool>& m_stop;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<std::mutex>> m_locks;
    std::set<int> m_children;
};

} // namespace sandbox
