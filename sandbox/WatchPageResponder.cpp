/*
 * Builds the HTML watch page for a catalogue track. serve finds the track by the v parameter and
 * hands page the server's base address. page writes a head with Open Graph tags, an optional title
 * block, a media element and a player script, choosing among them by the track's WatchLayout and
 * MediaKind. All stream addresses come from StreamSigner, and the player's stream map reuses
 * VideoInfoResponder's type and quality tables.
 */
#include "sandbox/WatchPageResponder.h"

#include "sandbox/Catalogue.h"
#include "sandbox/HugeBody.h"
#include "sandbox/ServerState.h"
#include "sandbox/StreamSigner.h"
#include "sandbox/TextCodec.h"
#include "sandbox/VideoInfoResponder.h"

#include <httplib.h>

namespace sandbox {

namespace {

using text::percentEncode;

// The player configuration's stream map: each address percent-encoded twice,
// fields joined by the JSON escape of "&".
std::string playerStreamMap(const Track& t, const std::string& base)
{
    std::string out;
    for (int itag : { 43, 34, 18, 5 }) {
        if (!out.empty())
            out += ",";
        out += "url=" + percentEncode(percentEncode(StreamSigner::address(base, t, itag, true)))
            + "\\u0026quality=" + VideoInfoResponder::qualityOf(itag) + "\\u0026fallback_host=tc.v1.cache.example"
            + "\\u0026type=" + percentEncode(VideoInfoResponder::typeOf(itag)) + "\\u0026itag="
            + std::to_string(itag);
    }
    return out;
}

std::string htmlAttr(const std::string& s)
{
    return text::xmlEscape(s);
}

// The format a page's own media element plays: the best of the list, as the
// service's HTML5 player would pick.
const int pageMediaFormat = 43;

std::string mediaType(const Track& t)
{
    // Video maps to video/webm and Large to audio/wav. Audio, or any value outside the
    // enumerators, leaves the switch and gets audio/webm.
    switch (t.media) {
    case MediaKind::Video: return "video/webm";
    case MediaKind::Large: return "audio/wav";
    case MediaKind::Audio: break;
    }
    return "audio/webm";
}

} // namespace

std::string WatchPageResponder::page(const Track& t, const std::string& base)
{
    // The feed title is percent-decoded once here and then escaped separately for each place it
    // lands: xmlEscape in element text and attributes, jsEscapeAll inside the script string.
    const std::string title = text::percentDecode(t.feedTitleText());
    // Open Graph tags and an HTML5 media element name the signed stream, so a
    // general-purpose page reader finds the media without the player script.
    const std::string stream = htmlAttr(StreamSigner::address(base, t, pageMediaFormat, true));
    const std::string type = mediaType(t);
    std::string p = "<!DOCTYPE html>\n<html lang=\"en\" dir=\"ltr\"><head><meta charset=\"utf-8\">\n<title>"
        + text::xmlEscape(title) + " - YouTube</title>\n"
        + "<link rel=\"canonical\" href=\"/watch?v=" + t.id + "\">\n"
        + "<meta property=\"og:title\" content=\"" + htmlAttr(title) + "\">\n"
        + "<meta property=\"og:type\" content=\"video.other\">\n"
        + "<meta property=\"og:video\" content=\"" + stream + "\">\n"
        + "<meta property=\"og:video:type\" content=\"" + type + "\">\n"
        + "<meta property=\"video:duration\" content=\"" + std::to_string(t.seconds) + "\">\n"
        + "</head>\n<body id=\"\" class=\"date-20130115\">\n";
    if (t.watch == WatchLayout::TitleSpan) {
        p += "<div id=\"watch-headline-title\">\n<h1 id=\"watch-headline-title\" class=\"yt-uix-expander-head\">\n"
             "<span id=\"eow-title\" class=\"watch-title \" dir=\"ltr\" title=\""
            + htmlAttr(title) + "\">\n" + text::xmlEscape(title) + "\n</span>\n</h1>\n</div>\n";
    }
    // Only MediaKind::Video gets a video element; Audio and Large both get an audio one.
    const char* element = t.media == MediaKind::Video ? "video" : "audio";
    p += "<div id=\"watch-player\" class=\"flash-player\">\n<" + std::string(element)
        + " id=\"watch-media\" controls preload=\"none\">\n<source src=\"" + stream + "\" type=\"" + type
        + "\">\n</" + element + ">\n</div>\n<script>\n";
    p += "var ytplayer = ytplayer || {};\nytplayer.config = {\"url\": \"http:\\/\\/s.ytimg.com\\/yts\\/swfbin\\/watch_as3.swf\", "
         "\"args\": {\"video_id\": \""
        + t.id + "\", \"length_seconds\": \"" + std::to_string(t.seconds) + "\", ";
    // NoStreamMap drops the whole key, leaving only video_id, length_seconds and fmt_list in args.
    if (t.watch != WatchLayout::NoStreamMap)
        p += "\"url_encoded_fmt_stream_map\": \"" + playerStreamMap(t, base) + "\", ";
    // fmt_list names only format 43, whatever the stream map holds.
    p += "\"fmt_list\": \"43\\/640x360\\/99\\/0\\/0\"}};\n";
    if (t.watch == WatchLayout::PlaynavJson) {
        p += "yt.setConfig({\"PLAYNAV_HTML\": \"\\u003cdiv id=\\\"playnav-curvideo-title\\\" class=\\\"inner-box-font\\\"\\u003e"
             "\\u003ca href=\\\"\\/watch?v="
            + t.id + "\\\" onclick=\\\"playnav.playVideo('uploads','0','" + t.id + "');return false;\\\"\\u003e"
            + text::jsEscapeAll(title) + "\\u003c\\/a\\u003e\\u003c\\/div\\u003e\"});\n";
    }
    p += "</script>\n</body></html>\n";
    return p;
}

void WatchPageResponder::serve(ServerState& state, const httplib::Request& req, httplib::Response& res)
{
    const Track* t = Catalogue::instance().find(req.get_param_value("v"));
    // An unknown id gets a 404 HTML page.
    if (!t) {
        res.status = 404;
        res.set_content("<!DOCTYPE html>\n<html><head><title>YouTube</title></head><body>"
                        "<h1>This video is unavailable.</h1></body></html>\n",
            "text/html; charset=utf-8");
        return;
    }
    // Huge is the only InfoFault this responder acts on; ServerError and Garbage tracks still get
    // a normal page.
    if (t->info == InfoFault::Huge) {
        serveHugeBody(state, res, "<!DOCTYPE html>\n<html><head><title>", "text/html; charset=utf-8");
        return;
    }
    res.set_content(page(*t, state.baseUrl()), "text/html; charset=utf-8");
}

} // namespace sandbox
