// Line layouts of the other exchanges: Multicom, Daewoo MX308, Регион 120ХТ, Эпотел, Macrotel MTD-3000i,
// Minikom DX500, Netash and Hybrex GDS 600. Most print one call per line with readable dates, times and
// durations in fixed columns, given by the layout table below; each type keeps its own record test,
// markers and repairs.

#include "collector/formats/CommonOutcomes.h"
#include "collector/formats/FieldReaders.h"
#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"

#include <cctype>
#include <optional>
#include <string>

namespace ats::formats {

namespace {

struct PrintedLayout {
    Span date;
    bool dateWithoutYear; // day and month only: completed with the current year
    Span time;
    Span duration;
    bool minutesSeconds; // the duration is printed as mm:ss
    Span ext;
    Span co;
    Span number;
};

// What the type-specific part found out about the line.
struct CallFacts {
    int direction = kDirectionOutgoing;
    bool answered = true;
    std::string ext;
    std::string co;
    std::string accountCode;
    std::optional<TimeOfDay> ring;
};

// Trial readings of date, time and duration, the number cleaning, the minimum duration and the store.
ParseResult readPrintedCall(FormatContext& ctx, const std::string& line, const PrintedLayout& layout,
                            const CallFacts& facts) {
    std::string dateText = columnOf(line, layout.date);
    if (layout.dateWithoutYear)
        dateText = withCurrentYear(ctx, dateText);
    const std::string durationText = columnOf(line, layout.duration);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, dateText, columnOf(line, layout.time),
                   layout.minutesSeconds && !durationText.empty() ? "00:" + durationText : durationText, why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = CleanDialNumber(columnOf(line, layout.number), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = facts.ext;
    call.CO = facts.co;
    call.DIAL_NUMBER = number;
    call.ACC_CODE = facts.accountCode;
    call.RING_TIME = facts.ring;
    call.FLAG_DIRECTION = facts.direction;
    call.FLAG_ANSWER = facts.answered ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// The facts of a line whose extension and line stand in the layout's own columns.
CallFacts factsOf(std::string_view line, const PrintedLayout& layout, int direction = kDirectionOutgoing) {
    CallFacts facts;
    facts.direction = direction;
    facts.ext = columnOf(line, layout.ext);
    facts.co = columnOf(line, layout.co);
    return facts;
}

bool digitAt(std::string_view line, std::size_t position) {
    return line.size() >= position && std::isdigit(static_cast<unsigned char>(line[position - 1]));
}

ParseResult notARecordBy(const char* test) {
    return ParseResult::passedOver(std::string("not a call record (") + test + ")");
}

// Overwrites the character at the position when it is the one named.
void replaceAt(std::string& line, int position, char from, char to) {
    if (position >= 1 && static_cast<std::size_t>(position) <= line.size() && line[position - 1] == from)
        line[position - 1] = to;
}

// Type 5: Multicom (all version). Extensions and lines may be printed with a second name in
// parentheses, "12(201)" and "(1)001"; a call without a number is an incoming one.
constexpr PrintedLayout kMulticom{{1, 10}, false, {12, 20}, {23, 31}, false, {34, 43}, {46, 52}, {55, 84}};

// The text after "(" less its first ")", unless that is blank: then the text before "(".
std::string parenthesisRuleA(const std::string& text) {
    const std::size_t open = text.find('(');
    if (open == std::string::npos) {
        std::string kept = text;
        const std::size_t close = kept.find(')');
        if (close != std::string::npos)
            kept.erase(close, 1);
        return trimmed(kept);
    }
    std::string after = text.substr(open + 1);
    const std::size_t close = after.find(')');
    if (close != std::string::npos)
        after.erase(close, 1);
    return isBlank(after) ? trimmed(text.substr(0, open)) : trimmed(after);
}

// Everything after the first ")".
std::string parenthesisRuleB(const std::string& text) {
    const std::size_t close = text.find(')');
    return trimmed(close == std::string::npos ? text : text.substr(close + 1));
}

ParseResult parseMulticom(FormatContext& ctx, std::string line) {
    const bool incoming = isBlank(rawColumn(line, kMulticom.number.from, kMulticom.number.to));
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    CallFacts facts;
    facts.direction = incoming ? kDirectionIncoming : kDirectionOutgoing;
    facts.ext = parenthesisRuleA(columnOf(line, kMulticom.ext));
    facts.co = parenthesisRuleB(columnOf(line, kMulticom.co));
    return readPrintedCall(ctx, line, kMulticom, facts);
}

// Type 27: Daewoo MX308. Every call is outgoing; records begin with a three-digit counter.
constexpr PrintedLayout kDaewoo{{47, 54}, false, {56, 60}, {64, 71}, false, {4, 6}, {12, 13}, {16, 45}};

ParseResult parseDaewoo(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    if (!ctx.databaseConnected())
        return databaseNotConnected();
    if (!digitAt(line, 4))
        return notARecordBy("the fourth character is not a digit");
    return readPrintedCall(ctx, line, kDaewoo, factsOf(line, kDaewoo));
}

// Type 38: Регион 120ХТ. Records begin with their direction written out: "Входящий" (incoming) or
// "Исходящий" (outgoing); the extension stands in a column of its own for each.
constexpr PrintedLayout kRegion{{80, 87}, false, {89, 96}, {98, 105}, false, {65, 68}, {75, 78}, {32, 63}};
constexpr Span kRegionIncomingExt{70, 73};
constexpr std::string_view kRegionIncoming = "\xC2\xF5\xEE\xE4\xFF\xF9\xE8\xE9"; // "Входящий"
constexpr char kCyrillicCapitalVe = '\xC2';                                      // "В"
constexpr char kCyrillicCapitalI = '\xC8';                                       // "И"

ParseResult parseRegion(FormatContext& ctx, std::string line) {
    const bool incoming = column(line, 1, 30) == kRegionIncoming;
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (line.empty() || (line.front() != kCyrillicCapitalVe && line.front() != kCyrillicCapitalI))
        return notARecordBy("the line begins with neither \xC2 nor \xC8");

    CallFacts facts = factsOf(line, kRegion, incoming ? kDirectionIncoming : kDirectionOutgoing);
    if (incoming)
        facts.ext = columnOf(line, kRegionIncomingExt);
    return readPrintedCall(ctx, line, kRegion, facts);
}

// Type 40: Эпотел. Records begin with their call type, "I" (incoming) or "O".
constexpr PrintedLayout kEpotel{{3, 10}, false, {12, 19}, {44, 51}, false, {53, 56}, {58, 61}, {21, 42}};

ParseResult parseEpotel(FormatContext& ctx, std::string line) {
    const bool incoming = column(line, 1, 1) == "I";
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (line.empty() || (line.front() != 'I' && line.front() != 'O'))
        return notARecordBy("the line begins with neither \"I\" nor \"O\"");
    return readPrintedCall(ctx, line, kEpotel,
                           factsOf(line, kEpotel, incoming ? kDirectionIncoming : kDirectionOutgoing));
}

// Type 41: Macrotel MTD-3000i. Times carry a one-letter "a" or "p" (10:25a); durations are printed
// as 00:01'23. Every call is outgoing.
constexpr PrintedLayout kMacrotel{{41, 45}, true, {47, 53}, {54, 61}, false, {1, 4}, {6, 7}, {11, 30}};

ParseResult parseMacrotel(FormatContext& ctx, std::string line) {
    if (!ctx.databaseConnected())
        return databaseNotConnected();
    if (!startsWithDigit(line))
        return notARecord();
    replaceAt(line, 53, ' ', 'm');
    replaceAt(line, 59, '\'', ':');
    CallFacts facts = factsOf(line, kMacrotel);
    facts.accountCode = column(line, 32, 39);
    return readPrintedCall(ctx, line, kMacrotel, facts);
}

// Type 48: Minikom DX500. The exchange numbers its records; a record number one digit short leaves the
// line one position to the left, which a blank at position 5 shows. Every call is outgoing.
constexpr PrintedLayout kMinikom{{45, 52}, false, {54, 58}, {60, 67}, false, {7, 12}, {37, 42}, {21, 34}};

ParseResult parseMinikom(FormatContext& ctx, std::string line) {
    if (line.size() >= 5 && line[4] == ' ')
        line.insert(line.begin(), ' ');
    if (!digitAt(line, 5))
        return notARecordBy("the fifth character is not a digit");
    return readPrintedCall(ctx, line, kMinikom, factsOf(line, kMinikom));
}

// Type 52: Netash. Records begin with "I", "L" or "N"; all are stored as outgoing calls. Dates carry day
// and month only, durations minutes and seconds.
constexpr PrintedLayout kNetash{{4, 8}, true, {10, 17}, {22, 26}, true, {28, 30}, {36, 39}, {42, 66}};

ParseResult parseNetash(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    if (line.empty() || (line.front() != 'I' && line.front() != 'L' && line.front() != 'N'))
        return notARecordBy("the line begins with none of \"I\", \"L\" and \"N\"");
    return readPrintedCall(ctx, line, kNetash, factsOf(line, kNetash));
}

// Type 67: Hybrex GDS 600. A marker before the number tells incoming and unanswered calls; times,
// durations and ring times may be printed with an apostrophe in place of the last colon.
constexpr PrintedLayout kHybrex{{50, 54}, true, {56, 63}, {66, 73}, false, {1, 4}, {6, 8}, {16, 39}};
// The duration column ends at 73; the ring time after it may be blank, and the trimmed line then ends
// with the duration.
constexpr std::size_t kHybrexShortest = 73;

ParseResult parseHybrex(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    if (line.size() < kHybrexShortest)
        return tooShort(kHybrexShortest);
    const std::string marker = upperColumn(line, 14, 39);
    const bool incoming = contains(marker, "INCOMING") || upperColumn(line, 14, 14) == "N";
    const bool answered = !contains(marker, "NOANS") && !contains(marker, "INCOMING NO ANSWER");

    if (const std::optional<ParseResult> refused =
            filteredOut(ctx, incoming ? kDirectionIncoming : kDirectionOutgoing, answered))
        return *refused;
    if (!startsWithDigit(line))
        return notARecord();

    replaceAt(line, 61, '\'', ':');
    replaceAt(line, 71, '\'', ':');
    CallFacts facts = factsOf(line, kHybrex, incoming ? kDirectionIncoming : kDirectionOutgoing);
    facts.answered = answered;
    facts.accountCode = column(line, 45, 48);
    if (!isBlank(rawColumn(line, 76, 80))) {
        replaceAt(line, 78, '\'', ':');
        const RingReading ring = readMinutesSecondsRing(ctx, column(line, 76, 80));
        if (!ring.valid)
            return doesNotConvert("ring time", column(line, 76, 80));
        facts.ring = ring.time;
    }
    return readPrintedCall(ctx, line, kHybrex, facts);
}

} // namespace

void registerOtherFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::Other;
    registry.add(5, family, parseMulticom);
    registry.add(27, family, parseDaewoo);
    registry.add(38, family, parseRegion);
    registry.add(40, family, parseEpotel);
    registry.add(41, family, parseMacrotel);
    registry.add(48, family, parseMinikom);
    registry.add(52, family, parseNetash);
    registry.add(67, family, parseHybrex);
}

} // namespace ats::formats
