// Line layouts of the Avaya Definity exchanges (types 20, 46, 47, 63) and the AT&T Lucent Partner II (51).
// The Definity prints dates, times and durations as bare digit groups (mmddyy, hhmm, mmss, tenths of a
// minute); the separators are put in before the groups are read by the rules of the line.

#include "collector/formats/CommonOutcomes.h"
#include "collector/formats/FieldReaders.h"
#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"

#include <optional>
#include <string>

namespace ats::formats {

namespace {

// The text with `what` put in after its first `count` characters (at the end when it is shorter).
std::string insertAfter(std::string text, std::size_t count, std::string_view what) {
    text.insert(std::min(count, text.size()), what);
    return text;
}

// A six-digit date group with "/" after the second and the fourth digit, read by the rules of the line.
std::optional<Date> readDateGroup(const FormatContext& ctx, const std::string& group) {
    return ctx.readDate(insertAfter(insertAfter(group, 4, "/"), 2, "/"));
}

// An hhmm group with ":" after the second digit.
std::optional<TimeOfDay> readTimeGroup(const FormatContext& ctx, const std::string& group) {
    return ctx.readTime(insertAfter(group, 2, ":"));
}

// Types 46 and 47: a three-digit group hmm and a digit of tenths of a minute: 012 and 3 give 0:12:18.
// A tenth that is not a digit leaves the duration unread.
std::optional<TimeOfDay> readTenthsDuration(const FormatContext& ctx, const std::string& group,
                                            const std::string& tenth) {
    if (tenth.size() != 1 || !allDigits(tenth))
        return std::nullopt;
    return ctx.readTime(insertAfter(group, 1, ":") + ":" + std::to_string((tenth[0] - '0') * 6));
}

// Type 20: the duration group mmss. Minutes past 23 do not fit the reading as a time of day, yet the
// exchange prints them for long calls: four digits are taken as minutes and seconds; any other group is
// read as the time "00:" followed by the group with ":" after its second character.
std::optional<TimeOfDay> readMinutesSecondsGroup(const FormatContext& ctx, const std::string& group) {
    if (group.size() == 4 && allDigits(group)) {
        const int minutes = std::stoi(group.substr(0, 2));
        const int seconds = std::stoi(group.substr(2, 2));
        if (seconds >= 60)
            return std::nullopt;
        return DurationOfSeconds(minutes * 60LL + seconds);
    }
    const std::string text = insertAfter(group, 2, ":");
    if (!ctx.readTime(text))
        return std::nullopt;
    return ctx.readTime("00:" + text);
}

CallRecord call(const Date& date, const TimeOfDay& time, const TimeOfDay& duration, std::string ext,
                std::string co, std::string number, int direction) {
    CallRecord record;
    record.DATE_LOG = date;
    record.TIME_LOG = time;
    record.EXT = std::move(ext);
    record.CO = std::move(co);
    record.DIAL_NUMBER = std::move(number);
    record.DURATION = duration;
    record.FLAG_DIRECTION = direction;
    return record;
}

// Type 20: Definity. Columns count in the line as received.
ParseResult parseDefinity(FormatContext& ctx, std::string line) {
    const bool incoming = column(line, 1, 1) == "9";
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();
    if (isBlank(rawColumn(line, 15, 18)))
        overwriteAt(line, 15, "0000");
    const std::string group = column(line, 15, 18);
    const std::optional<TimeOfDay> duration = readMinutesSecondsGroup(ctx, group);
    if (!duration)
        return doesNotConvert("duration", group);
    const std::string number = CleanDialNumber(column(line, 32, 45), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    const std::string dateGroup = column(line, 3, 8);
    const std::optional<Date> date = readDateGroup(ctx, dateGroup);
    if (!date)
        return doesNotConvert("date", dateGroup);
    const std::string timeGroup = column(line, 10, 13);
    const std::optional<TimeOfDay> time = readTimeGroup(ctx, timeGroup);
    if (!time)
        return doesNotConvert("time", timeGroup);

    CallRecord record = call(*date, *time, *duration, column(line, 51, 53), column(line, 22, 25), number,
                             incoming ? kDirectionIncoming : kDirectionOutgoing);
    record.ACC_CODE = column(line, 68, 77);
    ctx.store(record, line);
    return ParseResult::stored();
}

// Types 46 and 47 differ only in where their columns stand; type 46 prints no date.
struct TenthsLayout {
    std::size_t minLength;
    Span date;
    Span time;
    Span durationGroup;
    Span tenth;
    Span callType;
    Span coOutgoing;
    Span coIncoming;
    Span number;
    Span extOutgoing;
    Span extIncoming;
};

constexpr TenthsLayout kExpandedLog{9,        {},       {1, 4},   {6, 8},   {9, 9},  {11, 11},
                                    {19, 21}, {34, 37}, {23, 37}, {45, 48}, {93, 95}};
constexpr TenthsLayout kIntDirectLog{0,        {1, 6},   {8, 11},  {13, 15}, {16, 16}, {18, 18},
                                     {23, 25}, {48, 50}, {27, 44}, {46, 50}, {40, 44}};

// Types 46 and 47: columns count in the trimmed line.
ParseResult readTenthsLine(FormatContext& ctx, std::string line, const TenthsLayout& layout) {
    line = trimmed(line);
    if (line.size() < layout.minLength)
        return tooShort(layout.minLength);
    const bool incoming = columnOf(line, layout.callType) == "9";
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();
    const std::string number =
        incoming ? std::string() : CleanDialNumber(columnOf(line, layout.number), ctx.atsType(), line);
    const std::string group = columnOf(line, layout.durationGroup);
    const std::string tenth = columnOf(line, layout.tenth);
    const std::optional<TimeOfDay> duration = readTenthsDuration(ctx, group, tenth);
    if (!duration)
        return doesNotConvert("duration", group + " " + tenth);
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    Date date = ctx.today();
    if (layout.date.from > 0) {
        const std::string dateGroup = columnOf(line, layout.date);
        const std::optional<Date> read = readDateGroup(ctx, dateGroup);
        if (!read)
            return doesNotConvert("date", dateGroup);
        date = *read;
    }
    const std::string timeGroup = columnOf(line, layout.time);
    const std::optional<TimeOfDay> time = readTimeGroup(ctx, timeGroup);
    if (!time)
        return doesNotConvert("time", timeGroup);

    const CallRecord record = incoming ? call(date, *time, *duration, columnOf(line, layout.extIncoming),
                                              columnOf(line, layout.coIncoming), number, kDirectionIncoming)
                                       : call(date, *time, *duration, columnOf(line, layout.extOutgoing),
                                              columnOf(line, layout.coOutgoing), number, kDirectionOutgoing);
    ctx.store(record, line);
    return ParseResult::stored();
}

// Type 46: Definity (expanded log). Every call is dated with the day its line is read.
ParseResult parseDefinityExpanded(FormatContext& ctx, std::string line) {
    return readTenthsLine(ctx, std::move(line), kExpandedLog);
}

// Type 47: Definity (int-direct log).
ParseResult parseDefinityIntDirect(FormatContext& ctx, std::string line) {
    return readTenthsLine(ctx, std::move(line), kIntDirectLog);
}

// Type 63: Definity (customized Temp 2). Columns count in the trimmed line. A line that names both an
// incoming and an outgoing trunk is a transit call.
ParseResult parseDefinityTemp2(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    constexpr std::size_t kMinLength = 9;
    if (line.size() < kMinLength)
        return tooShort(kMinLength);
    const bool incomingTrunk = !isBlank(rawColumn(line, 29, 32));
    const bool outgoingTrunk = !isBlank(rawColumn(line, 53, 56));
    const int direction = incomingTrunk && outgoingTrunk ? kDirectionTransit
                          : incomingTrunk                ? kDirectionIncoming
                                                         : kDirectionOutgoing;
    if (direction == kDirectionIncoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    const std::string dateGroup = column(line, 1, 6);
    const std::optional<Date> date = readDateGroup(ctx, dateGroup);
    if (!date)
        return doesNotConvert("date", dateGroup);
    const std::string timeGroup = column(line, 8, 11);
    const std::optional<TimeOfDay> time = readTimeGroup(ctx, timeGroup);
    if (!time)
        return doesNotConvert("time", timeGroup);

    std::string ext;
    std::string co;
    std::string number;
    const int type = ctx.atsType();
    if (direction == kDirectionIncoming) {
        ext = column(line, 48, 51);
        co = column(line, 29, 32);
        number = CleanDialNumber(column(line, 13, 27), type, line);
    } else if (direction == kDirectionTransit && column(line, 13, 27).size() > 4) {
        ext = column(line, 24, 27);
        co = column(line, 53, 56);
        number = CleanDialNumber(column(line, 34, 51), type, line);
    } else if (direction == kDirectionTransit) {
        ext = column(line, 53, 56);
        co = column(line, 24, 27);
        number = CleanDialNumber(column(line, 34, 51), type, line);
    } else {
        ext = column(line, 24, 27);
        co = column(line, 53, 56);
        number = CleanDialNumber(column(line, 34, 51), type, line);
    }

    // hmmss: "0" in front, ":" after the second and the fourth character (00123 gives 00:01:23).
    const std::string group = column(line, 58, 62);
    const std::optional<TimeOfDay> duration =
        ctx.readTime(insertAfter(insertAfter("0" + group, 4, ":"), 2, ":"));
    if (!duration)
        return doesNotConvert("duration", group);
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    CallRecord record = call(*date, *time, *duration, ext, co, number, direction);
    record.ACC_CODE = column(line, 64, 69);
    ctx.store(record, line);
    return ParseResult::stored();
}

// Type 51: AT&T Lucent Partner II. Columns count in the trimmed line; records begin with "I" (incoming)
// or "C".
ParseResult parseLucentPartner(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    const std::string callType = upperColumn(line, 1, 1);
    const bool incoming = callType == "I";
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (callType != "I" && callType != "C")
        return ParseResult::passedOver("not a call record (the line does not begin with \"I\" or \"C\")");

    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(line, 3, 10), column(line, 12, 16), column(line, 38, 45), why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = CleanDialNumber(column(line, 18, 35), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    ctx.store(call(timing->date, timing->time, timing->duration, column(line, 54, 55), column(line, 49, 50),
                   number, incoming ? kDirectionIncoming : kDirectionOutgoing),
              line);
    return ParseResult::stored();
}

} // namespace

void registerDefinityLucentFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::DefinityLucent;
    registry.add(20, family, parseDefinity);
    registry.add(46, family, parseDefinityExpanded);
    registry.add(47, family, parseDefinityIntDirect);
    registry.add(51, family, parseLucentPartner);
    registry.add(63, family, parseDefinityTemp2);
}

} // namespace ats::formats
