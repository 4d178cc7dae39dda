#pragma once

// Helpers over single-byte text (code page 1251 bytes, of which ASCII is the lower half): trimming,
// upper and lower case, comparing and searching. The one place for these jobs in both programs; the
// code-page conversions live beside them in Codepage.h.

#include <string>
#include <string_view>

namespace ats::cnst {

// A blank is every character of code 32 or less: the space, the tab, line ends and other control
// characters.
bool isBlankChar(char c);
// True when the text holds nothing but blanks (or nothing at all).
bool isBlank(std::string_view text);

// The text without blanks at both ends, at the start or at the end.
std::string_view trimmedView(std::string_view text);
std::string_view trimmedLeftView(std::string_view text);
std::string_view trimmedRightView(std::string_view text);
std::string trimmed(std::string_view text);
std::string trimmedLeft(std::string_view text);
std::string trimmedRight(std::string_view text);

// Upper and lower case of the ASCII letters only; every other byte stays.
char upperAscii(char c);
char lowerAscii(char c);
std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Upper case of code page 1251 text: the Latin and the Cyrillic letters.
std::string upper1251(std::string_view text);

bool contains(std::string_view text, std::string_view part);
// Ignoring the case of code page 1251 letters.
bool containsIgnoringCase(std::string_view text, std::string_view part);

} // namespace ats::cnst
