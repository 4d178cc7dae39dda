// Line layouts of the Nortel exchanges: Meridian-1 variants 1, 2 and 3 (types 13, 25, 31) and the
// Mercator M6501R and 01 (types 42, 50). Meridian-1 variant 2 builds a record from a record letter line
// and its "&" continuation lines and keeps account-code records for the next call of their extension and
// line; the Mercator M6501R prints every call on three lines.

#include "collector/formats/CommonOutcomes.h"
#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ats::formats {

namespace {

// The character at a 1-based position; NUL past the end of the text.
char charAt(std::string_view text, int position) {
    return position >= 1 && static_cast<std::size_t>(position) <= text.size()
               ? text[static_cast<std::size_t>(position - 1)]
               : '\0';
}

void deleteAt(std::string& text, int position) {
    if (position >= 1 && static_cast<std::size_t>(position) <= text.size())
        text.erase(static_cast<std::size_t>(position - 1), 1);
}

// Puts the text in so that it begins at the 1-based position.
void insertAt(std::string& text, int position, std::string_view what) {
    if (position >= 1 && static_cast<std::size_t>(position - 1) <= text.size())
        text.insert(static_cast<std::size_t>(position - 1), what);
}

// A record being assembled from several lines never grows past this: an exchange (or anything on its
// link) sending continuation lines without end would otherwise fill the memory.
constexpr std::size_t kRecordLimit = 64 * 1024;
// Account codes waiting for their call; the oldest goes first when a link sends codes without calls.
constexpr std::size_t kAccountCodeLimit = 1000;
// Fields of an account-code row hold at most this many characters.
constexpr std::size_t kAccountCodeFieldLength = 10;

ParseResult recordTooLong() {
    return ParseResult::rejected("the record being assembled would grow past " +
                                 std::to_string(kRecordLimit) +
                                 " characters without a new record line; the line is left out");
}

// Types 13 and 31: one "N" line per call; the number is stored as printed, not cleaned.
struct MeridianLayout {
    Span extOutgoing;
    Span extIncoming;
    Span coOutgoing;
    Span coIncoming;
    Span date; // month and day; "/" and the current year are appended
    Span time;
    Span duration;
    Span cd;
    Span number;
    Span blankWhenIncoming;
};

constexpr MeridianLayout kMeridianV1{{10, 13}, {19, 22}, {23, 25}, {15, 17}, {27, 31},
                                     {33, 37}, {39, 46}, {},       {48, 67}, {50, 54}};
constexpr MeridianLayout kMeridianV3{{12, 14}, {12, 14}, {19, 24}, {19, 24}, {38, 42},
                                     {44, 48}, {50, 57}, {59, 59}, {61, 80}, {61, 73}};

ParseResult readMeridianLine(FormatContext& ctx, const std::string& line, const MeridianLayout& layout) {
    const bool incoming =
        isBlank(rawColumn(line, layout.blankWhenIncoming.from, layout.blankWhenIncoming.to));
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (upperColumn(line, 1, 1) != "N")
        return ParseResult::passedOver("not a call record (only \"N\" lines are)");
    const std::string durationText = columnOf(line, layout.duration);
    const std::optional<TimeOfDay> duration = ctx.readTime(durationText);
    if (!duration)
        return doesNotConvert("duration", durationText);
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, columnOf(line, layout.date) + "/" + ctx.currentYear2(), columnOf(line, layout.time),
                   durationText, why);
    if (!timing)
        return ParseResult::rejected(why);

