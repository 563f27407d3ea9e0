/*
 * Holds a fixed, in-memory list of tracks, built once, whose fields tell the other responders how
 * each track's feed entry, video information and streams should behave or fail. buildTracks fills
 * the list through small helpers: track sets the common fields, and topTwo and everyFormat build
 * the per-format fault maps. The Catalogue constructor indexes the list by id. find looks a track
 * up through that index, and search scans the whole list in order. Because nothing changes the
 * list after construction, the pointers that find and search return stay valid for as long as the
 * catalogue exists.
 */
#include "sandbox/Catalogue.h"

#include "sandbox/TextCodec.h"

#include <cstdio>

namespace sandbox {

namespace {

// Sets mediaKey to the id, so each track gets its own cached media file unless a caller later
// points mediaKey at another track's key, as bigDrop0001 and the loop series do.
Track track(const char* id, const char* artist, const char* title, const char* album, int seconds)
{
    Track t;
    t.id = id;
    t.artist = artist;
    t.title = title;
    t.album = album;
    t.seconds = seconds;
    t.mediaKey = id;
    return t;
}

// The two formats a client tries first (the two highest numbers).
std::map<int, StreamFault> topTwo(StreamFault f)
{
    // 43 is also the format that /_sandbox/stream uses when no itag is given.
    return { { 43, f }, { 34, f } };
}

// Yields one entry per value in formats(), so six entries, all with the same fault.
std::map<int, StreamFault> everyFormat(StreamFault f)
{
    std::map<int, StreamFault> m;
    for (int itag : Catalogue::formats())
        m[itag] = f;
    return m;
}

std::vector<Track> buildTracks()
{
    using L = MapLayout;
    using F = StreamFault;
    std::vector<Track> v;
    // The returned reference points into v and is only valid until the next push_back, which may
    // reallocate; each caller finishes with it before the next add.
    auto add = [&](Track t, L layout) -> Track& {
        t.layout = layout;
        v.push_back(t);
        return v.back();
    };

    // Ordinary, fully working tracks; the layouts rotate so every search
    // meets all three stream-map layouts.
    add(track("amberLan001", "Amber Lanterns", "Harbour Lights", "Tidewater", 23), L::CommaSigItem);
    add(track("amberLan002", "Amber Lanterns", "Salt and Cedar", "Tidewater", 31), L::AmpSignature);
    add(track("amberLan003", "Amber Lanterns", "Northbound Ferry", "Tidewater", 42), L::CommaInlineSig);
    add(track("velvOrch001", "The Velvet Orchard", "Paper Kites", "Greenhouse Tapes", 18), L::AmpSignature);
    // NoTitle gives this otherwise ordinary track a watch page without the title span.
    add(track("velvOrch002", "The Velvet Orchard", "Glasshouse Summer", "Greenhouse Tapes", 27), L::CommaSigItem)
        .watch = WatchLayout::NoTitle;
    add(track("nordKvt_001", "Nordlys Kvartett", "Vinterlys", "Polarnatt", 35), L::CommaInlineSig);
    add(track("zoeVal-0001", "Zo\u00eb Valen\u00e7a", "Can\u00e7\u00e3o do Farol", "Mar Aberto", 20), L::CommaSigItem)
        .watch = WatchLayout::PlaynavJson;
    add(track("zoeVal-0002", "Zo\u00eb Valen\u00e7a", "\u00c1gua Clara", "Mar Aberto", 25), L::AmpSignature);
    add(track("cecileM0001", "C\u00e9cile Marchand", "R\u00eaverie d'\u00c9t\u00e9", "Lumi\u00e8re Basse", 19),
        L::CommaInlineSig)
        .watch = WatchLayout::PlaynavJson;
    add(track("jorgHal0001", "J\u00f6rg Halvorsen Band", "Stra\u00dfenlicht", "Nachtbus", 22), L::CommaSigItem);
    add(track("senLumen001", "Se\u00f1ora Lumen", "Ma\u00f1ana Azul", "Cielo Bajo", 26), L::AmpSignature);
    add(track("copperFx001", "Copper Foxes", "Rock & Roll Weather", "Static Season", 16), L::CommaSigItem)
        .watch = WatchLayout::PlaynavJson;
    add(track("copperFx002", "Copper Foxes", "Rock and Roll Static", "Static Season", 21), L::CommaInlineSig);
    add(track("midnRad0001", "Midnight Radials", "Neon Arcade", "Afterglow Circuit", 33), L::AmpSignature);
    add(track("kitePilo001", "Kite Pilots", "Pocket Thunder", "Updraft", 14), L::CommaSigItem)
        .watch = WatchLayout::NoStreamMap;
    add(track("kitePilo002", "Kite Pilots", "A - B - C Song", "Updraft", 15), L::CommaInlineSig);
    // Marks this track so that "gcr" appears among the signed names of its streams.
    add(track("gcrSparam01", "Hollow Meridian", "Borderline Signal", "Customs", 17), L::CommaSigItem).gcr = true;
    {
        Track& t = add(track("justTitle01", "Marlowe Finch", "Just a title", "", 17), L::AmpSignature);
        // Sets a feed title that differs from "artist - title" and has an empty album, so the
        // feed's media:title holds only the song name.
        t.feedTitle = "Just a title";
    }
    {
        Track& t = add(track("pct100Live1", "Brass Comets", "100% Live", "Brass on Tour", 24), L::CommaSigItem);
        // The feed sends this text as it stands, percent escape included; search passes it through
        // text::percentDecode before matching.
        t.feedTitle = "Brass Comets - 100%25 Live";
    }
    {
        Track& t = add(track("pctEncTtl01", "Ivory Signals", "Caf\u00e9 Nights", "Late Tram", 20), L::AmpSignature);
        // The whole feed title is sent percent-encoded, including the UTF-8 bytes of the accented
        // letter.
        t.feedTitle = "Ivory%20Signals%20-%20Caf%C3%A9%20Nights";
    }

    // Longer pieces for trying the program by hand.
    add(track("midnRad0002", "Midnight Radials", "Neon Arcade (Extended Mix)", "Afterglow Circuit", 212),
        L::CommaSigItem);
    add(track("slowTide001", "Slowtide", "Lantern Bay", "Low Water", 228), L::AmpSignature);
    add(track("slowTide002", "Slowtide", "Driftwood Hymn", "Low Water", 195), L::CommaInlineSig);

    // Video entries: small low-frame-rate pictures with sound.
    add(track("vidGlow0001", "Glowworm Parade", "Lantern Parade (Video)", "Night Market", 30), L::CommaSigItem)
        .media = MediaKind::Video;
    add(track("vidGlow0002", "Glowworm Parade", "Night Market (Official Video)", "Night Market", 45),
        L::AmpSignature)
        .media = MediaKind::Video;
    add(track("vidOrbit001", "Orbit Orchard", "Satellite Picnic (Live Video)", "Picnic Sessions", 200),
        L::CommaInlineSig)
        .media = MediaKind::Video;

    // Feed entries that a client must skip.
    add(track("noSeconds01", "Faulty Feed", "No Seconds Attribute", "", 12), L::CommaSigItem).duration
        = DurationAttr::Missing;
    add(track("zeroSecs001", "Faulty Feed", "Zero Seconds", "", 12), L::CommaSigItem).duration = DurationAttr::Zero;
    add(track("noWatchUrl1", "Faulty Feed", "No Watch Address", "", 12), L::CommaSigItem).watchAddress = false;

    // Video information that can't be used.
    add(track("info500err1", "Faulty Info", "Server Error", "", 12), L::CommaSigItem).info = InfoFault::ServerError;
    add(track("infoJunk001", "Faulty Info", "Garbage Reply", "", 12), L::CommaSigItem).info = InfoFault::Garbage;
    add(track("infoHuge001", "Faulty Info", "Huge Reply", "", 12), L::CommaSigItem).info = InfoFault::Huge;
    add(track("infoOneStr1", "Faulty Info", "Single Stream", "", 12), L::SingleStream);
    add(track("noSigStrm01", "Faulty Info", "Unsigned Streams", "", 12), L::NoSignature);

    // Streams that misbehave (on the two formats a client tries first
    // unless said otherwise).
    add(track("redir302001", "Faulty Stream", "Redirected Once", "", 12), L::CommaSigItem).faults
        = topTwo(F::Redirect);
    add(track("moved301x01", "Faulty Stream", "Moved Permanently", "", 12), L::CommaSigItem).faults
        = topTwo(F::MovedPermanently);
    add(track("redirChain1", "Faulty Stream", "Redirect Chain", "", 12), L::AmpSignature).faults
        = topTwo(F::RedirectChain);
    add(track("redirLoop01", "Faulty Stream", "Redirect Loop", "", 12), L::CommaInlineSig).faults
        = topTwo(F::RedirectLoop);
    add(track("forbid403x1", "Faulty Stream", "Forbidden", "", 12), L::CommaSigItem).faults = topTwo(F::Forbidden);
    add(track("notFound404", "Faulty Stream", "Not Found", "", 12), L::AmpSignature).faults = topTwo(F::NotFound);
    add(track("headHang001", "Faulty Stream", "Silent Head", "", 12), L::CommaInlineSig).faults
        = topTwo(F::HeadHang);
    add(track("zeroLen0001", "Faulty Stream", "Zero Length", "", 12), L::CommaSigItem).faults
        = everyFormat(F::ZeroLength);
    add(track("zeroOnce001", "Faulty Stream", "Zero Length Once", "", 12), L::AmpSignature).faults
        = everyFormat(F::ZeroLengthOnce);
    add(track("noLength001", "Faulty Stream", "No Length", "", 12), L::CommaInlineSig).faults
        = everyFormat(F::NoLength);
    add(track("dropConn001", "Faulty Stream", "Dropped Connection", "", 12), L::CommaSigItem).faults
        = everyFormat(F::Drop);
    add(track("slowRate001", "Faulty Stream", "Slow Rate", "", 12), L::AmpSignature).faults
        = everyFormat(F::Slow);
    // Resuming and retrying: validators, ranges and dropped connections.
    add(track("tagShift001", "Faulty Stream", "Shifting Validator", "", 12), L::CommaSigItem).faults
        = everyFormat(F::ShiftingTag);
    add(track("noRanges001", "Faulty Stream", "Ranges Ignored", "", 12), L::AmpSignature).faults
        = everyFormat(F::IgnoresRange);
    add(track("dropFirst01", "Faulty Stream", "Dropped Then Served", "", 12), L::CommaInlineSig).faults
        = everyFormat(F::DropFirst);
    add(track("dropGone001", "Faulty Stream", "Dropped Then Gone", "", 12), L::CommaSigItem).faults
        = everyFormat(F::DropThenGone);
    add(track("fallback341", "Faulty Stream", "Second Choice", "", 12), L::CommaSigItem).faults
        = { { 43, F::NotFound } };
    add(track("only22Good1", "Faulty Stream", "Third Choice Only", "", 12), L::AmpSignature).faults
        = topTwo(F::NotFound);

    // rfind with position 0 is a prefix test. The loop runs before the benchmark and loop-series
    // entries are added, so it only covers the tracks above; the later entries set suggest
    // themselves.
    for (Track& t : v) {
        if (t.artist.rfind("Faulty ", 0) == 0)
            t.suggest = false;
    }

    // Ten minutes of audio for conversion benchmarks; generated on demand.
    {
        Track& t = add(track("longForm001", "Benchmark Ensemble", "Ten Minute Drone", "Bench", 600), L::AmpSignature);
        t.suggest = false;
    }

    // About 256 MiB of PCM for download benchmarks; generated on demand.
    {
        // 1398 seconds of the Large kind, which MediaCache renders as 48 kHz, two-channel, 16-bit
        // PCM: 1398 × 192000 bytes per second = 268,416,000 bytes, about 256 MiB.
        Track& t = add(track("bigBench001", "Benchmark Ensemble", "Long Form Study", "Bench", 1398), L::CommaSigItem);
        t.media = MediaKind::Large;
        t.suggest = false;
    }
    // The same media, cut at drop_after on the first drop_count requests.
    {
        Track& t = add(track("bigDrop0001", "Benchmark Ensemble", "Long Form Study (Cut)", "Bench", 1398),
            L::CommaSigItem);
        t.media = MediaKind::Large;
        // Sharing bigBench001's key makes pathFor resolve to the same .wav file, so the large file
        // is generated and cached only once.
        t.mediaKey = "bigBench001";
        t.suggest = false;
        t.faults = everyFormat(F::DropFirst);
    }

    // A long series so that one query pages past 150 results; the entries
    // share three short media files.
    for (int i = 1; i <= 180; ++i) {
        char id[16];
        char title[32];
        // With four digits the id is "tlcLoop" plus "0001" to "0180", which is 11 characters like
        // every other id.
        std::snprintf(id, sizeof id, "tlcLoop%04d", i);
        std::snprintf(title, sizeof title, "Loop Study %03d", i);
        static const char* const layouts = "abc";
        // The zero duration is a placeholder; the next lines overwrite it.
        Track t = track(id, "Tape Loop Collective", title, "Loop Studies", 0);
        // k picks duration, media and layout together. For example, i = 4 gives k = 1: 13 seconds,
        // key "tlcLoopMedb" and AmpSignature.
        const int k = i % 3;
        t.seconds = 11 + 2 * k;
        t.mediaKey = std::string("tlcLoopMed") + layouts[k];
        t.layout = k == 0 ? L::CommaSigItem : (k == 1 ? L::AmpSignature : L::CommaInlineSig);
        // Only the first three loop entries are offered by the suggestion service.
        t.suggest = i <= 3;
        v.push_back(t);
    }
    return v;
}

} // namespace

// A format with no entry in the map behaves normally.
StreamFault Track::faultFor(int itag) const
{
    const auto it = faults.find(itag);
    return it == faults.end() ? StreamFault::None : it->second;
}

const Catalogue& Catalogue::instance()
{
    // A function-local static, so it is built once, on the first call; C++ guarantees that
    // concurrent first calls wait for that single construction.
    static const Catalogue catalogue;
    return catalogue;
}

const char* Catalogue::version()
{
    // MediaCache uses this string as a directory name and catalogueJson reports it, so changing it
    // makes every media file be generated anew.
    return "c2";
}

const std::vector<int>& Catalogue::formats()
{
    // Every track's streams are offered in this order; everyFormat and the loop over a track's
    // formats depend on this list.
    static const std::vector<int> list { 17, 43, 34, 22, 18, 5 };
    return list;
}

Catalogue::Catalogue()
    : m_tracks(buildTracks())
{
    // The map stores indexes rather than pointers. If two tracks shared an id, the later one would
    // overwrite the earlier one's index, so find would return the later track.
    for (size_t i = 0; i < m_tracks.size(); ++i)
        m_byId[m_tracks[i].id] = i;
}

const Track* Catalogue::find(const std::string& id) const
{
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : &m_tracks[it->second];
}

// Returns matches in catalogue order. A query with no words returns nothing rather than
// everything.
std::vector<const Track*> Catalogue::search(const std::string& query) const
{
    std::vector<const Track*> found;
    const auto words = text::splitWords(text::foldCase(query));
    if (words.empty())
        return found;
    for (const Track& t : m_tracks) {
        // Every field is joined with spaces and case-folded like the query, then each word only
        // has to appear as a substring. For example, "lant harb" matches amberLan001 through
        // "lanterns" and "harbour".
        const std::string hay = text::foldCase(t.artist + " " + t.title + " " + t.album + " " + t.id + " "
            + text::percentDecode(t.feedTitleText()));
        bool all = true;
        for (const auto& w : words) {
            if (hay.find(w) == std::string::npos) {
                all = false;
                break;
            }
        }
        if (all)
            found.push_back(&t);
    }
    return found;
}

} // namespace sandbox
