#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sandbox {

struct Track;

// Stream addresses and their signatures. A signature is a keyed hash over the
// values of the signed items ("sparams"), in the order sparams lists them;
// the address's host, port and path are not part of it.
class StreamSigner {
public:
    using Items = std::vector<std::pair<std::string, std::string>>;

    static std::vector<std::string> signedNames(const Track& track);
    // Every query item a stream address of this track and format carries,
    // signature excluded.
    static std::map<std::string, std::string> itemValues(const Track& track, int itag);
    static std::string signature(const Items& signedItems);
    static std::string signatureFor(const Track& track, int itag);

    // The stream address as the service hands it out: base is
    // "http://127.0.0.1:PORT". With signatureInside the address carries a
    // "signature" item; otherwise the signature travels beside it.
    static std::string address(const std::string& base, const Track& track, int itag, bool signatureInside);

    // Checks a request's items. param(name, found) yields an item's value.
    // On success videoId and itag receive what the address names.
    static bool verify(const std::function<std::string(const std::string&, bool*)>& param, std::string* videoId,
        int* itag);

    static std::string encodeVideoId(const std::string& id);
    static std::string decodeVideoId(const std::string& encoded);
};

} // namespace sandbox
