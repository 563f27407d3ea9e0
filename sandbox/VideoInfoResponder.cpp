/*
 * Answers video-information requests with a form-encoded body built from the catalogue's track.
 * serve looks the track up by video_id and lets the track's InfoFault choose an error page, a
 * garbage body or an oversized reply; otherwise it sends body. body nests the output of streamMap,
 * which joins one stream entry per format. stream writes each entry in the layout the track's
 * MapLayout names. typeOf and qualityOf supply each entry's type and quality fields, and the watch
 * page uses them too.
 */
#include "sandbox/VideoInfoResponder.h"

#include "sandbox/Catalogue.h"
#include "sandbox/HugeBody.h"
#include "sandbox/ServerState.h"
#include "sandbox/StreamSigner.h"
#include "sandbox/TextCodec.h"

#include <httplib.h>

namespace sandbox {

namespace {

using text::percentEncode;

std::string fallbackHost(int itag)
{
    // Spreads formats over 24 numbered hosts: itag 43 gives 43 % 24 + 1 = 20, so
    // "tc.v20.cache.example".
    return "tc.v" + std::to_string(itag % 24 + 1) + ".cache.example";
}

// One stream of the map in the given layout.
std::string stream(const Track& t, int itag, const std::string& base, MapLayout layout)
{
    const std::string sig = StreamSigner::signatureFor(t, itag);
    const std::string n = std::to_string(itag);
    const std::string type = percentEncode(VideoInfoResponder::typeOf(itag));
    const std::string quality = VideoInfoResponder::qualityOf(itag);
    // Every layout but AmpSignature passes false as the last argument of StreamSigner::address.
    // CommaSigItem and SingleStream write the same entry and differ only in how many entries
    // streamMap emits.
    switch (layout) {
    case MapLayout::CommaSigItem:
    case MapLayout::SingleStream:
        return "url=" + percentEncode(StreamSigner::address(base, t, itag, false)) + "&sig=" + sig
            + "&fallback_host=" + fallbackHost(itag) + "&quality=" + quality + "&type=" + type + "&itag=" + n;
    case MapLayout::NoSignature:
        return "url=" + percentEncode(StreamSigner::address(base, t, itag, false)) + "&fallback_host="
            + fallbackHost(itag) + "&quality=" + quality + "&type=" + type + "&itag=" + n;
    case MapLayout::AmpSignature:
        // The fields come first, so each address is followed by the next
        // stream's ",quality=..." once the map is cut at "&url=".
        return "quality=" + quality + "&fallback_host=" + fallbackHost(itag) + "&type=" + type
            + "&url=" + percentEncode(StreamSigner::address(base, t, itag, true));
    // Some separators here are commas, the same character that separates streams in the map, so
    // the fields of one stream split into several comma pieces.
    case MapLayout::CommaInlineSig:
        return "url=" + percentEncode(StreamSigner::address(base, t, itag, false)) + ",type=" + type
            + "&quality=" + quality + ",fallback_host=" + fallbackHost(itag) + ",sig=" + sig + "&itag=" + n;
    }
    // Reached only when layout holds a value outside the enumerators.
    return {};
}

} // namespace

std::string VideoInfoResponder::typeOf(int itag)
{
    switch (itag) {
    case 43: return "video/webm; codecs=\"vp8.0, vorbis\"";
    case 34:
    case 5: return "video/x-flv";
    case 22: return "video/mp4; codecs=\"avc1.64001F, mp4a.40.2\"";
    case 18: return "video/mp4; codecs=\"avc1.42001E, mp4a.40.2\"";
    case 17: return "video/3gpp; codecs=\"mp4v.20.3, mp4a.40.2\"";
    default: return "video/webm";
    }
}

std::string VideoInfoResponder::qualityOf(int itag)
{
    switch (itag) {
    case 22: return "hd720";
    case 43:
    case 34:
    case 18: return "medium";
    default: return "small";
    }
}

std::string VideoInfoResponder::streamMap(const Track& t, const std::string& base)
{
    // A single entry, always for itag 43, with no comma.
    if (t.layout == MapLayout::SingleStream)
        return stream(t, 43, base, t.layout);
    std::vector<std::string> streams;
    for (int itag : Catalogue::formats())
        streams.push_back(stream(t, itag, base, t.layout));
    return text::join(streams, ",");
}

std::string VideoInfoResponder::body(const Track& t, const std::string& base)
{
    std::string fmtList;
    for (int itag : Catalogue::formats()) {
        if (!fmtList.empty())
            fmtList += ",";
        // For formats 22 then 43 this yields "22/1280x720/9/0/115,43/640x360/99/0/0".
        fmtList += std::to_string(itag) + (itag == 22 ? "/1280x720/9/0/115" : "/640x360/99/0/0");
    }
    // The title is decoded first so it ends up encoded exactly once. The stream map, whose
    // addresses are already encoded once, is encoded again as a whole.
    return "status=ok&title=" + percentEncode(text::percentDecode(t.feedTitleText())) + "&author="
        + percentEncode(t.artist) + "&video_id=" + t.id + "&length_seconds=" + std::to_string(t.seconds)
        + "&view_count=4242&avg_rating=4.8&thumbnail_url=" + percentEncode("http://i.ytimg.com/vi/" + t.id + "/default.jpg")
        + "&url_encoded_fmt_stream_map=" + percentEncode(streamMap(t, base)) + "&fmt_list=" + percentEncode(fmtList)
        + "&token=vjVQa1PpcFPo2ZqxPpKc0xqjYkWD1ePvC6l0iVYn&timestamp=1357000000";
}

void VideoInfoResponder::serve(ServerState& state, const httplib::Request& req, httplib::Response& res)
{
    const char* const type = "application/x-www-form-urlencoded";
    const Track* t = Catalogue::instance().find(req.get_param_value("video_id"));
    if (!t) {
        // An unknown or absent video_id gets a failure body; no error status is set on the
        // response.
        res.set_content("status=fail&errorcode=100&reason=" + percentEncode("This video does not exist."), type);
        return;
    }
    switch (t->info) {
    case InfoFault::ServerError:
        res.status = 500;
        res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>\n", "text/html");
        return;
    case InfoFault::Garbage:
        // The explicit length keeps the embedded zero byte; without it the string would stop at
        // the first NUL.
        res.set_content(std::string("\x89PNG\r\n\x1a\n\x00\xff\xfe garbage %zz %E2%82 <html><p>oops", 40)
                + "\n<<<>>> ;;; status=?? \xc3\x28 %%%\n",
            "text/plain");
        return;
    case InfoFault::Huge:
        // A valid start, then filler: only the client's own limit stops it.
        serveHugeBody(state, res, "status=ok&title=", type);
        return;
    case InfoFault::None:
        break;
    }
    res.set_content(body(*t, state.baseUrl()), type);
}

} // namespace sandbox
