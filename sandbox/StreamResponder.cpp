/*
 * Answers media requests. serveSigned checks the signed address, looks up the track and its itag,
 * and then picks that stream's fault: a redirect, an error status, or a Mode handed to serveMedia.
 * serveMedia opens the cached media file and installs an httplib content provider that reads it in
 * slices with pread. The Mode decides the headers, where the body is cut, and how fast it goes.
 * ServerState keeps per-stream GET counts under keys such as "ID/ITAG", so what each request sees
 * depends on the order of earlier requests for that stream.
 */
#include "sandbox/StreamResponder.h"

#include "sandbox/Catalogue.h"
#include "sandbox/ServerState.h"
#include "sandbox/StreamSigner.h"

#include <httplib.h>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sandbox {

namespace {

// An error or redirect page goes out whole: the library would cut it to the ranges of
// the request, or answer 416 for ranges past its end. The request is the
// server's own object, so its ranges can be dropped.
void plainStatus(const httplib::Request& req, httplib::Response& res, int status, const std::string& text)
{
    const_cast<httplib::Request&>(req).ranges.clear();
    res.status = status;
    res.set_content("<html><body><h1>" + std::to_string(status) + " " + text + "</h1></body></html>\n", "text/html");
}

void redirect(const httplib::Request& req, httplib::Response& res, const std::string& location, int status = 302)
{
    const_cast<httplib::Request&>(req).ranges.clear(); // the page goes whole, as an error page does
    res.status = status;
    res.set_header("Location", location);
    res.set_content("<html><body>Moved <a href=\"" + location + "\">here</a></body></html>\n", "text/html");
}

// Owns the media descriptor. The content providers share it, so the file stays open until httplib
// drops the last provider, and it is closed once.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool validFormat(int itag)
{
    const auto& f = Catalogue::formats();
    return std::find(f.begin(), f.end(), itag) != f.end();
}

// Works on httplib's pairs, where -1 marks an absent end. For a 1000-byte file, "bytes=1000-",
// "bytes=500-400" and "bytes=-0" fail, while "bytes=-300" passes.
bool rangesSatisfiable(const httplib::Request& req, size_t size)
{
    for (const auto& [first, last] : req.ranges) {
        if (first >= 0 && static_cast<size_t>(first) >= size)
            return false;
        if (first >= 0 && last >= 0 && last < first)
            return false;
        if (first < 0 && last <= 0)
            return false;
    }
    return true;
}

// A missing or non-numeric itag falls back to 43, so stream keys and redirect addresses still
// carry a number.
int itagParam(const httplib::Request& req)
{
    try {
        return std::stoi(req.get_param_value("itag"));
    } catch (...) {
        return 43;
    }
}

} // namespace

void StreamResponder::serveSigned(ServerState& state, const httplib::Request& req, httplib::Response& res)
{
    std::string id;
    int itag = 0;
    // The lambda reports whether an item is present separately from its value, so an item sent
    // with an empty value is told apart from an absent one.
    const bool ok = StreamSigner::verify(
        [&req](const std::string& name, bool* found) {
            *found = req.has_param(name.c_str());
            return req.get_param_value(name.c_str());
        },
        &id, &itag);
    if (!ok) {
        plainStatus(req, res, 403, "Forbidden");
        return;
    }
    const Track* t = Catalogue::instance().find(id);
    // The signature check does not consult the catalogue, so an unknown id or an unlisted itag
    // still gets 404 here.
    if (!t || !validFormat(itag)) {
        plainStatus(req, res, 404, "Not Found");
        return;
    }
    const std::string base = state.baseUrl();
    const std::string where = "v=" + t->id + "&itag=" + std::to_string(itag);
    switch (t->faultFor(itag)) {
    case StreamFault::None: serveMedia(state, *t, Mode::Normal, req, res); return;
    case StreamFault::Redirect: redirect(req, res, base + "/media/" + t->id + "?itag=" + std::to_string(itag)); return;
    case StreamFault::MovedPermanently:
        redirect(req, res, base + "/media/" + t->id + "?itag=" + std::to_string(itag), 301);
        return;
    // Starts with left=2. /hop sends to /hop with left=1, which sends to /media, so the client
    // follows three redirects in all.
    case StreamFault::RedirectChain: redirect(req, res, base + "/hop?" + where + "&left=2"); return;
    // /loop flips side between a and b on every hop and never reaches the media.
    case StreamFault::RedirectLoop: redirect(req, res, base + "/loop?" + where + "&side=a"); return;
    case StreamFault::Forbidden: plainStatus(req, res, 403, "Forbidden"); return;
    case StreamFault::NotFound: plainStatus(req, res, 404, "Not Found"); return;
    case StreamFault::HeadHang:
        // Only a HEAD stalls, for up to stall_ms. A false wait answers 503; otherwise the normal
        // stream follows, and a GET is served at once.
        if (req.method == "HEAD") {
            if (!state.wait(req, state.settings().stallLimitMs)) {
                plainStatus(req, res, 503, "Service Unavailable");
                return;
            }
        }
        serveMedia(state, *t, Mode::Normal, req, res);
        return;
    case StreamFault::ZeroLength: serveMedia(state, *t, Mode::ZeroLength, req, res); return;
    case StreamFault::ZeroLengthOnce: {
        // Only the GET counted first for this ID/itag gets the empty body. HEADs and later GETs
        // get the stream.
        const bool first = req.method == "GET" && state.countGet(t->id + "/" + std::to_string(itag)) == 0;
        serveMedia(state, *t, first ? Mode::ZeroLength : Mode::Normal, req, res);
        return;
    }
    case StreamFault::NoLength: serveMedia(state, *t, Mode::NoLength, req, res); return;
    case StreamFault::Drop: serveMedia(state, *t, Mode::Drop, req, res); return;
    case StreamFault::Slow: serveMedia(state, *t, Mode::Slow, req, res); return;
    case StreamFault::ShiftingTag: serveMedia(state, *t, Mode::ShiftingTag, req, res); return;
    case StreamFault::IgnoresRange: serveMedia(state, *t, Mode::IgnoresRange, req, res); return;
    case StreamFault::DropFirst: serveMedia(state, *t, Mode::DropFirst, req, res); return;
    case StreamFault::DropThenGone: serveMedia(state, *t, Mode::DropThenGone, req, res); return;
    }
}

