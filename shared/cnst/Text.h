#pragma once

// Helpers over single-byte text (code page 1251 bytes, of which ASCII is the lower half): trimming,
// upper and lower case, comparing and searching. The one place for these jobs in both programs; the
// code-page conversions live beside them in Codepage.h.

#include <array>
#include <string>
#include <string_view>

namespace ats::cnst {

// A blank is every character of code 32 or less: the space, the tab, line ends and other control
// characters.
inline bool isBlankChar(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
// True when the text holds nothing but blanks (or nothing at all).
bool isBlank(std::string_view text);

// The text without blanks at both ends, at the start or at the end.
// The views are inline: the exchange line parser trims several columns of every line.
inline std::string_view trimmedLeftView(std::string_view text) {
    while (!text.empty() && isBlankChar(text.front()))
        text.remove_prefix(1);
    return text;
}
inline std::string_view trimmedRightView(std::string_view text) {
    while (!text.empty() && isBlankChar(text.back()))
        text.remove_suffix(1);
    return text;
}
inline std::string_view trimmedView(std::string_view text) {
    return trimmedRightView(trimmedLeftView(text));
}
std::string trimmed(std::string_view text);
std::string trimmedLeft(std::string_view text);
std::string trimmedRight(std::string_view text);

// Upper and lower case of the ASCII letters only; every other byte stays.
char upperAscii(char c);
char lowerAscii(char c);
std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Upper case of code page 1251 text: the Latin and the Cyrillic letters. The upper case of every byte
// is looked up in a table, inline, as the parser upper-cases columns of every line it reads.
extern const std::array<char, 256> kUpper1251;
inline char upper1251Char(char c) {
    return kUpper1251[static_cast<unsigned char>(c)];
}
std::string upper1251(std::string_view text);
// Equal ignoring the case of code page 1251 letters.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper1251Char(a[i]) != upper1251Char(b[i]))
            return false;
    }
    return true;
}

bool contains(std::string_view text, std::string_view part);
// Ignoring the case of code page 1251 letters.
bool containsIgnoringCase(std::string_view text, std::string_view part);

} // namespace ats::cnst
