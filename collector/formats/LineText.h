#pragma once

// Helpers over the single-byte (code page 1251) text of one exchange line, shared by every format:
// fixed columns, trimming, upper case, the dialled-number cleaning and the in-place repairs.

#include "shared/cnst/Text.h"

#include <string>
#include <string_view>

namespace ats::formats {

// The general text helpers, under the names the formats use.
using cnst::contains;
using cnst::containsIgnoringCase;
using cnst::isBlank;
using cnst::trimmed;
using cnst::upper1251;

// Positions are 1-based and inclusive; a column running past the end of the line yields what is there.
std::string rawColumn(std::string_view line, int from, int to);
// The same as views into the line, valid while the line is: for the checks that need no copy.
inline std::string_view rawColumnView(std::string_view line, int from, int to) {
    if (from < 1)
        from = 1;
    if (to < from || static_cast<std::size_t>(from) > line.size())
        return {};
    return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}
inline std::string_view columnView(std::string_view line, int from, int to) {
    return cnst::trimmedView(rawColumnView(line, from, to));
}
// The column trimmed of blanks (every character of code 32 or less) at both ends.
std::string column(std::string_view line, int from, int to);
// The column, trimmed and upper-cased: the form in which marker texts are compared.
std::string upperColumn(std::string_view line, int from, int to);

// A 1-based inclusive column range of a layout table; from 0 means the layout has no such column.
struct Span {
    int from = 0;
    int to = 0;
};
// The trimmed column of the range; empty for a column the layout does not have.
std::string columnOf(std::string_view line, Span span);

// A text that is blank becomes "NA" (extensions and lines that the exchange left empty).
std::string orNA(std::string text);

// The line is a call record when its first character is a decimal digit.
bool startsWithDigit(std::string_view line);

// Overwrites the characters at the 1-based position; characters past the end of the line are left out.
void overwriteAt(std::string& line, int position, std::string_view text);
// Removes every occurrence of each of the characters.
std::string removeChars(std::string_view text, std::string_view chars);
// Removes every occurrence of the text.
std::string removeAll(std::string_view text, std::string_view part);

// The dialled-number cleaning applied to the trimmed number column of every format. The line is needed
// by the KX-TD500 Report Type A format, which looks at its marker columns.
std::string CleanDialNumber(std::string_view number, int atsType, std::string_view line = {});

// Durations printed like 00:01'23: when the column is not blank the apostrophe's position becomes ":"
// in the line and the trimmed column is returned; a blank column reads "00:00:00".
std::string repairDuration(std::string& line, int from, int to, int apostrophe);

} // namespace ats::formats