void StreamResponder::servePlain(
    ServerState& state, const std::string& path, const httplib::Request& req, httplib::Response& res)
{
    const Track* t = Catalogue::instance().find(path.substr(std::string("/media/").size()));
    if (!t) {
        plainStatus(req, res, 404, "Not Found");
        return;
    }
    serveMedia(state, *t, Mode::Normal, req, res);
}

void StreamResponder::serveHop(ServerState& state, const httplib::Request& req, httplib::Response& res)
{
    const Track* t = Catalogue::instance().find(req.get_param_value("v"));
    if (!t) {
        plainStatus(req, res, 404, "Not Found");
        return;
    }
    int left = 0;
    // An absent or unreadable left stays 0, which redirects straight to /media.
    try {
        left = std::stoi(req.get_param_value("left"));
    } catch (...) {
    }
    const std::string itag = std::to_string(itagParam(req));
    if (left > 1)
        redirect(req, res, state.baseUrl() + "/hop?v=" + t->id + "&itag=" + itag + "&left=" + std::to_string(left - 1));
    else
        redirect(req, res, state.baseUrl() + "/media/" + t->id + "?itag=" + itag);
}

void StreamResponder::serveLoop(ServerState& state, const httplib::Request& req, httplib::Response& res)
{
    // The track is not looked up, so the loop goes on for any v.
    const std::string side = req.get_param_value("side") == "a" ? "b" : "a";
    redirect(req, res, state.baseUrl() + "/loop?v=" + req.get_param_value("v") + "&itag=" + std::to_string(itagParam(req))
            + "&side=" + side);
}

