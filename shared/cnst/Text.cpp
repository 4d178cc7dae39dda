/*
 * Case mapping, comparison and search work on one byte at a time, so changing case never alters
 * the length of a text or the offsets in it. upperOf1251 holds the code page 1251 rules and serves
 * only to fill kUpper1251, which upper1251, and containsIgnoringCase through equalsIgnoringCase,
 * then read. The ASCII functions do not use the table and leave Cyrillic bytes alone.
 */
#include "shared/cnst/Text.h"

#include <algorithm>
#include <array>

namespace ats::cnst {

namespace {

constexpr char upperOf1251(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Both main alphabets lie 0x20 above their capitals: 'a' 0x61 gives 0x41, and 0xE0 gives 0xC0.
    // The letters in the switch break that pattern and need their own pairs.
    if ((u >= 'a' && u <= 'z') || u >= 0xE0)
        return static_cast<char>(u - 0x20);
    switch (u) {
    case 0xB8: // ё
        return static_cast<char>(0xA8);
    case 0xA2: // ў
        return static_cast<char>(0xA1);
    case 0xB3: // і
        return static_cast<char>(0xB2);
    case 0xB4: // ґ
        return static_cast<char>(0xA5);
    case 0xBA: // є
        return static_cast<char>(0xAA);
    case 0xBF: // ї
        return static_cast<char>(0xAF);
    case 0xBC: // ј
        return static_cast<char>(0xA3);
    case 0xBE: // ѕ
        return static_cast<char>(0xBD);
    case 0x83: // ѓ
        return static_cast<char>(0x81);
    case 0x90: // ђ
        return static_cast<char>(0x80);
    case 0x9A: // љ
    case 0x9C: // њ
    case 0x9D: // ќ
    case 0x9E: // ћ
    case 0x9F: // џ
        return static_cast<char>(u - 0x10);
    default:
        return c;
    }
}

} // namespace

// constinit makes the compiler fill the table, so static initialisers in other files can already
// use it.
constinit const std::array<char, 256> kUpper1251 = [] {
    std::array<char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = upperOf1251(static_cast<char>(i));
    return table;
}();

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlankChar);
}

std::string trimmed(std::string_view text) {
    return std::string(trimmedView(text));
}

std::string trimmedLeft(std::string_view text) {
    return std::string(trimmedLeftView(text));
}

std::string trimmedRight(std::string_view text) {
    return std::string(trimmedRightView(text));
}

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal gets no end for b and would read past a shorter
    // one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upperAscii(x) == upperAscii(y); });
}

std::string upper1251(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = upper1251Char(c);
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size())
        return false;
    // An empty part matches at the first position, even in an empty text, just as contains does.
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (equalsIgnoringCase(text.substr(at, part.size()), part))
            return true;
    }
    return false;
}

} // namespace ats::cnst
