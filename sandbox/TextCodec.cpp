/*
 * Text helpers for query strings, markup, JSON and script output, plus splitting, joining, case
 * folding, hex and local timestamps. Most work byte by byte. jsEscapeAll decodes UTF-8 sequences
 * of up to three bytes, and foldCase folds only ASCII and two-byte Latin-1 capitals.
 */
#include "sandbox/TextCodec.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace sandbox::text {

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes one UTF-8 sequence starting at i; returns the code point and
// advances i. Malformed bytes come back as themselves.
std::uint32_t nextCodePoint(const std::string& s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    // cont(k) gives the six payload bits of the k-th byte after i, or -1 when that byte is past
    // the end or is not a continuation byte.
    auto cont = [&](size_t k) -> int {
        if (i + k >= s.size())
            return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0 && cont(1) >= 0) {
        // For the two-byte form, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        std::uint32_t cp = ((b0 & 0x1F) << 6) | static_cast<std::uint32_t>(cont(1));
        i += 2;
        return cp;
    }
    if ((b0 & 0xF0) == 0xE0 && cont(1) >= 0 && cont(2) >= 0) {
        std::uint32_t cp = ((b0 & 0x0F) << 12) | (static_cast<std::uint32_t>(cont(1)) << 6)
            | static_cast<std::uint32_t>(cont(2));
        i += 3;
        return cp;
    }
    // Lead bytes of four-byte sequences, stray continuation bytes and truncated sequences end up
    // here, one byte per call.
    ++i;
    return b0;
}
} // namespace

std::string percentEncode(const std::string& s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (unsigned char c : s) {
        // The RFC 3986 unreserved characters pass through. Every other byte, including each UTF-8
        // byte, becomes %XX in upper case, e.g. space → %20 and ',' → %2C.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string percentDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' that is not followed by two hex digits is copied as is, e.g. in "%zz" or a
        // trailing "%4". '+' is not turned into a space.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string xmlEscape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string jsEscapeAll(const std::string& s)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const std::uint32_t cp = nextCodePoint(s, i);
        const bool plain = cp >= 0x20 && cp < 0x7F && cp != '&' && cp != '<' && cp != '>' && cp != '"'
            && cp != '\'' && cp != '\\';
        if (plain) {
            out += static_cast<char>(cp);
        } else {
            char buf[8];
            // nextCodePoint never returns more than 0xFFFF, so the mask drops nothing.
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp & 0xFFFF));
            out += buf;
        }
    }
    return out;
}

std::string foldCase(const std::string& s)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            const auto n = static_cast<unsigned char>(out[i + 1]);
            // U+00C0..U+00DE except U+00D7 fold to U+00E0..U+00FE.
            if (n >= 0x80 && n <= 0x9E && n != 0x97)
                out[i + 1] = static_cast<char>(n + 0x20);
            // Steps over the second byte either way, so it is never read as a lead byte.
            ++i;
        }
    }
    return out;
}

std::vector<std::string> splitWords(const std::string& s)
{
    std::vector<std::string> words;
    std::string cur;
    for (char c : s) {
        // '+' also splits, since form-encoded queries use it for spaces. Runs of separators give
        // no empty words.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '+') {
            if (!cur.empty())
                words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        words.push_back(cur);
    return words;
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Always pushes the last part, so "" gives one empty part and "a,,b" gives three parts.
    parts.push_back(cur);
    return parts;
}

std::string join(const std::vector<std::string>& parts, const std::string& sep)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string hex64(std::uint64_t v)
{
    char buf[20];
    // Always 16 upper-case digits, padded with zeros.
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(v));
    return buf;
}

std::string isoTimeNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // Milliseconds past the second, printed after the seconds. The time is local, with no zone
    // suffix.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm {};
    localtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

} // namespace sandbox::text
