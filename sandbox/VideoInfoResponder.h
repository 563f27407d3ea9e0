#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
}

namespace sandbox {

class ServerState;
struct Track;

// GET /get_video_info?video_id=..: the form-encoded video information whose
// url_encoded_fmt_stream_map lists the video's streams.
class VideoInfoResponder {
public:
    static void serve(ServerState& state, const httplib::Request& req, httplib::Response& res);
    // The reply body for a track; base is "http://127.0.0.1:PORT".
    static std::string body(const Track& track, const std::string& base);
    // The stream map once the body's own encoding is undone (stream
    // addresses still percent-encoded once).
    static std::string streamMap(const Track& track, const std::string& base);

    static std::string typeOf(int itag);
    static std::string qualityOf(int itag);
};

} // namespace sandbox
