// Line layouts of the LG exchanges (GHX, LDK, GDK, Aria, Starex, GSX): fixed-column lines, one per call,
// with times of day as hh:mm. Most layouts carry a 19-character marker column that holds either the
// dialled number (one position to the right of the column's start) or a marker text: "RING" followed by
// the ringing time, a letter for an incoming or unanswered call, "T" for a transferred call (a lower-case
// "t" marks a call that came in and was transferred).

#include "collector/formats/CommonOutcomes.h"
#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"

#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ats::formats {

namespace {

bool digitAt(std::string_view line, int position) {
    return position >= 1 && static_cast<std::size_t>(position) <= line.size() &&
           std::isdigit(static_cast<unsigned char>(line[static_cast<std::size_t>(position - 1)]));
}

bool blankAt(std::string_view line, int position) {
    return static_cast<std::size_t>(position) > line.size() ||
           line[static_cast<std::size_t>(position - 1)] == ' ';
}

// Where a layout looks for the ring time of an incoming call in its marker column.
enum class RingRule {
    // Only a marker holding "RING" carries one: the text after "RING" and one more character.
    AfterRing,
    // Every incoming call: the text after "RING" and one more character, or, without "RING", the text
    // after the first four characters of the marker.
    EveryIncoming,
};

// Where the fields of a marker layout stand.
struct MarkerColumns {
    Span ext;
    Span co;
    Span duration;
    Span date;
    Span time;
    Span marker;
    Span number;
    Span accountCode;
};

// The layouts with a marker column: where each field stands and the rules that tell them apart.
struct MarkerLayout {
    int atsType;
    MarkerColumns at;
    bool trimsLine;                     // positions count in the trimmed line
    bool realignsGdkLine;               // the GDK realignment of lines printed with a shifted line column
    bool extTextIsNA;                   // an extension column that reads "EXT" is stored as "NA"
    bool blankCoIsNA;                   // a blank line column is stored as "NA"
    bool minutesSeconds;                // the duration is printed as mm:ss
    bool fillsDurationHead;             // blanks at the first three duration positions read "00:"
    std::size_t longerThan;             // a record is longer than this many characters
    std::array<int, 3> digitsAt;        // positions that are digits in a record (0: unused)
    std::string_view incomingLetters;   // first letters of the marker that mark an incoming call
    std::string_view unansweredLetters; // first letters of the marker that mark an unanswered call
    bool ringMarksIncoming;             // "RING" in the marker marks an incoming call
    RingRule ring;
};

constexpr std::array<MarkerLayout, 5> kMarkerLayouts = {{
    // Type 8: LG LDK-100 / LDK-300 / Aria-Socho.
    {.atsType = 8,
     //    ext      co        duration  date      time      marker    number    account code
     .at = {{6, 10}, {12, 14}, {16, 23}, {25, 32}, {34, 38}, {40, 58}, {41, 58}, {82, 91}},
     .trimsLine = false,
     .realignsGdkLine = false,
     .extTextIsNA = true,
     .blankCoIsNA = true,
     .minutesSeconds = false,
     .fillsDurationHead = false,
     .longerThan = 0,
     .digitsAt = {1, 0, 0},
     .incomingLetters = "IGHR",
     .unansweredLetters = "RGH",
     .ringMarksIncoming = true,
     .ring = RingRule::AfterRing},
    // Type 9: LG GDK-100 / GDK-162.
    {.atsType = 9,
     .at = {{6, 9}, {11, 12}, {14, 21}, {23, 30}, {32, 36}, {38, 56}, {39, 56}, {80, 89}},
     .trimsLine = false,
     .realignsGdkLine = true,
     .extTextIsNA = true,
     .blankCoIsNA = true,
     .minutesSeconds = false,
     .fillsDurationHead = true,
     .longerThan = 35,
     .digitsAt = {1, 33, 36},
     .incomingLetters = "",
     .unansweredLetters = "",
     .ringMarksIncoming = true,
     .ring = RingRule::EveryIncoming},
    // Type 33: LG LDK-300 PSU.
    {.atsType = 33,
     .at = {{1, 4}, {5, 7}, {9, 16}, {24, 31}, {18, 22}, {33, 51}, {34, 51}, {}},
     .trimsLine = true,
     .realignsGdkLine = false,
     .extTextIsNA = false,
     .blankCoIsNA = true,
     .minutesSeconds = false,
     .fillsDurationHead = false,
     .longerThan = 0,
     .digitsAt = {1, 0, 0},
     .incomingLetters = "I",
     .unansweredLetters = "",
     .ringMarksIncoming = false,
     .ring = RingRule::AfterRing},
    // Type 34: LG LDK-100 (variant 2).
    {.atsType = 34,
     .at = {{1, 4}, {5, 7}, {9, 13}, {15, 22}, {24, 28}, {30, 48}, {31, 48}, {}},
     .trimsLine = false,
     .realignsGdkLine = false,
     .extTextIsNA = true,
     .blankCoIsNA = false,
     .minutesSeconds = true,
     .fillsDurationHead = false,
     .longerThan = 0,
     .digitsAt = {1, 0, 0},
     .incomingLetters = "I",
     .unansweredLetters = "",
     .ringMarksIncoming = true,
     .ring = RingRule::AfterRing},
    // Type 44: LG GSX 36112.
    {.atsType = 44,
     .at = {{7, 9}, {12, 13}, {16, 20}, {22, 29}, {31, 35}, {38, 56}, {39, 56}, {}},
     .trimsLine = true,
     .realignsGdkLine = false,
     .extTextIsNA = true,
     .blankCoIsNA = false,
     .minutesSeconds = true,
     .fillsDurationHead = false,
     .longerThan = 35,
     .digitsAt = {1, 0, 0},
     .incomingLetters = "",
     .unansweredLetters = "",
     .ringMarksIncoming = true,
     .ring = RingRule::EveryIncoming},
}};

const MarkerLayout& markerLayoutOf(int atsType) {
    for (const MarkerLayout& layout : kMarkerLayouts) {
        if (layout.atsType == atsType)
            return layout;
    }
    throw std::logic_error("no LG marker layout for exchange type " + std::to_string(atsType));
}

// The GDK prints some lines with the line column one position to the right and a shorter duration: when
// position 11 is a blank and position 16 is not, the character at 11 goes, two blanks come in at 15 and
// 16 (the duration repair makes them "0:") and the character at 38 goes, which puts every column back
// where the layout expects it.
void realignGdkLine(std::string& line) {
    if (line.size() < 16 || line[10] != ' ' || line[15] == ' ')
        return;
    line.erase(10, 1);
    line.insert(14, "  ");
    if (line.size() >= 38)
        line.erase(37, 1);
}

bool firstLetterIsOneOf(std::string_view upperMarker, std::string_view letters) {
    return !upperMarker.empty() && letters.find(upperMarker.front()) != std::string_view::npos;
}

bool isRecord(std::string_view line, const MarkerLayout& layout) {
    if (layout.longerThan > 0 && line.size() <= layout.longerThan)
        return false;
    for (const int position : layout.digitsAt) {
        if (position != 0 && !digitAt(line, position))
            return false;
    }
    return true;
}

// The ring time that the marker column of an incoming call carries: "00:" followed by the trimmed text
// after the marker's first characters (see RingRule). Nothing follows: no ring time.
RingReading ringOf(const FormatContext& ctx, const std::string& marker, const std::string& upperMarker,
                   RingRule rule) {
    const std::size_t ring = upperMarker.find("RING");
    if (ring == std::string::npos && rule == RingRule::AfterRing)
        return {};
    const std::size_t skip = ring == std::string::npos ? 4 : ring + 5;
    const std::string rest = skip < marker.size() ? trimmed(std::string_view(marker).substr(skip)) : "";
    if (rest.empty())
        return {};
    const std::optional<TimeOfDay> time = ctx.readTime("00:" + rest);
    return RingReading{time.has_value(), time};
}

// Types 8, 9, 33, 34 and 44.
ParseResult parseMarkerLine(FormatContext& ctx, std::string line) {
    const MarkerLayout& layout = markerLayoutOf(ctx.atsType());
    if (layout.trimsLine)
        line = trimmed(line);
    if (layout.realignsGdkLine)
        realignGdkLine(line);

    const std::string marker = columnOf(line, layout.at.marker);
    const std::string upperMarker = upper1251(marker);
    const bool ringMarker = contains(upperMarker, "RING");
    // Lower case "t" counts as printed: it marks a call that came in and was transferred.
    const bool incoming = firstLetterIsOneOf(upperMarker, layout.incomingLetters) ||
                          (layout.ringMarksIncoming && ringMarker) || contains(marker, "t");
    const bool transfer = contains(upperMarker, "T");
    const bool answered = !firstLetterIsOneOf(upperMarker, layout.unansweredLetters);

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!isRecord(line, layout))
        return ParseResult::passedOver("not a call record");

