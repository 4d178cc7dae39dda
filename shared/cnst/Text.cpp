#include "shared/cnst/Text.h"

#include <algorithm>

namespace ats::cnst {

namespace {

char upper1251Char(char c) {
    const auto u = static_cast<unsigned char>(c);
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

bool isBlankChar(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlankChar);
}

std::string_view trimmedLeftView(std::string_view text) {
    while (!text.empty() && isBlankChar(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view trimmedRightView(std::string_view text) {
    while (!text.empty() && isBlankChar(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view trimmedView(std::string_view text) {
    return trimmedRightView(trimmedLeftView(text));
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
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upperAscii(x) == upperAscii(y);
           });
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
    return contains(upper1251(text), upper1251(part));
}

} // namespace ats::cnst
