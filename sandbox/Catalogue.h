#pragma once

#include <map>
#include <string>
#include <vector>

namespace sandbox {

enum class MediaKind { Audio, Video, Large };

// What a stream address of a track does when it is asked for.
enum class StreamFault {
    None,
    Redirect,       // 302 to a plain media address that serves
    MovedPermanently, // 301 to a plain media address that serves
    RedirectChain,  // three 302 hops, then the media
    RedirectLoop,   // two addresses that redirect to each other forever
    Forbidden,      // 403
    NotFound,       // 404
    HeadHang,       // HEAD never answers; GET serves
    ZeroLength,     // 200 with Content-Length: 0, always
    ZeroLengthOnce, // the first GET announces 0 bytes, later ones serve
    NoLength,       // no Content-Length; the end of the body is the end of the connection
    Drop,           // full length announced, connection dropped after a few bytes
    Slow,           // served at a low rate
    ShiftingTag,    // a new ETag on every request, as if the file changed each time
    IgnoresRange,   // announces byte ranges, answers every request with 200 and the whole body
    DropFirst,      // the first drop_count GETs that reach byte drop_after are cut there, later ones serve
    DropThenGone,   // the first GET is cut at byte drop_after, later ones answer 404
};

// How the video-information reply lays out the stream map.
enum class MapLayout {
    CommaSigItem,   // streams joined by ",url=", signature as a "sig" item
    AmpSignature,   // streams separated by "&url=", "signature=" inside the address
    CommaInlineSig, // ",url=", signature written as ",sig=", comma-glued fields
    SingleStream,   // one stream only: neither separator occurs twice
    NoSignature,    // streams carry no signature at all
};

enum class InfoFault { None, ServerError, Garbage, Huge };
enum class DurationAttr { Normal, Missing, Zero };
enum class WatchLayout { TitleSpan, PlaynavJson, NoStreamMap, NoTitle };

struct Track {
    std::string id; // 11 characters
    std::string artist;
    std::string title;
    std::string album;
    int seconds = 0; // real duration of the generated media
    MediaKind media = MediaKind::Audio;
    std::string mediaKey;  // cache file stem; tracks may share media
    std::string feedTitle; // media:title text as sent; empty means "artist - title"
    DurationAttr duration = DurationAttr::Normal;
    bool watchAddress = true; // media:player carries a "watch?v=" address
    MapLayout layout = MapLayout::CommaSigItem;
    bool gcr = false; // "gcr" among the signed names
    InfoFault info = InfoFault::None;
    WatchLayout watch = WatchLayout::TitleSpan;
    std::map<int, StreamFault> faults; // by format number
    bool suggest = true;               // offered by the suggestion service

    std::string fullTitle() const { return artist + " - " + title; }
    // The feed's media:title text as sent.
    std::string feedTitleText() const { return feedTitle.empty() ? fullTitle() : feedTitle; }
    StreamFault faultFor(int itag) const;
};

class Catalogue {
public:
    static const Catalogue& instance();
    // Names the generated media: bump whenever media parameters change.
    static const char* version();
    // Format numbers in the order the service lists them.
    static const std::vector<int>& formats();

    const std::vector<Track>& tracks() const { return m_tracks; }
    const Track* find(const std::string& id) const;
    // Every word (case-insensitive) must occur in artist, title, album or id.
    std::vector<const Track*> search(const std::string& query) const;

private:
    Catalogue();
    std::vector<Track> m_tracks;
    std::map<std::string, size_t> m_byId;
};

} // namespace sandbox
