// Line layouts of the Samsung exchanges: fixed-column lines, one per call, that the exchange may indent
// with blanks (every layout trims the line first and counts positions in the trimmed line). Dates carry
// no year: month and day are completed with the current year. The DCS, iDCS and OfficeServ exchanges
// print a two-letter call type (I incoming, A incoming not answered, T transferred); the NX and the
// DCS / iDCS-500 print a transfer without its direction, which is then taken from the call log.

#include "collector/formats/CommonOutcomes.h"
#include "collector/formats/FieldReaders.h"
#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"

#include <optional>
#include <string>
#include <utility>

namespace ats::formats {

namespace {

constexpr std::string_view kZeroDuration = "00:00:00";

// Trial reading of the date (month and day, completed with the separator of the layout and the current
// year), the time and the duration; the reason names the first that fails.
// The exchange prints month and day only; the year is the current one.
std::optional<CallTiming> readTiming(const FormatContext& ctx, const std::string& monthDay, char separator,
                                     const std::string& time, const std::string& duration, std::string& why) {
    return formats::readTiming(ctx, monthDay + separator + ctx.currentYear2(), time, duration, why);
}

// The exchange leaves the duration of some calls blank: the column then reads as no time at all.
std::string durationOrZero(std::string& line, int from, int to) {
    if (isBlank(rawColumn(line, from, to))) {
        overwriteAt(line, from, kZeroDuration);
        return std::string(kZeroDuration);
    }
    return column(line, from, to);
}

// The two-letter call type of the DCS, iDCS and OfficeServ exchanges.
struct CallType {
    std::string text; // trimmed, as printed: stored as CD
    int direction = kDirectionOutgoing;
    bool transfer = false;
    bool answered = true;
};

CallType readCallType(std::string_view line, int from, int to) {
    const std::string marker = upperColumn(line, from, to);
    CallType type;
    type.text = column(line, from, to);
    if (contains(marker, "I"))
        type.direction = kDirectionIncoming;
    if (contains(marker, "A")) {
        type.direction = kDirectionIncoming;
        type.answered = false;
    }
    type.transfer = contains(marker, "T");
    return type;
}

// The call type decides CD and the transfer flag; an unanswered call keeps no conversation time: what the
// exchange printed is its ringing time.
void applyCallType(CallRecord& call, const CallType& type) {
    call.CD = type.text;
    call.FLAG_TRANSFER = type.transfer ? 1 : 0;
    if (type.answered)
        return;
    call.FLAG_ANSWER = 0;
    call.RING_TIME = call.DURATION;
    call.DURATION = TimeOfDay{};
}

// Type 10: Samsung NX (all version).
ParseResult parseNx(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    const std::string head = upperColumn(line, 1, 4);
    if (contains(head, "SMDR") || contains(head, "===="))
        return ParseResult::rejected("header line");

    const std::string numberColumn = upperColumn(line, 38, 56);
    int direction = contains(numberColumn, "INCOMING") ? kDirectionIncoming : kDirectionOutgoing;
    bool transfer = contains(upperColumn(line, 38, 38), "X");
    if (contains(numberColumn, "TRANSFER")) {
        // The exchange does not say which way the transferred call went: the newest transferred call
        // of the same line in the call log does.
        transfer = true;
        direction = ctx.lastTransferredCall(column(line, 7, 9)).direction;
    }

    if (direction == kDirectionIncoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(line, 12, 16), ':', column(line, 18, 25), column(line, 28, 35), why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = CleanDialNumber(column(line, 38, 56), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    std::string accountCode = column(line, 58, 65);
    if (accountCode.empty())
        accountCode = column(line, 71, 74);

    CallRecord call = callOf(*timing);
    call.EXT = column(line, 1, 3);
    call.CO = column(line, 7, 9);
    call.DIAL_NUMBER = number;
    call.ACC_CODE = accountCode;
    call.FLAG_DIRECTION = direction;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Types 16 and 22: the SKP-36HX and the SKP-56/120 print a marker column that says "TRANSFER" for a
// transferred call; they differ in their columns, in the date separator and in how an incoming call
// shows.
struct SkpLayout {
    Span marker;
    bool blankMarkerIsIncoming; // false: "INCOMING" in the marker
    Span date;                  // month and day
    char dateSeparator;
    Span time;
    Span duration;
    Span ext;
    Span co;
    Span number;
};

// clang-format off
//                             marker    incoming  date      separator  time      duration  ext     line
//                             number
constexpr SkpLayout kSkp36HX {{62, 69}, false,    {13, 17}, '/',       {21, 28}, {32, 39}, {1, 3}, {7, 9},
                              {42, 60}};
// The number may run on past the marker columns.
constexpr SkpLayout kSkp56   {{45, 63}, true,     {15, 19}, ':',       {23, 30}, {34, 41}, {1, 3}, {8, 10},
                              {45, 74}};
// clang-format on

ParseResult readSkpLine(FormatContext& ctx, std::string line, const SkpLayout& layout) {
    line = trimmed(line);
    const std::string marker = upperColumn(line, layout.marker.from, layout.marker.to);
    const bool incoming = layout.blankMarkerIsIncoming ? marker.empty() : contains(marker, "INCOMING");
    const bool transfer = contains(marker, "TRANSFER");

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, columnOf(line, layout.date), layout.dateSeparator, columnOf(line, layout.time),
                   columnOf(line, layout.duration), why);
    if (!timing)
        return ParseResult::rejected(why);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = columnOf(line, layout.ext);
    call.CO = columnOf(line, layout.co);
    call.DIAL_NUMBER = CleanDialNumber(columnOf(line, layout.number), ctx.atsType(), line);
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 16: Samsung SKP-36HX.
ParseResult parseSkp36(FormatContext& ctx, std::string line) {
    return readSkpLine(ctx, std::move(line), kSkp36HX);
}

// Type 22: Samsung SKP-56/120. An incoming call comes without a number.
ParseResult parseSkp56(FormatContext& ctx, std::string line) {
    return readSkpLine(ctx, std::move(line), kSkp56);
}

// Type 24: Samsung DCS / iDCS-500. The first two characters are a record number.
ParseResult parseIdcs500(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    if (line.size() < 40)
        return tooShort(40);

    CallType type = readCallType(line, 42, 43);
    std::string lookedUpNumber;
    if (upper1251(type.text) == "T") {
        // A transfer printed without its direction or number: both come from the newest transferred call
        // of the same line in the call log.
        const TransferredCall earlier = ctx.lastTransferredCall(column(line, 13, 16));
        type.direction = earlier.direction;
        lookedUpNumber = earlier.dialNumber;
    }
    if (const std::optional<ParseResult> refused = filteredOut(ctx, type.direction, type.answered))
        return *refused;
    if (!startsWithDigit(line))
        return notARecord();

    const std::string duration = durationOrZero(line, 33, 40);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(line, 18, 22), '/', column(line, 24, 31), duration, why);
    if (!timing)
        return ParseResult::rejected(why);
    // No minimum duration: this exchange's calls are all kept.

    std::string number = lookedUpNumber;
    if (number.empty()) {
        number = type.direction == kDirectionIncoming
                     ? CleanDialNumber(column(line, 86, 101), ctx.atsType(), line)
                     : CleanDialNumber(column(line, 45, 62), ctx.atsType(), line);
    }
    std::string accountCode = column(line, 8, 11);
    const std::string_view codeDigits = rawColumnView(line, 64, 67);
    if (accountCode.empty() && codeDigits.size() == 4 && allDigits(codeDigits))
        accountCode = column(line, 64, 73);

    CallRecord call = callOf(*timing);
    call.EXT = column(line, 3, 6);
    call.CO = column(line, 13, 16);
    call.DIAL_NUMBER = number;
    call.ACC_CODE = accountCode;
    call.FLAG_DIRECTION = type.direction;
    applyCallType(call, type);
    ctx.store(call, line);
    return ParseResult::stored();
}

// Types 11, 57 and 58: the DCS Compact II / DCS (v1.3), the OfficeServ-100 and the OfficeServ-500 read
// the same two-letter call type and differ in their columns and in what they make of a caller's number.
struct CallTypeLayout {
    Span callType;
    Span date; // month and day
    Span time;
    Span duration;
    Span ext;
    Span co;
    Span accountCode;
    Span accountCodeFallback; // read when the account code is blank; from 0: none
    Span number;              // of an outgoing call, cleaned
    Span callerNumber;        // of an incoming call
    bool cleansCallerNumber;  // false: the caller's number is kept as printed
};

// clang-format off
//                                        call type  date      time      duration  ext     line
//                                        account code and its fallback  number    caller's number
constexpr CallTypeLayout kDcsCompactII  {{40, 41}, {16, 20}, {22, 29}, {31, 38}, {1, 3}, {11, 13},
                                         {6, 9},   {62, 65},             {43, 60}, {91, 103}, false};
constexpr CallTypeLayout kOfficeServ100 {{40, 41}, {16, 20}, {22, 29}, {31, 38}, {1, 3}, {11, 13},
                                         {6, 9},   {62, 65},             {43, 60}, {84, 99},  false};
constexpr CallTypeLayout kOfficeServ500 {{42, 43}, {18, 22}, {24, 31}, {33, 40}, {3, 6}, {13, 16},
                                         {8, 11},  {},                   {45, 64}, {45, 64},  true};
// clang-format on

ParseResult readCallTypeLine(FormatContext& ctx, std::string line, const CallTypeLayout& layout) {
    line = trimmed(line);
    constexpr std::size_t kMinLength = 38;
    if (line.size() < kMinLength)
        return tooShort(kMinLength);

    const CallType type = readCallType(line, layout.callType.from, layout.callType.to);
    if (const std::optional<ParseResult> refused = filteredOut(ctx, type.direction, type.answered))
        return *refused;
    if (!startsWithDigit(line))
        return notARecord();

    const std::string duration = durationOrZero(line, layout.duration.from, layout.duration.to);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, columnOf(line, layout.date), '/', columnOf(line, layout.time), duration, why);
    if (!timing)
        return ParseResult::rejected(why);
    std::string number;
    if (type.direction == kDirectionOutgoing)
        number = CleanDialNumber(columnOf(line, layout.number), ctx.atsType(), line);
    else if (layout.cleansCallerNumber)
        number = CleanDialNumber(columnOf(line, layout.callerNumber), ctx.atsType(), line);
    else
        number = columnOf(line, layout.callerNumber);
    // Unanswered calls count their ringing time here.
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    std::string accountCode = columnOf(line, layout.accountCode);
    if (accountCode.empty())
        accountCode = columnOf(line, layout.accountCodeFallback);

    CallRecord call = callOf(*timing);
    call.EXT = columnOf(line, layout.ext);
    call.CO = columnOf(line, layout.co);
    call.DIAL_NUMBER = number;
    call.ACC_CODE = accountCode;
    call.FLAG_DIRECTION = type.direction;
    applyCallType(call, type);
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 11: Samsung DCS Compact II / DCS (v1.3).
ParseResult parseDcsCompactII(FormatContext& ctx, std::string line) {
    return readCallTypeLine(ctx, std::move(line), kDcsCompactII);
}

// Type 57: Samsung OfficeServ-100.
ParseResult parseOfficeServ100(FormatContext& ctx, std::string line) {
    return readCallTypeLine(ctx, std::move(line), kOfficeServ100);
}

// Type 58: Samsung OfficeServ-500. The first two characters are a record number.
ParseResult parseOfficeServ500(FormatContext& ctx, std::string line) {
    return readCallTypeLine(ctx, std::move(line), kOfficeServ500);
}

} // namespace

void registerSamsungFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::Samsung;
    registry.add(10, family, parseNx);
    registry.add(11, family, parseDcsCompactII);
    registry.add(16, family, parseSkp36);
    registry.add(22, family, parseSkp56);
    registry.add(24, family, parseIdcs500);
    registry.add(57, family, parseOfficeServ100);
    registry.add(58, family, parseOfficeServ500);
}

} // namespace ats::formats