void StreamResponder::serveMedia(
    ServerState& state, const Track& track, Mode mode, const httplib::Request& req, httplib::Response& res)
{
    const std::string type = MediaCache::contentType(track);
    // Returns before the file is fetched or any GET is counted: 200 with an empty body, even for a
    // ranged request.
    if (mode == Mode::ZeroLength) {
        res.status = 200; // whatever range was asked for
        res.set_content("", type);
        return;
    }
    std::string error;
    // An empty path means ensure failed, and its reason goes into the 503 page.
    const std::string path = state.media().ensure(track, &error);
    if (path.empty()) {
        plainStatus(req, res, 503, "Media unavailable: " + error);
        return;
    }
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0) {
        plainStatus(req, res, 503, "Media unavailable");
        return;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // Keeps a local copy, so every provider call of this response uses the same values even if a
    // test changes the settings while it streams.
    const Settings settings = state.settings();
    const std::string key = track.id + "/" + std::to_string(itagParam(req));
    // Which GET of this stream this is (HEADs are not counted).
    const int getIndex = req.method == "GET" ? state.countGet(key) : -1;
    // DropThenGone cuts the first GET below and answers 404 to every later GET. A HEAD has index
    // -1 and streams normally.
    if (mode == Mode::DropThenGone && getIndex > 0) {
        plainStatus(req, res, 404, "Not Found");
        return;
    }
    if (mode == Mode::IgnoresRange) {
        // Without its ranges the library sends the whole body with 200, as
        // such servers do.
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = 200;
    }
    // NoLength advertises "none" and gets no ETag. Every other mode gets a validator built from
    // the media key and the file size.
    res.set_header("Accept-Ranges", mode == Mode::NoLength ? "none" : "bytes");
    if (mode != Mode::NoLength) {
        // A validator that stays while the media file stays; the shifting
        // stream counts every request into it.
        std::string tag = track.mediaKey + "-" + std::to_string(size);
        // The count is taken on every request, HEADs included, so the suffix changes from one
        // request to the next even for the same bytes.
        if (mode == Mode::ShiftingTag)
            tag += "-" + std::to_string(state.countGet("etag/" + key));
        res.set_header("ETag", "\"" + tag + "\"");
    }
    if (mode == Mode::NoLength) {
        res.status = 200;
    } else if (!rangesSatisfiable(req, size)) {
        // The library would answer these with a nonsensical length.
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.set_content("", "text/plain");
        return;
    }
    ServerState* s = &state;

    // Reads [offset, offset + length) in slices; stops when the sandbox stops.
    auto readInto = [file, s](size_t offset, size_t length, httplib::DataSink& sink) {
        char buf[64 * 1024];
        while (length > 0) {
            if (s->stopped())
                return false;
            // Reads at most 64 KiB per pread and checks stopped() before each slice, so stopping
            // the sandbox ends long bodies promptly.
            const size_t n = std::min(length, sizeof buf);
            const ssize_t got = ::pread(file->fd, buf, n, static_cast<off_t>(offset));
            // A read error or an early end of file ends the body instead of sending fewer bytes
            // than asked.
            if (got <= 0)
                return false;
            if (!sink.write(buf, static_cast<size_t>(got)))
                return false;
            offset += static_cast<size_t>(got);
            length -= static_cast<size_t>(got);
        }
        return true;
    };

    // A drop-first stream cuts the first drop_count GETs that reach the cut
    // byte, whatever piece of the stream they ask for.
    bool cutNow = mode == Mode::DropThenGone && getIndex == 0;
    // Only GETs can be cut. The cut byte must lie inside the requested piece: a single range
    // supplies its bounds, a suffix "-B" covers the last B bytes, and several ranges count as the
    // whole file. With size 1000 and drop_after 600, "bytes=0-499" ends at 500 and is not cut,
    // while "bytes=-500" covers 500..999 and is.
    if (mode == Mode::DropFirst && getIndex >= 0) {
        const size_t cut = static_cast<size_t>(settings.dropAfter);
        size_t first = 0;
        size_t end = size;
        if (req.ranges.size() == 1) {
            const auto [a, b] = req.ranges.front();
            first = a >= 0 ? static_cast<size_t>(a) : size - std::min(size, static_cast<size_t>(b));
            end = a >= 0 && b >= 0 ? std::min(size, static_cast<size_t>(b) + 1) : size;
        }
        // Because && short-circuits, the cut counter moves only for GETs whose piece contains the
        // cut byte, so uncut GETs do not use up drop_count.
        cutNow = first <= cut && cut < end && state.countGet("cut/" + key) < settings.dropCount;
    }
    if (cutNow)
        mode = Mode::Drop;
    else if (mode == Mode::DropFirst)
        mode = Mode::Normal;

    switch (mode) {
    case Mode::Normal:
    case Mode::ZeroLength:
    case Mode::ShiftingTag:
    case Mode::IgnoresRange:
    case Mode::DropFirst:
    case Mode::DropThenGone:
        // Each call sends at most 1 MiB. httplib calls again with later offsets until the range is
        // complete.
        res.set_content_provider(size, type, [readInto](size_t offset, size_t length, httplib::DataSink& sink) {
            return readInto(offset, std::min<size_t>(length, 1 << 20), sink);
        });
        return;
    case Mode::NoLength:
        // Without a length the body ends with the connection; returning
        // false after the last byte is what closes it.
        res.set_header("Connection", "close");
        // Once offset reaches the file size, the provider returns false, which ends the body.
        res.set_content_provider(type, [readInto, size](size_t offset, httplib::DataSink& sink) {
            if (offset < size)
                return readInto(offset, std::min<size_t>(size - offset, 1 << 20), sink);
            return false;
        });
        return;
    case Mode::Drop: {
        const size_t cut = static_cast<size_t>(settings.dropAfter);
        // Sends only the bytes before drop_after and then returns false while the declared length
        // is still unmet. With drop_after 65536, a full GET gets bytes 0..65535 and no more.
        res.set_content_provider(size, type, [readInto, cut](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= cut)
                return false;
            return readInto(offset, std::min(length, cut - offset), sink);
        });
        return;
    }
    case Mode::Slow: {
        // One slice per call, then a 100 ms wait, gives about slow_rate bytes per second; a
        // slow_rate of 65536 gives 6553-byte slices. A slice is at least one byte, and a false
        // wait ends the body.
        const size_t slice = std::max<size_t>(1, static_cast<size_t>(settings.slowRate) / 10);
        res.set_content_provider(size, type,
            [readInto, slice, s, &req](size_t offset, size_t length, httplib::DataSink& sink) {
                if (!readInto(offset, std::min(length, slice), sink))
                    return false;
                return s->wait(req, 100);
            });
        return;
    }
    }
}

} // namespace sandbox