    if (layout.fillsDurationHead) {
        const char head[] = "00:";
        for (int i = 0; i < 3; ++i) {
            if (!blankAt(line, layout.at.duration.from + i))
                continue;
            overwriteAt(line, layout.at.duration.from + i, std::string_view(&head[i], 1));
        }
    }
    const std::string durationText = columnOf(line, layout.at.duration);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, columnOf(line, layout.at.date), columnOf(line, layout.at.time),
                   layout.minutesSeconds ? "00:" + durationText : durationText, why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = CleanDialNumber(columnOf(line, layout.at.number), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);
    RingReading ring;
    if (incoming)
        ring = ringOf(ctx, marker, upperMarker, layout.ring);
    if (!ring.valid)
        return doesNotConvert("ring time in the marker", marker);

    std::string ext = columnOf(line, layout.at.ext);
    if (layout.extTextIsNA && upper1251(ext) == "EXT")
        ext = "NA";
    std::string co = columnOf(line, layout.at.co);
    if (layout.blankCoIsNA)
        co = orNA(co);

    CallRecord call = callOf(*timing);
    call.EXT = ext;
    call.CO = co;
    call.DIAL_NUMBER = number;
    // An unanswered call keeps the duration that the exchange printed.
    call.ACC_CODE = columnOf(line, layout.at.accountCode);
    call.RING_TIME = ring.time;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    call.FLAG_ANSWER = answered ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Types 4 and 21: LG GHX-1232 / GHX-1832 / Goldstar GHX-820 and LG GHX-36 / GHX-46 / GHX-616 share one
// layout with a one-letter call type; the GHX-36 family refuses lines shorter than 30 characters.
ParseResult readGhxLine(FormatContext& ctx, const std::string& line, std::size_t minimumLength) {
    if (line.size() < minimumLength)
        return ParseResult::rejected("the line is shorter than " + std::to_string(minimumLength) +
                                     " characters");

    const std::string callType = upperColumn(line, 31, 31);
    const bool incoming = callType == "I";
    const bool transfer = callType == "T";

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(line, 22, 29), column(line, 16, 20), column(line, 8, 14), why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = CleanDialNumber(column(line, 33, 62), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = column(line, 1, 3);
    call.CO = column(line, 5, 6);
    call.DIAL_NUMBER = number;
    call.CD = callType;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 4: LG GHX-1232 / GHX-1832 / Goldstar GHX-820.
ParseResult parseGhx1232(FormatContext& ctx, std::string line) {
    return readGhxLine(ctx, line, 0);
}

// Type 21: LG GHX-36 / GHX-46 / GHX-616.
ParseResult parseGhx36(FormatContext& ctx, std::string line) {
    return readGhxLine(ctx, line, 30);
}

// Type 35: LG Starex VSPi. The date carries no year; an incoming call comes without a number.
ParseResult parseStarexVspi(FormatContext& ctx, std::string line) {
    const bool incoming = isBlank(rawColumn(line, 28, 42));

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    std::string why;
    const std::optional<CallTiming> timing = readTiming(ctx, column(line, 1, 5) + "/" + ctx.currentYear2(),
                                                        column(line, 7, 11), column(line, 13, 20), why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = CleanDialNumber(column(line, 28, 42), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = column(line, 45, 48);
    call.CO = column(line, 22, 26);
    call.DIAL_NUMBER = number;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    ctx.store(call, line);
    return ParseResult::stored();
}

} // namespace

void registerLgFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::Lg;
    registry.add(4, family, parseGhx1232);
    registry.add(21, family, parseGhx36);
    registry.add(35, family, parseStarexVspi);
    for (const MarkerLayout& layout : kMarkerLayouts)
        registry.add(layout.atsType, family, parseMarkerLine);
}

} // namespace ats::formats
