// Line layouts of the Coral, Telrad and NEC exchanges. The three Coral types share their date (month and
// day, completed with the current year), time and mm:ss duration and differ only in the columns of the
// rest, which the layout table gives. The Telrad DIGITAL KEY BX and S400 print calls with their own
// markers (the S400 without a date); the NEC Neax prints digit groups and the start and end of the call.

#include "collector/formats/CommonOutcomes.h"
#include "collector/formats/FieldReaders.h"
#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"

#include <cctype>
#include <optional>
#include <string>

namespace ats::formats {

namespace {

constexpr long kSecondsPerDay = 24L * 3600;

struct CoralLayout {
    Span incomingFlag; // "Y": incoming
    Span ext;
    Span co;
    Span outgoingNumber;
    Span incomingNumber;
    Span cd;                       // from 0: CD stays empty
    bool dashIsEmptyCd;            // a "-" in the CD column stores an empty CD
    bool blankTensOfMinutesIsZero; // a blank at the first position of the duration reads as "0"
};

constexpr CoralLayout kCoral{{55, 55}, {104, 108}, {94, 98}, {57, 81}, {117, 136}, {}, false, false};
constexpr CoralLayout kCoralLight{{37, 37}, {22, 26}, {30, 34}, {41, 65}, {41, 65}, {37, 37}, false, false};
constexpr CoralLayout kFlexicom{{43, 43}, {36, 39}, {29, 32}, {47, 78}, {47, 78}, {80, 80}, true, true};

constexpr Span kCoralDate{1, 5};
constexpr Span kCoralTime{8, 12};
constexpr Span kCoralDuration{15, 19};

ParseResult readCoralLine(FormatContext& ctx, std::string line, const CoralLayout& layout) {
    const bool incoming = columnOf(line, layout.incomingFlag) == "Y";
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    if (layout.blankTensOfMinutesIsZero && rawColumn(line, kCoralDuration.from, kCoralDuration.from) == " ")
        overwriteAt(line, kCoralDuration.from, "0");
    const std::string dateText = columnOf(line, kCoralDate);
    const std::optional<Date> date = ctx.readDate(withCurrentYear(ctx, dateText));
    if (!date)
        return doesNotConvert("date", dateText);
    const std::string timeText = columnOf(line, kCoralTime);
    const std::optional<TimeOfDay> time = ctx.readTime(timeText);
    if (!time)
        return doesNotConvert("time", timeText);
    const std::string durationText = columnOf(line, kCoralDuration);
    const std::optional<TimeOfDay> duration = readMinutesSeconds(ctx, durationText);
    if (!duration)
        return doesNotConvert("duration", durationText);
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    std::string cd = columnOf(line, layout.cd);
    if (layout.dashIsEmptyCd && cd == "-")
        cd.clear();
    CallRecord call;
    call.DATE_LOG = *date;
    call.TIME_LOG = *time;
    call.EXT = columnOf(line, layout.ext);
    call.CO = columnOf(line, layout.co);
    call.DIAL_NUMBER = CleanDialNumber(
        columnOf(line, incoming ? layout.incomingNumber : layout.outgoingNumber), ctx.atsType(), line);
    call.DURATION = *duration;
    call.CD = cd;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    ctx.store(call, line);
    return ParseResult::stored();
}

ParseResult parseCoral(FormatContext& ctx, std::string line) {
    return readCoralLine(ctx, std::move(line), kCoral);
}

ParseResult parseCoralLight(FormatContext& ctx, std::string line) {
    return readCoralLine(ctx, std::move(line), kCoralLight);
}

ParseResult parseFlexicom(FormatContext& ctx, std::string line) {
    return readCoralLine(ctx, std::move(line), kFlexicom);
}

// Type 12: TELRAD DIGITAL KEY BX. Its message records are no calls, wherever the word stands.
ParseResult parseTelradKeyBx(FormatContext& ctx, std::string line) {
    if (contains(upper1251(trimmed(line)), "MSG"))
        return ParseResult::rejected("a message record, not a call");
    const std::string callType = upperColumn(line, 52, 52);
    const bool incoming = contains(callType, "I");
    const bool transfer = contains(callType, "H");

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    const std::string dateText = column(line, 1, 10);
    const std::optional<Date> date = ctx.readDate(dateText);
    if (!date)
        return doesNotConvert("date", dateText);
    const std::string timeText = column(line, 12, 16);
    const std::optional<TimeOfDay> time = ctx.readTime(timeText);
    if (!time)
        return doesNotConvert("time", timeText);
    const std::string durationText = column(line, 45, 49);
    const std::optional<TimeOfDay> duration = readMinutesSeconds(ctx, durationText);
    if (!duration)
        return doesNotConvert("duration", durationText);
    RingReading ring;
    if (incoming) {
        ring = readMinutesSecondsRing(ctx, column(line, 91, 95));
        if (!ring.valid)
            return doesNotConvert("ring time", column(line, 91, 95));
    }
    const std::string number = CleanDialNumber(column(line, 72, 89), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    CallRecord call;
    call.DATE_LOG = *date;
    call.TIME_LOG = *time;
    call.EXT = column(line, 19, 22);
    call.CO = column(line, 26, 28);
    call.DIAL_NUMBER = number;
    call.DURATION = *duration;
    call.RING_TIME = ring.time;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 55: Telrad S400. The line carries no date: calls are stored with today's. Durations are printed
// as minutes and seconds at the end of their column; an unanswered call has none.
ParseResult parseTelradS400(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    const bool incoming = upperColumn(line, 34, 34) == "I";
    const bool answered = upperColumn(line, 37, 37) != "N";

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (line.size() < 2 || !std::isdigit(static_cast<unsigned char>(line[1])))
        return ParseResult::passedOver("not a call record (the second character is not a digit)");

    if (isBlank(rawColumn(line, 24, 31))) {
        overwriteAt(line, 24, "00:00:00");
    } else {
        overwriteAt(line, 24, "00:");
        if (!answered)
            overwriteAt(line, 27, "00:00");
    }
    const std::string timeText = column(line, 14, 21);
    const std::optional<TimeOfDay> time = ctx.readTime(timeText);
    if (!time)
        return doesNotConvert("time", timeText);
    const std::string durationText = column(line, 24, 31);
    const std::optional<TimeOfDay> duration = ctx.readTime(durationText);
    if (!duration)
        return doesNotConvert("duration", durationText);
    RingReading ring;
    if (incoming) {
        ring = readMinutesSecondsRing(ctx, column(line, 73, 79));
        if (!ring.valid)
            return doesNotConvert("ring time", column(line, 73, 79));
    }
    const std::string number = CleanDialNumber(column(line, 54, 68), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    CallRecord call;
    call.DATE_LOG = ctx.today();
    call.TIME_LOG = *time;
    call.EXT = orNA(column(line, 8, 11));
    call.CO = column(line, 1, 3);
    call.DIAL_NUMBER = number;
    call.DURATION = *duration;
    call.ACC_CODE = column(line, 41, 52);
    call.RING_TIME = ring.time;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_ANSWER = answered ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// A time printed as six digits, hhmmss.
std::optional<TimeOfDay> readSixDigitTime(const FormatContext& ctx, const std::string& digits) {
    return digits.size() == 6 ? readTimeDigits(ctx, digits) : std::nullopt;
}

// Type 30: Nec Neax 7400 / Nec Neax 2000 IPS (BUILT-IN SMDR). The exchange frames its records with control
// characters, which the intake turns into blanks and line ends; the line is trimmed. The call lasts from
// its start to its end time; an end before the start is on the next day.
ParseResult parseNecNeax(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    const bool incoming = upperColumn(line, 4, 4) == "E";
    const bool transfer = column(line, 53, 53) == "1";

    if (!ctx.databaseConnected())
        return databaseNotConnected();
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    const std::string dateText = column(line, 20, 23);
    const std::optional<Date> date = readMonthDayDigits(ctx, dateText);
    if (!date)
        return doesNotConvert("date", dateText);
    const std::string startText = column(line, 24, 29);
    const std::optional<TimeOfDay> start = readSixDigitTime(ctx, startText);
    if (!start)
        return doesNotConvert("start time", startText);
    const std::string endText = column(line, 34, 39);
    const std::optional<TimeOfDay> end = readSixDigitTime(ctx, endText);
    if (!end)
        return doesNotConvert("end time", endText);
    long seconds = TimeToSecs(*end) - TimeToSecs(*start);
    if (seconds < 0)
        seconds += kSecondsPerDay;
    const int s = static_cast<int>(seconds);
    const TimeOfDay duration{s / 3600, s / 60 % 60, s % 60};
    if (ctx.belowMinimumDuration(duration))
        return tooShortCall(ctx, duration);

    CallRecord call;
    call.DATE_LOG = *date;
    call.TIME_LOG = *start;
    call.EXT = column(line, 14, 16);
    call.CO = column(line, 8, 10);
    call.DIAL_NUMBER =
        CleanDialNumber(incoming ? column(line, 98, 114) : column(line, 62, 91), ctx.atsType(), line);
    call.DURATION = duration;
    call.ACC_CODE = column(line, 40, 49);
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

} // namespace

void registerCoralFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::CoralTelradNec;
    registry.add(12, family, parseTelradKeyBx);
    registry.add(30, family, parseNecNeax);
    registry.add(36, family, parseCoral);
    registry.add(55, family, parseTelradS400);
    registry.add(56, family, parseCoralLight);
    registry.add(59, family, parseFlexicom);
}

} // namespace ats::formats
