// Line layouts of the Ericsson, Alcatel and Philips exchanges. The four Ericsson types print dates, times
// and durations as bare digit groups (mmdd or yymmdd, hhmm, tenths of a minute, seconds or hmmss) in a
// line that they may indent: it is trimmed and positions count in the trimmed line. They differ in their
// columns, which the layout table below gives, and in their call types, which each reads in its own way.
// The Alcatel 4220 and the Philips IPC-100 print readable dates and times in lines read as received.

#include "collector/formats/CommonOutcomes.h"
#include "collector/formats/FieldReaders.h"
#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"

#include <cctype>
#include <optional>
#include <string>

namespace ats::formats {

namespace {

// What a call type says about the line.
struct CallType {
    int direction = kDirectionOutgoing;
    // The exchange prints records of this type that are not calls to store.
    bool refused = false;
};

// The columns of one direction of a call.
struct Party {
    Span ext;
    Span co;
    Span number;
    bool cleanNumber = true; // false: the number is kept as printed
};

enum class DateGroup { MonthDay, YearMonthDay };
enum class DurationGroup {
    TenthsOfMinute, // a whole number of tenths of a minute
    Seconds,        // a whole number of seconds
    HourMinSec      // hmmss; a blank column is 00000
};

struct EricssonLayout {
    CallType (*callType)(std::string_view line);
    DateGroup dateGroup;
    Span date;
    Span time; // hhmm
    DurationGroup durationGroup;
    Span duration;
    Span ring; // mmss; from 0: the exchange prints no ring time
    Span accountCode;
    Span transfer; // "1": transferred
    Party outgoing;
    Party incoming;
    Party internal;
};

// Type 28: "I" in the call type column is an incoming call.
CallType ericssonMdCallType(std::string_view line) {
    return CallType{upperColumn(line, 20, 20) == "I" ? kDirectionIncoming : kDirectionOutgoing, false};
}

// Type 43: the MD110 prints types that are not calls of this office (with "NI", "G" or "T"); "J" is an
// internal call, "I" an incoming one, whatever else the type holds.
CallType md110CallType(std::string_view line) {
    const std::string type = upperColumn(line, 21, 22);
    if (contains(type, "NI") || contains(type, "G") || contains(type, "T"))
        return CallType{kDirectionOutgoing, true};
    if (contains(type, "I"))
        return CallType{kDirectionIncoming, false};
    if (contains(type, "J"))
        return CallType{kDirectionInternal, false};
    return {};
}

// Type 37: "I" in the call type column is an incoming call.
CallType businessPhoneCallType(std::string_view line) {
    return CallType{upperColumn(line, 27, 27) == "I" ? kDirectionIncoming : kDirectionOutgoing, false};
}

// Type 62: the CIL4 log tells its call types by the letter's case: "A" incoming, "Q" internal; "a", "m"
// and every other letter outgoing.
CallType cil4CallType(std::string_view line) {
    const std::string type = column(line, 94, 94);
    if (type == "A")
        return CallType{kDirectionIncoming, false};
    if (type == "Q")
        return CallType{kDirectionInternal, false};
    return {};
}

constexpr EricssonLayout kEricssonMd{
    ericssonMdCallType,
    DateGroup::MonthDay,
    {1, 4},
    {5, 8},
    DurationGroup::TenthsOfMinute,
    {10, 13},
    {},
    {},
    {},
    Party{{54, 57}, {22, 25}, {33, 52}, true}, // outgoing
    Party{{33, 36}, {54, 57}, {}, true},       // incoming: the caller is not printed
    Party{{54, 57}, {22, 25}, {33, 52}, true}, // (no internal calls)
};

constexpr EricssonLayout kMd110{
    md110CallType,
    DateGroup::MonthDay,
    {1, 4},
    {5, 8},
    DurationGroup::Seconds,
    {10, 14},
    {},
    {},
    {},
    Party{{56, 59}, {25, 28}, {30, 54}, true},
    Party{{51, 54}, {}, {56, 80}, true},
    Party{{51, 54}, {}, {56, 59}, false}, // the other extension, as printed
};

constexpr EricssonLayout kBusinessPhone250{
    businessPhoneCallType,
    DateGroup::MonthDay,
    {1, 4},
    {6, 9},
    DurationGroup::HourMinSec,
    {11, 15},
    {17, 20},
    {},
    {},
    Party{{29, 31}, {34, 36}, {39, 62}, true},
    Party{{39, 41}, {29, 31}, {64, 83}, true},
    Party{{29, 31}, {34, 36}, {39, 62}, true}, // (no internal calls)
};

constexpr EricssonLayout kCil4{
    cil4CallType,
    DateGroup::YearMonthDay,
    {8, 13},
    {15, 18},
    DurationGroup::HourMinSec,
    {25, 29},
    {89, 92},
    {84, 87},
    {168, 168},
    Party{{20, 23}, {41, 44}, {120, 143}, true},
    Party{{20, 23}, {110, 113}, {120, 143}, true},
    Party{{20, 23}, {41, 44}, {120, 143}, true},
};

std::optional<TimeOfDay> readDurationGroup(const FormatContext& ctx, const EricssonLayout& layout,
                                           std::string& line, std::string& printed) {
    const Span span = layout.duration;
    const bool blank = isBlank(rawColumn(line, span.from, span.to));
    switch (layout.durationGroup) {
    case DurationGroup::TenthsOfMinute:
        if (blank)
            overwriteAt(line, span.from, "0");
        printed = column(line, span.from, span.to);
        return countAsTime(printed, 6);
    case DurationGroup::Seconds:
        printed = column(line, span.from, span.to);
        return countAsTime(printed, 1);
    case DurationGroup::HourMinSec:
        printed = blank ? std::string("00000") : column(line, span.from, span.to);
        if (printed.size() != 5)
            return std::nullopt;
        return readTimeDigits(ctx, "0" + printed);
    }
    return std::nullopt;
}

std::optional<Date> readDateGroup(const FormatContext& ctx, DateGroup group, const std::string& digits) {
    if (group == DateGroup::MonthDay)
        return readMonthDayDigits(ctx, digits);
    if (digits.size() != 6)
        return std::nullopt;
    const std::string pairs = digitPairs(digits, ctx.rules().dateSeparator());
    return pairs.empty() ? std::nullopt : ctx.readDate(pairs);
}

// The four Ericsson types: call type, database and incoming checks, digit check, then the digit groups.
ParseResult readEricssonLine(FormatContext& ctx, std::string line, const EricssonLayout& layout) {
    line = trimmed(line);
    const CallType type = layout.callType(line);
    if (type.refused)
        return ParseResult::rejected("the call type '" + column(line, 21, 22) + "' is not a call to store");
    if (!ctx.databaseConnected())
        return databaseNotConnected();
    if (type.direction == kDirectionIncoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    std::string durationText;
    const std::optional<TimeOfDay> duration = readDurationGroup(ctx, layout, line, durationText);
    if (!duration)
        return doesNotConvert("duration", durationText);
    const std::string dateText = columnOf(line, layout.date);
    const std::optional<Date> date = readDateGroup(ctx, layout.dateGroup, dateText);
    if (!date)
        return doesNotConvert("date", dateText);
    const std::string timeText = columnOf(line, layout.time);
    const std::optional<TimeOfDay> time = readTimeDigits(ctx, timeText);
    if (!time)
        return doesNotConvert("time", timeText);

    // A blank ring column is a call without a ring time.
    std::optional<TimeOfDay> ring;
    if (layout.ring.from > 0 && !isBlank(rawColumn(line, layout.ring.from, layout.ring.to))) {
        const std::string ringText = columnOf(line, layout.ring);
        const std::string minutesSeconds = ringText.size() == 4 ? digitPairs(ringText, ':') : std::string();
        ring = minutesSeconds.empty() ? std::nullopt : readMinutesSeconds(ctx, minutesSeconds);
        if (!ring)
            return doesNotConvert("ring time", ringText);
    }
    // The minimum is the conversation's: a long call that rang briefly is kept.
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    const Party& party = type.direction == kDirectionIncoming   ? layout.incoming
                         : type.direction == kDirectionInternal ? layout.internal
                                                                : layout.outgoing;
    const std::string number = columnOf(line, party.number);
    CallRecord call;
    call.DATE_LOG = *date;
    call.TIME_LOG = *time;
    call.EXT = columnOf(line, party.ext);
    call.CO = columnOf(line, party.co);
    call.DIAL_NUMBER = party.cleanNumber ? CleanDialNumber(number, ctx.atsType(), line) : number;
    call.DURATION = *duration;
    call.ACC_CODE = columnOf(line, layout.accountCode);
    call.RING_TIME = ring;
    call.FLAG_DIRECTION = type.direction;
    call.FLAG_TRANSFER = columnOf(line, layout.transfer) == "1" ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

ParseResult parseEricssonMd(FormatContext& ctx, std::string line) {
    return readEricssonLine(ctx, std::move(line), kEricssonMd);
}

ParseResult parseMd110(FormatContext& ctx, std::string line) {
    return readEricssonLine(ctx, std::move(line), kMd110);
}

ParseResult parseBusinessPhone250(FormatContext& ctx, std::string line) {
    return readEricssonLine(ctx, std::move(line), kBusinessPhone250);
}

ParseResult parseCil4(FormatContext& ctx, std::string line) {
    return readEricssonLine(ctx, std::move(line), kCil4);
}

// Type 39: Alcatel 4220. Its records open with a blank, then the extension: the second character tells
// them from the other lines.
ParseResult parseAlcatel4220(FormatContext& ctx, std::string line) {
    const std::string callType = column(line, 6, 6);
    const bool incoming = callType == "<";
    const bool transfer = callType == "T" || column(line, 8, 8) == "T";

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (line.size() < 2 || !std::isdigit(static_cast<unsigned char>(line[1])))
        return ParseResult::passedOver("not a call record (the second character is not a digit)");

    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(line, 13, 20), column(line, 22, 26), column(line, 28, 35), why);
    if (!timing)
        return ParseResult::rejected(why);
    std::optional<TimeOfDay> ring;
    if (incoming) {
        ring = readMinutesSeconds(ctx, column(line, 78, 82));
        if (!ring)
            return doesNotConvert("ring time", column(line, 78, 82));
    }
    const std::string number = CleanDialNumber(column(line, 49, 74), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = column(line, 2, 4);
    call.CO = column(line, 10, 11);
    call.DIAL_NUMBER = number;
    call.RING_TIME = ring;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 60: Philips IPC-100. Dates carry day and month only; ring times are printed as m:ss.
ParseResult parsePhilipsIpc100(FormatContext& ctx, std::string line) {
    const std::string marker = upperColumn(line, 4, 7);
    const bool incoming = marker == "PIN" || marker == "IVIN";
    const bool transfer = marker == "PTRS";

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    std::string why;
    const std::optional<CallTiming> timing = readTiming(ctx, withCurrentYear(ctx, column(line, 16, 20)),
                                                        column(line, 10, 14), column(line, 27, 34), why);
    if (!timing)
        return ParseResult::rejected(why);
    std::optional<TimeOfDay> ring;
    const std::string ringText = column(line, 64, 67);
    if (incoming && !ringText.empty()) {
        ring = ctx.readTime("00:0" + ringText);
        if (!ring)
            return doesNotConvert("ring time", ringText);
    }
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = column(line, 36, 45);
    call.CO = column(line, 22, 25);
    call.DIAL_NUMBER = CleanDialNumber(column(line, 47, 62), ctx.atsType(), line);
    call.ACC_CODE = column(line, 72, 78);
    call.RING_TIME = ring;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

} // namespace

void registerEricssonFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::EricssonAlcatelPhilips;
    registry.add(28, family, parseEricssonMd);
    registry.add(37, family, parseBusinessPhone250);
    registry.add(39, family, parseAlcatel4220);
    registry.add(43, family, parseMd110);
    registry.add(60, family, parsePhilipsIpc100);
    registry.add(62, family, parseCil4);
}

} // namespace ats::formats
