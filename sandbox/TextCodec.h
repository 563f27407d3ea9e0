#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small text helpers shared by the sandbox's responders. Everything works on
// UTF-8 byte strings.
namespace sandbox::text {

// Percent-encodes every byte except the unreserved ones (A-Z a-z 0-9 - _ . ~).
std::string percentEncode(const std::string& s);
// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
// "+" is left alone.
std::string percentDecode(const std::string& s);

std::string xmlEscape(const std::string& s);
// A JSON string literal, quotes included; non-ASCII stays raw UTF-8.
std::string jsonString(const std::string& s);
// JavaScript-style escaping with \uXXXX for '&', '<', '>', quotes and every
// non-ASCII code point (the layout embedded watch pages use).
std::string jsEscapeAll(const std::string& s);

// Lower-cases ASCII and the Latin-1 supplement letters written as UTF-8.
std::string foldCase(const std::string& s);
std::vector<std::string> splitWords(const std::string& s);
std::vector<std::string> split(const std::string& s, char sep);
std::string join(const std::vector<std::string>& parts, const std::string& sep);

std::string hex(const std::string& bytes);
std::string hex64(std::uint64_t v);
std::string isoTimeNow();

} // namespace sandbox::text
