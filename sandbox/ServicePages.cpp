/*
 * Answers the suggestion and vendor paths, with each reply shaped by the current settings.
 * serveVendor() reports whether it handled the path, and the caller falls back to serveNotFound()
 * when it did not. The updater download can be served whole, without a length, cut short, endless,
 * one byte a second or oversized, and its signature can be missing or made for different bytes.
 */
#include "sandbox/ServicePages.h"

#include "sandbox/Catalogue.h"
#include "sandbox/HugeBody.h"
#include "sandbox/ServerState.h"
#include "sandbox/TextCodec.h"
#include "sandbox/UpdaterSigner.h"

#include <httplib.h>

#include <set>

namespace sandbox {

namespace {

const char kUpdaterPath[] = "/update/velotune_updater.exe";
const char kSignaturePath[] = "/update/velotune_updater.exe.sig";

// The stand-in updater: when run, it notes its arguments in a file beside
// itself, so a test sees whether (and how) the program started it.
const std::string& updaterScript()
{
    static const std::string script = "#!/bin/sh\n# Velotune updater stand-in: notes that it ran.\n"
                                      "printf '%s\\n' \"$@\" > \"$0.ran\"\n";
    return script;
}

// The updater as the "updater" setting serves it. HEAD always announces the
// script's own size (none for nolength), so the fault shows in the GET.
void serveUpdater(ServerState& state, const httplib::Request& req, httplib::Response& res)
{
    // The settings are read once as a copy, so a change made during the download does not switch
    // modes midway.
    const std::string mode = state.settings().updater;
    const std::string& body = updaterScript();
    const char* type = "application/octet-stream";
    // Kept as a pointer for the content providers, which run after this function returns while the
    // body is written.
    ServerState* s = &state;
    if (req.method == "HEAD" || mode == "signed" || mode == "unsigned" || mode == "badsig") {
        if (mode == "nolength")
            res.set_content_provider(type, [](size_t, httplib::DataSink&) { return false; });
        else
            res.set_content(body, type);
        return;
    }
    if (mode == "nolength") {
        res.set_header("Connection", "close");
        res.set_content_provider(type, [body](size_t offset, httplib::DataSink& sink) {
            // Writes whatever remains from offset, and returns false once offset reaches the
            // script's size, which ends the body.
            return offset < body.size() && sink.write(body.data() + offset, body.size() - offset);
        });
    } else if (mode == "truncated") {
        // The whole length announced, half of it sent, then the connection cut.
        const size_t half = body.size() / 2;
        // The provider works with the whole length announced but stops at half. For a 60-byte
        // script it sends bytes 0 to 29, and once offset reaches 30 it returns false.
        res.set_content_provider(body.size(), type, [body, half](size_t offset, size_t, httplib::DataSink& sink) {
            return offset < half && sink.write(body.data() + offset, half - offset);
        });
    } else if (mode == "endless") {
        // No length, and filler for as long as the client reads.
        res.set_header("Connection", "close");
        res.set_content_provider(type, [s, body](size_t offset, httplib::DataSink& sink) {
            if (s->stopped())
                return false;
            // The first call sends the script itself; each later call adds 64 KiB of filler until
            // a stop or a failed write.
            if (offset == 0)
                return sink.write(body.data(), body.size());
            const std::string filler(64 * 1024, '#');
            return sink.write(filler.data(), filler.size());
        });
    } else if (mode == "trickle") {
        // One byte a second: never idle, never done.
        res.set_content_provider(body.size(), type, [s, body, &req](size_t offset, size_t, httplib::DataSink& sink) {
            // Sends the byte at offset, then waits a second. wait() returns false on stop or when
            // the client hangs up, which ends the reply.
            return sink.write(body.data() + offset, 1) && s->wait(req, 1000);
        });
    } else if (mode == "oversize") {
        // More than the size query announced, and said so.
        std::string big = body + std::string(1 << 20, '#');
        // set_content gives the length of the enlarged body, script plus 1 MiB, so the header
        // agrees with what is sent.
        res.set_content(big, type);
    }
}

// One suggestion object, leaving out the album and track keys when they are empty: an artist alone
// gives just the artist key.
std::string doc(const std::string& artist, const std::string& album, const std::string& track)
{
    using text::jsonString;
    std::string d = "{\"artist\":" + jsonString(artist);
    if (!album.empty())
        d += ",\"album\":" + jsonString(album);
    if (!track.empty())
        d += ",\"track\":" + jsonString(track);
    return d + "}";
}

std::string helpPage(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title
        + " - Velotune</title></head><body><h1>" + title + "</h1>\n" + body + "\n</body></html>\n";
}

} // namespace

std::string ServicePages::suggestionsJson(const std::string& query)
{
    // Matching is a substring test on case-folded text, and a query with no words yields no
    // suggestions.
    const std::string q = text::foldCase(query);
    std::vector<std::string> docs;
    if (!text::splitWords(q).empty()) {
        std::set<std::string> seen;
        int n = 0;
        for (const Track& t : Catalogue::instance().tracks()) {
            // Once ten docs exist, no further track adds anything. The artist and album docs of
            // the track being examined can still push the count a little past ten.
            if (!t.suggest || docs.size() >= 10)
                continue;
            const bool artistHit = text::foldCase(t.artist).find(q) != std::string::npos;
            const bool albumHit = !t.album.empty() && text::foldCase(t.album).find(q) != std::string::npos;
            const bool trackHit = text::foldCase(t.artist + " " + t.title).find(q) != std::string::npos
                || text::foldCase(t.title).find(q) != std::string::npos;
            // The "a:" and "b:" prefixes keep an artist and an album of the same name apart, so
            // each is suggested once.
            if (artistHit && seen.insert("a:" + t.artist).second)
                docs.push_back(doc(t.artist, "", ""));
            if (albumHit && seen.insert("b:" + t.album).second)
                docs.push_back(doc(t.artist, t.album, ""));
            if ((trackHit || artistHit) && docs.size() < 10) {
                // Every other track suggestion comes without its album.
                docs.push_back(doc(t.artist, (n++ % 2) ? "" : t.album, t.title));
            }
        }
    }
    // numFound is the number of docs actually returned.
    return "{\"response\":{\"numFound\":" + std::to_string(docs.size()) + ",\"start\":0,\"maxScore\":1.0,\"docs\":["
        + text::join(docs, ",") + "]}}\n";
}

void ServicePages::serveSuggestions(ServerState& state, const httplib::Request& req, httplib::Response& res)
{
    const std::string mode = state.settings().suggest;
    if (mode == "html") {
        res.set_content("<html><head><title>503</title></head><body>Service Temporarily Unavailable</body></html>\n",
            "text/html");
    } else if (mode == "empty") {
        res.set_content("", "application/json");
    } else if (mode == "huge") {
        // serveHugeBody is given the opening of a suggestion reply as its start.
        serveHugeBody(state, res, "{\"response\":{\"numFound\":1,\"docs\":[{\"a\":\"", "application/json");
    } else {
        res.set_content(suggestionsJson(req.get_param_value("q")), "application/json; charset=utf-8");
    }
}

bool ServicePages::serveVendor(
    ServerState& state, const std::string& path, const httplib::Request& req, httplib::Response& res)
{
    if (path == "/update/update.php") {
        const std::string mode = state.settings().update;
        // By default the reply body is the mode's own text. Mode "empty" sends nothing, and mode
        // "updater" sends the updater's address on the vendor host.
        std::string body = mode;
        if (mode == "empty")
            body.clear();
        else if (mode == "updater")
            body = "http://" + state.options().vendorHost + kUpdaterPath;
        res.set_content(body, "text/html; charset=utf-8");
        return true;
    }
    if (path == kUpdaterPath) {
        serveUpdater(state, req, res);
        return true;
    }
    if (path == kSignaturePath) {
        const std::string mode = state.settings().updater;
        if (mode == "unsigned")
            return false; // 404
        // badsig: a well-formed signature of another file.
        res.set_content(UpdaterSigner::sign(mode == "badsig" ? updaterScript() + "\n" : updaterScript()),
            "application/octet-stream");
        // For "badsig" the signature is made over the script plus one newline, so it is well
        // formed but does not match the served bytes.
        return true;
    }
    if (path == "/pings/active.php" || path == "/pings/play.php") {
        res.set_content("OK", "text/html");
        return true;
    }
    if (path == "/forum") {
        res.set_content(helpPage("Forum", "<p>Questions and answers about Velotune.</p>"), "text/html; charset=utf-8");
        return true;
    }
    if (path == "/faq") {
        res.set_content(helpPage("FAQ", "<p>Frequently asked questions.</p>"), "text/html; charset=utf-8");
        return true;
    }
    if (path == "/how") {
        res.set_content(helpPage("How to use", "<h2 id=\"3-how_to_use\">3. How to use</h2><p>Search, play, download.</p>"),
            "text/html; charset=utf-8");
        return true;
    }
    // Both the root and an empty path get the home page.
    if (path == "/" || path.empty()) {
        res.set_content(helpPage("Velotune", "<p>Find music, listen to it and save it.</p>"), "text/html; charset=utf-8");
        return true;
    }
    return false;
}

void ServicePages::serveNotFound(httplib::Response& res)
{
    res.status = 404;
    res.set_content("<html><body><h1>404 Not Found</h1></body></html>\n", "text/html");
}

} // namespace sandbox
