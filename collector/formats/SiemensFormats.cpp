// Line layouts of the Siemens exchanges (Hicom 118, 120, 125, 130, 150, 300 and HiPath 1150, 3000 / 3750):
// fixed-column lines, one per call, with hh:mm:ss times and durations (Hicom 300: hhmmss without
// separators) and ring times printed as mm:ss in a five-character column.

#include "collector/formats/CommonOutcomes.h"
#include "collector/formats/FieldReaders.h"
#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"

#include <optional>
#include <string>

namespace ats::formats {

namespace {

struct Layout {
    Span date;
    Span time;
    Span co;
    Span ext;
    Span ring;
    Span duration;
    Span number;
};

struct Flags {
    bool incoming = false;
    bool transfer = false;
};

enum class BlankDuration {
    Rejects,     // a blank duration column does not convert
    CountsAsZero // a blank duration column is overwritten with 00:00:00
};

// The part that every layout shares once the line is known to be a record that passed the filters:
// duration repair, trial reading of date, time and duration, minimum duration, ring time and the store.
// The number is the text to clean (the trimmed number column unless the layout composes it).
ParseResult readCall(FormatContext& ctx, std::string& line, const Layout& layout, Flags flags,
                     BlankDuration blankDuration, const std::string& number) {
    if (blankDuration == BlankDuration::CountsAsZero &&
        isBlank(rawColumn(line, layout.duration.from, layout.duration.to)))
        overwriteAt(line, layout.duration.from, "00:00:00");

    std::string why;
    const std::optional<CallTiming> timing = readTiming(
        ctx, columnOf(line, layout.date), columnOf(line, layout.time), columnOf(line, layout.duration), why);
    if (!timing)
        return ParseResult::rejected(why);

    const std::string dialNumber = CleanDialNumber(number, ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);
    const RingReading ring =
        readMinutesSecondsRing(ctx, rawColumnView(line, layout.ring.from, layout.ring.to));
    if (!ring.valid)
        return doesNotConvert("ring time", columnOf(line, layout.ring));

    CallRecord call = callOf(*timing);
    call.EXT = columnOf(line, layout.ext);
    call.CO = columnOf(line, layout.co);
    call.DIAL_NUMBER = dialNumber;
    // The ring time belongs to calls that rang here first: incoming ones that were not transferred.
    if (flags.incoming && !flags.transfer)
        call.RING_TIME = ring.time;
    call.FLAG_DIRECTION = flags.incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = flags.transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// The common run of the layouts whose lines begin with the date: incoming filter, digit check, the rest.
ParseResult readDigitLine(FormatContext& ctx, std::string& line, const Layout& layout, Flags flags,
                          BlankDuration blankDuration) {
    if (flags.incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();
    return readCall(ctx, line, layout, flags, blankDuration, columnOf(line, layout.number));
}

// Call types "1" (incoming) and "0" (transferred) of Hicom 118 and Hicom 150.
Flags flagsOfCallType(const std::string& callType) {
    return Flags{callType == "1", callType == "0"};
}

// Type 7: Siemens Hicom 118.
ParseResult parseHicom118(FormatContext& ctx, std::string line) {
    constexpr Layout layout{{1, 8}, {10, 17}, {20, 20}, {25, 26}, {28, 32}, {34, 41}, {43, 57}};
    const Flags flags = flagsOfCallType(upperColumn(line, 77, 77));
    return readDigitLine(ctx, line, layout, flags, BlankDuration::CountsAsZero);
}

// Type 15: Siemens Hicom 150 OfficeCom (Wide).
ParseResult parseHicom150(FormatContext& ctx, std::string line) {
    constexpr Layout layout{{1, 8}, {10, 17}, {19, 21}, {25, 28}, {30, 34}, {36, 43}, {45, 59}};
    const Flags flags = flagsOfCallType(upperColumn(line, 78, 79));
    return readDigitLine(ctx, line, layout, flags, BlankDuration::CountsAsZero);
}

// Call types "1" (incoming) and "35" (incoming, transferred) of the HiPath exchanges.
Flags flagsOfHiPathCallType(const std::string& callType) {
    return Flags{callType == "1" || callType == "35", callType == "35"};
}

// Type 29: Siemens HiPath 3000 / 3750. Columns count in the trimmed line.
ParseResult parseHiPath3000(FormatContext& ctx, std::string line) {
    constexpr Layout layout{{1, 8}, {9, 16}, {17, 19}, {20, 25}, {26, 30}, {31, 38}, {39, 63}};
    line = trimmed(line);
    const std::string callType = upperColumn(line, 75, 76);
    const Flags flags = flagsOfHiPathCallType(callType);

    if (!ctx.databaseConnected())
        return databaseNotConnected();
    if (flags.incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    // In the first layout variant the exchange prints the line's prefix apart from the number of call
    // type 2; the stored number carries it in front, after a blank.
    if (ctx.settings().HiPath3000_Format1 && callType == "2") {
        // With one of the two parts blank the joining blank would lead or trail the number.
        const std::string number = trimmed(column(line, 101, 103) + " " + columnOf(line, layout.number));
        return readCall(ctx, line, layout, flags, BlankDuration::Rejects, number);
    }
    return readCall(ctx, line, layout, flags, BlankDuration::Rejects, columnOf(line, layout.number));
}

// Type 66: Siemens HiPath 1150. Columns count in the trimmed line.
ParseResult parseHiPath1150(FormatContext& ctx, std::string line) {
    constexpr Layout layout{{1, 8}, {10, 17}, {19, 20}, {22, 23}, {34, 38}, {40, 47}, {49, 67}};
    line = trimmed(line);
    const Flags flags = flagsOfHiPathCallType(upperColumn(line, 69, 70));

    if (!ctx.databaseConnected())
        return databaseNotConnected();
    return readDigitLine(ctx, line, layout, flags, BlankDuration::Rejects);
}

// Type 45: Siemens Hicom 125 (telenet log). Its markers count only as printed, in their own letter case.
ParseResult parseHicom125(FormatContext& ctx, std::string line) {
    constexpr Layout layout{{1, 8}, {9, 16}, {31, 32}, {26, 28}, {}, {17, 24}, {33, 59}};
    const Flags flags{column(line, 67, 69) == "INC", column(line, 72, 76) == "trnsf"};
    return readDigitLine(ctx, line, layout, flags, BlankDuration::Rejects);
}

// Type 49: Siemens Hicom 120. Records begin with their direction, "INC" or "OUT".
ParseResult parseHicom120(FormatContext& ctx, std::string line) {
    constexpr Layout layout{{8, 15}, {18, 25}, {30, 31}, {45, 46}, {}, {34, 41}, {49, 69}};
    // The transfer marker is printed in lower case and compared as printed.
    const Flags flags{upperColumn(line, 1, 3) == "INC", column(line, 71, 75) == "trnsf"};

    if (flags.incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (line.empty() || (line.front() != 'I' && line.front() != 'O'))
        return ParseResult::passedOver("not a call record (the line begins with neither \"I\" nor \"O\")");
    return readCall(ctx, line, layout, flags, BlankDuration::Rejects, columnOf(line, layout.number));
}

// Type 53: Siemens Hicom 120 (variant 2). The lines carry no direction: every call counts as outgoing.
ParseResult parseHicom120Variant2(FormatContext& ctx, std::string line) {
    constexpr Layout layout{{1, 8}, {9, 16}, {50, 51}, {26, 27}, {}, {17, 24}, {28, 47}};
    return readDigitLine(ctx, line, layout, Flags{}, BlankDuration::Rejects);
}

// Type 65: Siemens Hicom 130. The exchange marks an incoming call by a "1" in front of the number.
ParseResult parseHicom130(FormatContext& ctx, std::string line) {
    constexpr Layout layout{{1, 8}, {11, 18}, {23, 24}, {28, 30}, {}, {33, 40}, {43, 57}};
    const Flags flags{upperColumn(line, 43, 43) == "1", false};
    return readDigitLine(ctx, line, layout, flags, BlankDuration::CountsAsZero);
}

// Six digits printed without separators (yymmdd, hhmmss) with the separator put after the second and the
// fourth; anything else cannot be split and gives an empty text.
std::string splitSixDigits(const std::string& digits, char separator) {
    return digits.size() == 6 ? digitPairs(digits, separator) : std::string();
}

// Type 32: Siemens Hicom 300. The first character of the line is not part of the record; columns count in
// the rest, trimmed.
ParseResult parseHicom300(FormatContext& ctx, std::string line) {
    line = line.empty() ? std::string() : trimmed(std::string_view(line).substr(1));
    const bool incoming = column(line, 63, 63) == "1";

    if (!ctx.databaseConnected())
        return databaseNotConnected();
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    const std::string dateDigits = column(line, 1, 6);
    const std::optional<Date> date = ctx.readDate(splitSixDigits(dateDigits, ctx.rules().dateSeparator()));
    if (!date)
        return doesNotConvert("date", dateDigits);
    const std::string timeDigits = column(line, 7, 12);
    const std::optional<TimeOfDay> time = ctx.readTime(splitSixDigits(timeDigits, ':'));
    if (!time)
        return doesNotConvert("time", timeDigits);
    const std::string durationDigits = column(line, 22, 27);
    const std::optional<TimeOfDay> duration = ctx.readTime(splitSixDigits(durationDigits, ':'));
    if (!duration)
        return doesNotConvert("duration", durationDigits);
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    CallRecord call;
    call.DATE_LOG = *date;
    call.TIME_LOG = *time;
    call.EXT = column(line, 16, 21);
    call.CO = column(line, 13, 15);
    call.DIAL_NUMBER = CleanDialNumber(column(line, 28, 47), ctx.atsType(), line);
    call.DURATION = *duration;
    call.ACC_CODE = column(line, 53, 62);
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    ctx.store(call, line);
    return ParseResult::stored();
}

} // namespace

void registerSiemensFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::Siemens;
    registry.add(7, family, parseHicom118);
    registry.add(15, family, parseHicom150);
    registry.add(29, family, parseHiPath3000);
    registry.add(32, family, parseHicom300);
    registry.add(45, family, parseHicom125);
    registry.add(49, family, parseHicom120);
    registry.add(53, family, parseHicom120Variant2);
    registry.add(65, family, parseHicom130);
    registry.add(66, family, parseHiPath1150);
}

} // namespace ats::formats
