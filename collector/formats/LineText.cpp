#include "collector/formats/LineText.h"

#include <algorithm>
#include <cctype>

namespace ats::formats {

namespace {

// Removes the first occurrence of the marker (found ignoring case) and trims; the text stays as it was
// when the marker is missing or nothing but blanks would remain.
std::string removeMarkerIfSomethingRemains(std::string text, std::string_view marker) {
    const std::size_t at = upper1251(text).find(upper1251(marker));
    if (at == std::string::npos)
        return text;
    std::string rest = text;
    rest.erase(at, marker.size());
    return isBlank(rest) ? text : trimmed(rest);
}

// Removes the first occurrence of the marker (found ignoring case), then trims.
std::string removeMarker(std::string text, std::string_view marker) {
    const std::size_t at = upper1251(text).find(upper1251(marker));
    if (at != std::string::npos)
        text.erase(at, marker.size());
    return trimmed(text);
}

} // namespace

std::string rawColumn(std::string_view line, int from, int to) {
    return std::string(rawColumnView(line, from, to));
}

std::string column(std::string_view line, int from, int to) {
    return std::string(columnView(line, from, to));
}

std::string upperColumn(std::string_view line, int from, int to) {
    return upper1251(columnView(line, from, to));
}

std::string columnOf(std::string_view line, Span span) {
    return span.from > 0 ? column(line, span.from, span.to) : std::string();
}

std::string orNA(std::string text) {
    return isBlank(text) ? std::string("NA") : text;
}

bool startsWithDigit(std::string_view line) {
    return !line.empty() && std::isdigit(static_cast<unsigned char>(line.front()));
}

void overwriteAt(std::string& line, int position, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(position - 1) + i;
        if (position >= 1 && at < line.size())
            line[at] = text[i];
    }
}

std::string removeChars(std::string_view text, std::string_view chars) {
    std::string out(text.size(), '\0');
    std::size_t kept = 0;
    for (const char c : text) {
        if (std::none_of(chars.begin(), chars.end(), [c](char removed) { return c == removed; }))
            out[kept++] = c;
    }
    out.resize(kept);
    return out;
}

std::string removeAll(std::string_view text, std::string_view part) {
    std::string out(text);
    if (part.empty())
        return out;
    for (std::size_t at = out.find(part); at != std::string::npos; at = out.find(part, at))
        out.erase(at, part.size());
    return out;
}

std::string CleanDialNumber(std::string_view number, int atsType, std::string_view line) {
    // The number loses its P first; an F stays only where what remains reads TRANS. Taking out the other
    // characters one kind after another leaves what taking them out together leaves, so one pass does it.
    std::string s(number);
    s.erase(std::remove(s.begin(), s.end(), 'P'), s.end());
    const bool keepF = containsIgnoringCase(s, "TRANS");
    const bool keepX = atsType == 6 || atsType == 54;
    std::size_t kept = 0;
    for (const char c : s) {
        const bool removed = (c == 'F' && !keepF) || (c == 'X' && !keepX) || c == '/' || c == '(' ||
                             c == ')' || c == 'x' || c == '.' || c == '&' || c == '*';
        if (!removed)
            s[kept++] = c;
    }
    s.resize(kept);

    switch (atsType) {
    case 3:
        s = removeMarkerIfSomethingRemains(s, "<    incoming    >");
        break;
    case 17:
        if (upperColumn(line, 34, 36) == "<I>") {
            const std::string rest = s.size() > 3 ? s.substr(3) : std::string();
            if (!isBlank(rest))
                s = trimmed(rest);
        }
        break;
    case 36: {
        s = removeMarkerIfSomethingRemains(s, "DIAL-");
        const std::size_t dashes = s.find("--");
        if (dashes != std::string::npos)
            s.erase(dashes, 2);
        s = trimmed(s);
        break;
    }
    case 67:
        s = removeMarker(s, "CLI NoAns");
        s = removeMarker(s, "CLI Num:");
        break;
    default:
        break;
    }
    return s;
}

std::string repairDuration(std::string& line, int from, int to, int apostrophe) {
    if (isBlank(rawColumnView(line, from, to)))
        return "00:00:00";
    overwriteAt(line, apostrophe, ":");
    return column(line, from, to);
}

} // namespace ats::formats
