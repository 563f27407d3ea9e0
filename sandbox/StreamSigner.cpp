/*
 * Builds the sandbox's signed stream addresses and checks them when they come back. itemValues
 * lists every query item of an address, and signedNames picks the items the signature covers.
 * signature hashes their names and values, in that order, together with a fixed key. address
 * writes every item into one query, and verify recomputes the signature over whatever items the
 * request's own sparams names.
 */
#include "sandbox/StreamSigner.h"

#include "sandbox/Catalogue.h"
#include "sandbox/TextCodec.h"

#include <cstdint>
#include <cstdlib>

namespace sandbox {

namespace {

const char kKey[] = "velotune-sandbox/stream-key/1";

// 64-bit FNV-1a over the bytes of s. It starts from h, so calls can be chained.
std::uint64_t fnv1a(std::uint64_t h, const std::string& s)
{
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The first 11 hex digits of the hash of the id followed by "upn", so a video always gets the same
// value.
std::string upnFor(const std::string& id)
{
    // A stable per-video token that looks like the service's.
    return text::hex64(fnv1a(1469598103934665603ull, id + "upn")).substr(0, 11);
}

} // namespace

std::vector<std::string> StreamSigner::signedNames(const Track& track)
{
    if (track.gcr)
        return { "id", "ip", "ipbits", "gcr", "itag", "source", "upn", "expire" };
    return { "id", "ip", "ipbits", "itag", "source", "upn", "expire" };
}

std::string StreamSigner::encodeVideoId(const std::string& id)
{
    return "o-" + text::hex(id);
}

std::string StreamSigner::decodeVideoId(const std::string& encoded)
{
    // Needs the "o-" prefix and an even length. "o-" alone decodes to an empty id, which verify
    // rejects.
    if (encoded.size() < 2 || encoded.compare(0, 2, "o-") != 0 || encoded.size() % 2 != 0)
        return {};
    std::string out;
    for (size_t i = 2; i + 1 < encoded.size(); i += 2) {
        const std::string byte = encoded.substr(i, 2);
        char* end = nullptr;
        const long v = std::strtol(byte.c_str(), &end, 16);
        if (end != byte.c_str() + 2)
            return {};
        out += static_cast<char>(v);
    }
    return out;
}

std::map<std::string, std::string> StreamSigner::itemValues(const Track& track, int itag)
{
    std::map<std::string, std::string> v;
    v["id"] = encodeVideoId(track.id);
    v["ip"] = "127.0.0.1";
    v["ipbits"] = "8";
    v["itag"] = std::to_string(itag);
    v["source"] = "youtube";
    v["upn"] = upnFor(track.id);
    v["expire"] = "1893456000";
    // Only gcr tracks carry gcr, as in signedNames, so signatureFor finds every signed name in
    // this map.
    if (track.gcr)
        v["gcr"] = "us";
    v["key"] = "yt1";
    v["ms"] = "au";
    v["mt"] = "1357000000";
    v["mv"] = "m";
    v["fexp"] = "907508,916624,920704";
    // address percent-encodes these commas as %2C.
    v["sparams"] = text::join(signedNames(track), ",");
    return v;
}

std::string StreamSigner::signature(const Items& signedItems)
{
    std::string data;
    for (const auto& [name, value] : signedItems)
        data += name + "=" + value + "\n";
    const std::uint64_t a = fnv1a(fnv1a(1469598103934665603ull, kKey), data);
    // The second hash starts from the first, mixed with a constant, and covers the data and then
    // the key. The result is two 16-digit upper-case hex words joined by a dot.
    const std::uint64_t b = fnv1a(fnv1a(a ^ 0x9E3779B97F4A7C15ull, data), kKey);
    return text::hex64(a) + "." + text::hex64(b);
}

std::string StreamSigner::signatureFor(const Track& track, int itag)
{
    const auto values = itemValues(track, itag);
    Items items;
    for (const auto& name : signedNames(track))
        items.emplace_back(name, values.at(name));
    return signature(items);
}

std::string StreamSigner::address(const std::string& base, const Track& track, int itag, bool signatureInside)
{
    const auto v = itemValues(track, itag);
    // The service's own order: signed and unsigned items mixed, sparams
    // early, expire last.
    std::string q = "upn=" + v.at("upn") + "&sparams=" + text::percentEncode(v.at("sparams")) + "&fexp="
        + text::percentEncode(v.at("fexp"));
    if (signatureInside)
        q += "&signature=" + signatureFor(track, itag);
    q += "&key=yt1&ms=au&mt=" + v.at("mt") + "&mv=m&source=youtube&ipbits=8&itag=" + v.at("itag")
        + "&ip=127.0.0.1";
    if (track.gcr)
        q += "&gcr=us";
    q += "&id=" + v.at("id") + "&expire=" + v.at("expire");
    return base + "/videoplayback?" + q;
}

bool StreamSigner::verify(
    const std::function<std::string(const std::string&, bool*)>& param, std::string* videoId, int* itag)
{
    bool found = false;
    const std::string sparams = param("sparams", &found);
    if (!found || sparams.empty())
        return false;
    const auto names = text::split(sparams, ',');
    bool hasId = false;
    bool hasItag = false;
    Items items;
    // Takes the signed items from the request's own sparams, in its order. A listed name the
    // request lacks counts with an empty value.
    for (const auto& name : names) {
        bool present = false;
        const std::string value = param(name, &present);
        items.emplace_back(name, value);
        hasId = hasId || name == "id";
        hasItag = hasItag || name == "itag";
    }
    // id and itag must both be signed, so the answer cannot name an unsigned video or format.
    if (!hasId || !hasItag)
        return false;
    bool hasSignature = false;
    std::string given = param("signature", &hasSignature);
    // Reads "sig" only when "signature" is absent.
    if (!hasSignature)
        given = param("sig", &hasSignature);
    if (!hasSignature || given != signature(items))
        return false;
    *videoId = decodeVideoId(param("id", &found));
    try {
        *itag = std::stoi(param("itag", &found));
    } catch (...) {
        return false;
    }
    // A badly encoded id decodes to an empty id and fails here, even after the signature matched.
    return !videoId->empty();
}

} // namespace sandbox
