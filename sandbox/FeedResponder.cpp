/*
 * Answers the search-feed request. serve reads q, start-index and max-results, then lets
 * serveFault take any query that starts with "fault:". serveFault produces stalled, truncated,
 * expanding, oversized or error replies. Any other query is run through Catalogue::search, and
 * page wraps one slice of the results in an Atom document built from entry, one entry per track.
 * The track's flags change each entry's player address, duration element and title text.
 */
#include "sandbox/FeedResponder.h"

#include "sandbox/Catalogue.h"
#include "sandbox/ServerState.h"
#include "sandbox/TextCodec.h"

#include <httplib.h>

#include <algorithm>

namespace sandbox {

namespace {

const char kFeedType[] = "application/atom+xml; charset=UTF-8";

// Also written on its own as the first bytes of the stall-body and huge replies.
const char kFeedHead[] = "<?xml version='1.0' encoding='UTF-8'?>\n"
                         "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:media='http://search.yahoo.com/mrss/' "
                         "xmlns:openSearch='http://a9.com/-/opensearchrss/1.0/' "
                         "xmlns:gd='http://schemas.google.com/g/2005' "
                         "xmlns:yt='http://gdata.youtube.com/schemas/2007'>";

// Falls back when the parameter is missing or std::stoi throws because the text is not a number or
// is out of range; a leading number such as "10x" reads as 10.
int intParam(const httplib::Request& req, const char* name, int fallback)
{
    if (!req.has_param(name))
        return fallback;
    try {
        return std::stoi(req.get_param_value(name));
    } catch (...) {
        return fallback;
    }
}

// Everything except the fixed timestamps, rating and statistics comes from the track. Ids are
// inserted without escaping; text fields go through xmlEscape.
std::string entry(const Track& t, const std::string& videoHost)
{
    using text::xmlEscape;
    const std::string watch = "http://" + videoHost + "/watch?v=" + t.id;
    std::string e = "<entry><id>http://gdata.youtube.com/feeds/api/videos/" + t.id
        + "</id><published>2012-11-20T18:04:31.000Z</published><updated>2012-12-01T09:12:44.000Z</updated>"
          "<category scheme='http://schemas.google.com/g/2005#kind' "
          "term='http://gdata.youtube.com/schemas/2007#video'/>"
          "<title type='text'>"
        + xmlEscape(t.feedTitleText()) + "</title><content type='text'>" + xmlEscape(t.album)
        + "</content><link rel='alternate' type='text/html' href='" + xmlEscape(watch + "&feature=youtube_gdata")
        + "'/><author><name>" + xmlEscape(t.artist) + "</name></author>";
    e += "<media:group><media:category label='Music' "
         "scheme='http://gdata.youtube.com/schemas/2007/categories.cat'>Music</media:category>"
         "<media:content url='http://"
        + videoHost + "/v/" + t.id + "?version=3' type='application/x-shockwave-flash' medium='video' "
        + "isDefault='true' expression='full' duration='" + std::to_string(t.seconds) + "' yt:format='5'/>"
        + "<media:description type='plain'>" + xmlEscape(t.album) + "</media:description>";
    // Without a watch address the player points at a /user/ page named after the percent-encoded
    // artist, so the entry carries no "watch?v=" id there.
    if (t.watchAddress)
        e += "<media:player url='" + xmlEscape(watch + "&feature=youtube_gdata_player") + "'/>";
    else
        e += "<media:player url='http://" + videoHost + "/user/" + text::percentEncode(t.artist) + "'/>";
    e += "<media:thumbnail url='http://i.ytimg.com/vi/" + t.id + "/0.jpg' height='360' width='480' time='00:00:05'/>";
    e += "<media:title type='plain'>" + xmlEscape(t.feedTitleText()) + "</media:title>";
    // Zero and Missing let a client meet a duration it cannot use.
    switch (t.duration) {
    case DurationAttr::Normal: e += "<yt:duration seconds='" + std::to_string(t.seconds) + "'/>"; break;
    case DurationAttr::Zero: e += "<yt:duration seconds='0'/>"; break;
    case DurationAttr::Missing: e += "<yt:duration/>"; break;
    }
    e += "<yt:videoid>" + t.id + "</yt:videoid></media:group>";
    e += "<gd:rating average='4.8' max='5' min='1' numRaters='120'/><yt:statistics favoriteCount='0' "
         "viewCount='4242'/></entry>\n";
    return e;
}

// lol0 is "lol", and each of lol1 to lol10 holds ten references to the level below. Fully
// expanded, lol10 is 10^10 copies of "lol", or 3×10^10 characters.
std::string bomb()
{
    std::string s = "<?xml version='1.0'?>\n<!DOCTYPE feed [\n<!ENTITY lol0 'lol'>\n";
    for (int i = 1; i <= 10; ++i) {
        s += "<!ENTITY lol" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            s += "&lol" + std::to_string(i - 1) + ";";
        s += "'>\n";
    }
    s += "]>\n<feed xmlns:media='http://search.yahoo.com/mrss/' xmlns:yt='http://gdata.youtube.com/schemas/2007'>"
         "<entry><media:group><media:title>&lol10;</media:title><yt:duration seconds='10'/>"
         "<media:player url='http://www.youtube.com/watch?v=amberLan001'/></media:group></entry></feed>\n";
    return s;
}

// One entity of 4000 characters referenced 20000 times: 60 KB on the wire,
// 80 million characters once expanded.
std::string wideBomb()
{
    // The entity body is 4000 'w' characters, and the loop below references it 20000 times inside
    // one title.
    std::string s = "<?xml version='1.0'?>\n<!DOCTYPE feed [\n<!ENTITY wide '" + std::string(4000, 'w') + "'>\n]>\n"
        "<feed xmlns:media='http://search.yahoo.com/mrss/' xmlns:yt='http://gdata.youtube.com/schemas/2007'>"
        "<entry><media:group><media:title>";
    for (int i = 0; i < 20000; ++i)
        s += "&wide;";
    s += "</media:title><yt:duration seconds='10'/>"
         "<media:player url='http://www.youtube.com/watch?v=amberLan001'/></media:group></entry></feed>\n";
    return s;
}

} // namespace

// totalResults reports every match, while startIndex and itemsPerPage echo the request. For
// example, 180 matches with start 51 and count 50 list indexes 50 to 99.
std::string FeedResponder::page(const std::vector<const Track*>& results, int start, int count,
    const std::string& query, const std::string& videoHost)
{
    std::string out = kFeedHead;
    out += "<id>http://gdata.youtube.com/feeds/api/videos</id><updated>2013-01-15T10:00:00.000Z</updated>"
           "<category scheme='http://schemas.google.com/g/2005#kind' "
           "term='http://gdata.youtube.com/schemas/2007#video'/>"
           "<title type='text'>Videos matching: "
        + text::xmlEscape(query) + "</title><author><name>YouTube</name></author>"
        + "<openSearch:totalResults>" + std::to_string(results.size()) + "</openSearch:totalResults>"
        + "<openSearch:startIndex>" + std::to_string(start) + "</openSearch:startIndex>"
        + "<openSearch:itemsPerPage>" + std::to_string(count) + "</openSearch:itemsPerPage>\n";
    // A start below 1 slices from the first result, and a negative count lists no entries.
    const size_t first = static_cast<size_t>(std::max(start, 1) - 1);
    for (size_t i = first; i < results.size() && i < first + static_cast<size_t>(std::max(count, 0)); ++i)
        out += entry(*results[i], videoHost);
    out += "</feed>\n";
    return out;
}

// Returns false for queries without the prefix and for unknown kinds, so "fault:nope" falls
// through to an ordinary catalogue search for that text.
bool FeedResponder::serveFault(
    ServerState& state, const std::string& query, int start, const httplib::Request& req, httplib::Response& res)
{
    if (query.rfind("fault:", 0) != 0)
        return false;
    const std::string kind = query.substr(6);
    // The settings are copied once, so a setting changed while this request runs does not affect
    // it.
    const Settings settings = state.settings();
    if (kind == "stall") {
        // Holds the request for the stall limit, then answers with an empty page.
        state.wait(req, settings.stallLimitMs);
        res.set_content(page({}, start, 50, query, state.options().videoHost), kFeedType);
    } else if (kind == "stall-body") {
        // The headers and the feed's first bytes at once, then silence.
        res.set_chunked_content_provider(kFeedType,
            [&state, &req, stallMs = settings.stallLimitMs](size_t, httplib::DataSink& sink) {
                if (!sink.write(kFeedHead, std::char_traits<char>::length(kFeedHead)))
                    return false;
                state.wait(req, stallMs);
                sink.done();
                return true;
            });
    } else if (kind == "malformed") {
        std::string body = page(Catalogue::instance().search("amber lanterns"), 1, 50, query,
            state.options().videoHost);
        // Cuts the document at two thirds, usually inside an element, then appends an unterminated
        // element with a bare "&amp" entity.
        body.resize(body.size() * 2 / 3);
        body += "<entry><media:group><media:title>Broken &amp entity</media:title";
        res.set_content(body, kFeedType);
    } else if (kind == "bomb") {
        res.set_content(bomb(), kFeedType);
    } else if (kind == "bomb-wide") {
        res.set_content(wideBomb(), kFeedType);
    } else if (kind == "huge") {
        const std::string head = std::string(kFeedHead) + "<!-- ";
        const std::string tail = " --></feed>\n";
        // The total is at least the head and tail together, so a small huge_bytes still gives a
        // complete document made of just those two.
        const size_t total = std::max(static_cast<size_t>(settings.hugeBytes), head.size() + tail.size());
        // Giving the length up front lets the reply carry a Content-Length; this content type has
        // no charset.
        res.set_content_provider(total, "application/atom+xml",
            [&state, head, tail, total](size_t offset, size_t length, httplib::DataSink& sink) {
                if (state.stopped())
                    return false;
                // Head, filler, tail: a well-formed, pointless document.
                const size_t n = std::min<size_t>(length, 64 * 1024);
                const size_t end = offset + n;
                const size_t tailStart = total - tail.size();
                // Each chunk starts as filler, then the bytes that fall inside the head or the
                // tail are overwritten. A chunk that spans neither stays all 'x'.
                std::string chunk(n, 'x');
                for (size_t i = offset; i < std::min(end, head.size()); ++i)
                    chunk[i - offset] = head[i];
                for (size_t i = std::max(offset, tailStart); i < end; ++i)
                    chunk[i - offset] = tail[i - tailStart];
                return sink.write(chunk.data(), chunk.size());
            });
    } else if (kind == "500") {
        res.status = 500;
        res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>\n", "text/html");
    } else if (kind == "page2") {
        // Only the first page is served: the tape-loop search has 180 matches, so a client asking
        // for the next page gets a 500.
        if (start > 1) {
            res.status = 500;
            res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>\n", "text/html");
        } else {
            res.set_content(page(Catalogue::instance().search("tape loop"), 1, 50, query, state.options().videoHost),
                kFeedType);
        }
    } else if (kind == "empty") {
        // A 200 reply with the feed content type and an empty body.
        res.set_content("", kFeedType);
    } else {
        return false;
    }
    return true;
}

void FeedResponder::serve(ServerState& state, const httplib::Request& req, httplib::Response& res)
{
    const std::string query = req.get_param_value("q");
    // start-index is at least 1, and max-results defaults to 25 and is clamped to 0 to 50, so 80
    // gives 50.
    const int start = std::max(1, intParam(req, "start-index", 1));
    const int count = std::clamp(intParam(req, "max-results", 25), 0, 50);
    if (serveFault(state, query, start, req, res))
        return;
    res.set_content(page(Catalogue::instance().search(query), start, count, query, state.options().videoHost),
        kFeedType);
}

} // namespace sandbox
