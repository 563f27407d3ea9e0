/*
 * Answers the /_sandbox/ control paths by comparing the exact path, and reads or changes the
 * shared ServerState. catalogueJson turns the catalogue into JSON, using faultName and layoutName
 * to give the enum values readable labels.
 */
#include "sandbox/ControlResponder.h"

#include "sandbox/Catalogue.h"
#include "sandbox/ServerState.h"
#include "sandbox/StreamSigner.h"
#include "sandbox/TextCodec.h"

#include <httplib.h>

namespace sandbox {

namespace {

// These labels are the values that /_sandbox/catalogue reports; "?" covers any value that does not
// match an enumerator.
const char* faultName(StreamFault f)
{
    switch (f) {
    case StreamFault::None: return "none";
    case StreamFault::Redirect: return "redirect";
    case StreamFault::MovedPermanently: return "301";
    case StreamFault::RedirectChain: return "redirect-chain";
    case StreamFault::RedirectLoop: return "redirect-loop";
    case StreamFault::Forbidden: return "403";
    case StreamFault::NotFound: return "404";
    case StreamFault::HeadHang: return "head-hang";
    case StreamFault::ZeroLength: return "zero-length";
    case StreamFault::ZeroLengthOnce: return "zero-length-once";
    case StreamFault::NoLength: return "no-length";
    case StreamFault::Drop: return "drop";
    case StreamFault::Slow: return "slow";
    case StreamFault::ShiftingTag: return "shifting-etag";
    case StreamFault::IgnoresRange: return "ignores-range";
    case StreamFault::DropFirst: return "drop-first";
    case StreamFault::DropThenGone: return "drop-then-gone";
    }
    return "?";
}

const char* layoutName(MapLayout l)
{
    switch (l) {
    case MapLayout::CommaSigItem: return "comma-sig-item";
    case MapLayout::AmpSignature: return "amp-signature";
    case MapLayout::CommaInlineSig: return "comma-inline-sig";
    case MapLayout::SingleStream: return "single-stream";
    case MapLayout::NoSignature: return "no-signature";
    }
    return "?";
}

} // namespace

std::string ControlResponder::catalogueJson()
{
    using text::jsonString;
    // Builds the JSON by hand: strings go through jsonString, and numbers are written with
    // to_string.
    std::string out = "{\"version\":" + jsonString(Catalogue::version()) + ",\"tracks\":[";
    bool first = true;
    for (const Track& t : Catalogue::instance().tracks()) {
        // Each track starts on its own line, with a comma before every track except the first.
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"id\":" + jsonString(t.id) + ",\"artist\":" + jsonString(t.artist) + ",\"title\":"
            + jsonString(t.title) + ",\"album\":" + jsonString(t.album) + ",\"feed_title\":"
            + jsonString(t.feedTitleText()) + ",\"seconds\":" + std::to_string(t.seconds) + ",\"media\":"
            + jsonString(t.media == MediaKind::Audio ? "audio" : (t.media == MediaKind::Video ? "video" : "large"))
            + ",\"layout\":" + jsonString(layoutName(t.layout)) + ",\"faults\":{";
        bool firstFault = true;
        // std::map yields the formats in ascending number order, and each number is quoted because
        // JSON object keys must be strings, as in {"34":"404","43":"404"}.
        for (const auto& [itag, fault] : t.faults) {
            out += (firstFault ? "" : ",") + jsonString(std::to_string(itag)) + ":" + jsonString(faultName(fault));
            firstFault = false;
        }
        out += "}}";
    }
    return out + "\n]}\n";
}

void ControlResponder::serve(ServerState& state, const std::string& path, const httplib::Request& req,
    httplib::Response& res)
{
    const char* const json = "application/json; charset=utf-8";
    if (path == "/_sandbox/log") {
        res.set_content(state.log().toJson(), json);
    } else if (path == "/_sandbox/reset") {
        state.reset();
        res.set_content("{\"reset\":true}\n", json);
    } else if (path == "/_sandbox/settings") {
        // Settings are applied one at a time in the order given. The first rejected one stops with
        // a 400, and those already applied stay in effect.
        for (const auto& [name, value] : req.params) {
            if (!state.applySetting(name, value)) {
                res.status = 400;
                res.set_content("{\"error\":" + text::jsonString("bad setting " + name + "=" + value) + "}\n", json);
                return;
            }
        }
        // Replies with the complete settings after the change, not only the values that were sent.
        res.set_content(state.settings().toJson(), json);
    } else if (path == "/_sandbox/stream") {
        const Track* t = Catalogue::instance().find(req.get_param_value("v"));
        // If itag is absent or std::stoi throws, 43 is kept; std::stoi reads a leading number, so
        // "22x" gives 22.
        int itag = 43;
        try {
            if (req.has_param("itag"))
                itag = std::stoi(req.get_param_value("itag"));
        } catch (...) {
        }
        // The id is checked only after itag is parsed, so an unknown id answers 404 whatever itag
        // holds.
        if (!t) {
            res.status = 404;
            res.set_content("unknown video\n", "text/plain");
            return;
        }
        res.set_content(StreamSigner::address(state.baseUrl(), *t, itag, true) + "\n", "text/plain");
    } else if (path == "/_sandbox/catalogue") {
        res.set_content(catalogueJson(), json);
    } else if (path == "/_sandbox/health") {
        res.set_content("ok\n", "text/plain");
    } else {
        res.status = 404;
        res.set_content("{\"error\":\"unknown control path\"}\n", json);
    }
}

} // namespace sandbox