    CallRecord call = callOf(*timing);
    call.EXT = columnOf(line, incoming ? layout.extIncoming : layout.extOutgoing);
    call.CO = columnOf(line, incoming ? layout.coIncoming : layout.coOutgoing);
    call.DIAL_NUMBER = incoming ? std::string() : columnOf(line, layout.number);
    call.CD = columnOf(line, layout.cd);
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 13: Meridian-1 (variant 1).
ParseResult parseMeridianV1(FormatContext& ctx, std::string line) {
    return readMeridianLine(ctx, line, kMeridianV1);
}

// Type 31: Meridian (variant 3).
ParseResult parseMeridianV3(FormatContext& ctx, std::string line) {
    return readMeridianLine(ctx, line, kMeridianV3);
}

// Type 25, Meridian-1 (variant 2): the exchange prints each record's columns a little differently
// depending on the kind of its two parties ("T" trunk, "A" attendant); this moves them into one layout.
void realignMeridianRecord(std::string& record) {
    const auto blank = [&record](int position) { return charAt(record, position) == ' '; };
    const auto is = [&record](int position, char c) { return charAt(record, position) == c; };
    const auto closeDurationGap = [&] {
        if (is(46, ':') && blank(49))
            deleteAt(record, 49);
    };
    if (is(10, 'T') && blank(14)) {
        deleteAt(record, 14);
        closeDurationGap();
    }
    if (is(18, 'T') && blank(22)) {
        deleteAt(record, 22);
        if (is(34, ':') && blank(37))
            insertAt(record, 37, ":00");
        if (is(46, ':') && blank(49) && is(50, '.')) {
            deleteAt(record, 49);
        } else if (blank(49)) {
            insertAt(record, 50, "  ");
            const std::size_t ampersand = record.find('&');
            if (ampersand != std::string::npos)
                record.erase(ampersand);
            if (record.size() < 255)
                record.resize(255, ' ');
        }
    }
    if (is(18, 'A') && blank(22)) {
        deleteAt(record, 22);
        closeDurationGap();
    }
    if (is(10, 'A') && blank(14)) {
        deleteAt(record, 14);
        closeDurationGap();
    }
}

std::string accountCodeField(std::string text) {
    if (text.size() > kAccountCodeFieldLength)
        text.resize(kAccountCodeFieldLength);
    return text;
}

// Type 25: reads the record that the buffer holds, once the next record letter line has arrived.
ParseResult readMeridianV2Record(FormatContext& ctx, std::string record) {
    ctx.testLog("test_before_writetodb3.log", record);
    constexpr std::size_t kMinLength = 100;
    if (record.size() < kMinLength)
        return ParseResult::rejected("the record is shorter than " + std::to_string(kMinLength) +
                                     " characters");
    realignMeridianRecord(record);
    ctx.testLog("test_before_writetodb4.log", record);
    ctx.setUpDateTime('/', "dd/mm/yy", "hh:mm:ss");

    const char letter = record.front();
    const std::string at10 = column(record, 10, 10);
    const std::string at18 = column(record, 18, 18);
    int direction =
        isBlank(rawColumn(record, 52, 61)) || at10 == "T" ? kDirectionIncoming : kDirectionOutgoing;
    if (letter == 'L')
        direction = kDirectionInternal;
    const bool transfer = letter == 'E' || letter == 'S';
    const bool answered = !((at10 == "T" && at18 == "T") || (at10 == "A" && at18 == "A"));
    if (const std::optional<ParseResult> refused = filteredOut(ctx, direction, answered))
        return *refused;

    const bool format1 = ctx.settings().Meridian_V2_Format1;
    const int type = ctx.atsType();
    const std::string ownExt =
        CleanDialNumber(format1 ? column(record, 89, 96) : column(record, 10, 16), type);
    const std::string ownCo = format1 ? column(record, 18, 21) : column(record, 18, 24);
    std::vector<MultiLineState::AccountCodeRow>& memData = ctx.multiLine().memData;

    if (letter == 'A') {
        if (memData.size() >= kAccountCodeLimit)
            memData.erase(memData.begin());
        memData.push_back(MultiLineState::AccountCodeRow{
            accountCodeField(ownCo), accountCodeField(CleanDialNumber(column(record, 52, 79), type)),
            accountCodeField(ownExt)});
        return ParseResult::passedOver("an account-code record: the code waits for the next call of its "
                                       "extension and line");
    }
    if (letter != 'E' && letter != 'L' && letter != 'N' && letter != 'S')
        return ParseResult::passedOver("not a call record (no record letter)");

    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(record, 26, 30) + "/" + ctx.currentYear2(), column(record, 32, 39),
                   column(record, 41, 48), why);
    if (!timing)
        return ParseResult::rejected(why);

    CallRecord call = callOf(*timing);
    if (direction == kDirectionIncoming) {
        call.EXT = format1 ? column(record, 18, 21) : column(record, 18, 24);
        call.CO = format1 ? column(record, 10, 13) : column(record, 10, 16);
        call.DIAL_NUMBER = CleanDialNumber(column(record, 82, 98), type);
    } else {
        call.EXT = ownExt;
        call.CO = ownCo;
        call.DIAL_NUMBER = CleanDialNumber(format1 ? column(record, 54, 79) : column(record, 52, 79), type);
        const auto code = std::find_if(memData.begin(), memData.end(), [&call](const auto& row) {
            return row.EXT == call.EXT && row.CO == call.CO;
        });
        if (code != memData.end()) {
            call.ACC_CODE = code->ACCOUNTCODE;
            memData.erase(code);
        }
    }
    call.DURATION = answered ? timing->duration : TimeOfDay{};
    if (!answered)
        call.RING_TIME = timing->duration;
    call.CD = std::string(1, letter);
    call.FLAG_DIRECTION = direction;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    call.FLAG_ANSWER = answered ? 1 : 0;
    ctx.store(call, record);
    return ParseResult::stored();
}

// Type 25: Meridian-1 (variant 2). A record letter line hands in the record held so far and starts the
// next one; "&" lines continue it. The line that hands a record in is reported with that record's result.
ParseResult parseMeridianV2(FormatContext& ctx, std::string line) {
    const std::string copy = trimmed(line);
    for (const char letter : {'N', 'S', 'E', '&'}) {
        const std::size_t at = line.find(letter);
        if (at != std::string::npos)
            line.erase(0, at);
    }
    MultiLineState& state = ctx.multiLine();
    if (!copy.empty() && std::string_view("AELNS").find(copy.front()) != std::string_view::npos) {
        // The new record is kept first, so that a store that fails leaves no record to be read twice.
        const std::string record = std::exchange(state.RecordBuffer, std::move(line));
        ParseResult result = readMeridianV2Record(ctx, record);
        ctx.testLog("test_before_writetodb.log", record);
        return result;
    }
    if (trimmed(line).starts_with('&')) {
        if (state.RecordBuffer.size() + line.size() > kRecordLimit)
            return recordTooLong();
        state.RecordBuffer += line;
        return ParseResult::kept();
    }
    return ParseResult::passedOver("neither a record letter line nor a continuation line");
}

// Type 42: Nortel Mercator M6501R. A call is printed on three lines, the first recognised by "-" at
// position 3 (its date). The lines after it go into the record after six blanks when they were read
// from a file, whose lines lost their leading blanks, and directly when they arrived live.
ParseResult parseMercatorM6501R(FormatContext& ctx, std::string line) {
    ctx.testLog("test_before_writetodb3.log", line);
    MultiLineState& state = ctx.multiLine();
    if (charAt(line, 3) == '-') {
        state.RecordBufferLines = 1;
        state.RecordBuffer = std::move(line);
        ctx.testLog("test_before_writetodb4.log", state.RecordBuffer);
        return ParseResult::kept();
    }
    if (line.starts_with('('))
        line.insert(0, 5, ' ');
    if (ctx.fromFile())
        line.insert(0, 6, ' ');
    if (state.RecordBuffer.size() + line.size() > kRecordLimit)
        return recordTooLong();
    ++state.RecordBufferLines;
    state.RecordBuffer += line;
    ctx.testLog("test_before_writetodb5.log", state.RecordBuffer);
    if (state.RecordBufferLines != 3)
        return ParseResult::kept();

    ctx.testLog("test_before_writetodb6.log", state.RecordBuffer);
    ctx.setUpDateTime('-', "dd-mm-yyyy", "hh:mm:ss");
    if (!ctx.databaseConnected())
        return databaseNotConnected();
    ctx.testLog("test_before_writetodb7.log", state.RecordBuffer);
    const auto clear = [&state] {
        state.RecordBufferLines = 0;
        state.RecordBuffer.clear();
    };
    std::string record = state.RecordBuffer;
    if (!startsWithDigit(record)) {
        clear();
        return notARecord();
    }
    ctx.testLog("test_before_writetodb8.log", record);
    for (const int position : {14, 17, 107, 112}) {
        if (charAt(record, position) == '-')
            overwriteAt(record, position, ":");
    }
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(record, 1, 10), column(record, 12, 19), column(record, 105, 116), why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = CleanDialNumber(column(record, 59, 72), ctx.atsType());
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = column(record, 47, 49);
    call.CO = column(record, 77, 79);
    call.DIAL_NUMBER = number;
    ctx.store(call, record);
    clear();
    return ParseResult::stored();
}

// Type 50: Nortel Mercator 01. The call's length is the difference of its start and end times; a call
// that ends after midnight lasts into the next day.
ParseResult parseMercator01(FormatContext& ctx, std::string line) {
    const bool incoming = upperColumn(line, 1, 5) == "0LOIA";
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    std::string dateText = column(line, 22, 27);
    dateText.insert(std::min<std::size_t>(4, dateText.size()), ".");
    dateText.insert(std::min<std::size_t>(2, dateText.size()), ".");
    const std::optional<Date> date = ctx.readDate(dateText);
    if (!date)
        return doesNotConvert("date", dateText);
    const auto readHhmm = [&ctx](std::string text) {
        text.insert(std::min<std::size_t>(2, text.size()), ":");
        return ctx.readTime(text);
    };
    const std::optional<TimeOfDay> start = readHhmm(column(line, 28, 31));
    if (!start)
        return doesNotConvert("time", column(line, 28, 31));
    const std::optional<TimeOfDay> end = readHhmm(column(line, 36, 39));
    if (!end)
        return doesNotConvert("end time", column(line, 36, 39));

    long long seconds = TimeToSecs(*end) - TimeToSecs(*start);
    if (seconds < 0)
        seconds += 24 * 3600;
    const TimeOfDay duration = DurationOfSeconds(seconds);
    if (ctx.belowMinimumDuration(duration))
        return tooShortCall(ctx, duration);

    CallRecord call;
    call.DATE_LOG = *date;
    call.TIME_LOG = *start;
    call.EXT = column(line, 49, 52);
    call.DIAL_NUMBER = CleanDialNumber(column(line, 10, 21), ctx.atsType());
    call.DURATION = duration;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    ctx.store(call, line);
    return ParseResult::stored();
}

} // namespace

void registerNortelFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::NortelMeridianMercator;
    registry.add(13, family, parseMeridianV1);
    registry.add(25, family, parseMeridianV2, true);
    registry.add(31, family, parseMeridianV3);
    registry.add(42, family, parseMercatorM6501R, true);
    registry.add(50, family, parseMercator01);
}

} // namespace ats::formats
