// Line layouts of the Panasonic KX-TD500 (its four SMDR report types) and the Panasonic DBS-90: fixed-column
// lines, one per call. The KX-TD500 reports print the date, the time, the extension and the line in the
// same columns and differ in where the number, the ring time, the duration (hh:mm'ss), the account code
// and the condition code stand; the DBS-90 prints dates without a year.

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

// How a report type tells incoming calls and what it makes of the markers in the number column.
enum class NumberMarkers {
    // Incoming only when the whole number column reads "<INCOMING>" or "<I>"; the number is kept as printed.
    WholeColumn,
    // Report Type A: "<INCOMING>" or "<APPEL ENTRANT>" anywhere, or "<I>" in front of the number, and the
    // incoming markers are cut from the number.
    ReportA,
};

struct ReportLayout {
    int atsType = 0;
    std::size_t minimumLength = 0;
    Span number;
    Span ring; // m'ss, the colon at its second position; {0, 0}: the report has none
    Span duration;
    int apostrophe = 0;
    Span accountCode;
    Span cd;
    NumberMarkers markers = NumberMarkers::WholeColumn;
};

// Columns that every report type shares.
constexpr Span kDate{1, 8};
constexpr Span kTime{10, 16};
constexpr Span kExt{21, 24};
constexpr Span kCo{28, 32};

constexpr std::array<ReportLayout, 4> kReportLayouts = {{
    // Type 17: Panasonic KX-TD500 Report Type A.
    {17, 66, {34, 52}, {54, 57}, {59, 66}, 64, {68, 77}, {79, 80}, NumberMarkers::ReportA},
    // Type 18: Panasonic KX-TD500 Report Type B.
    {18, 57, {34, 57}, {}, {59, 66}, 64, {68, 77}, {79, 80}, NumberMarkers::WholeColumn},
    // Type 19: Panasonic KX-TD500 Report Type C.
    {19, 56, {34, 47}, {}, {49, 56}, 54, {68, 77}, {79, 80}, NumberMarkers::WholeColumn},
    // Type 14: Panasonic KX-TD500 Report Type D.
    {14, 97, {39, 83}, {85, 88}, {90, 97}, 95, {105, 117}, {119, 120}, NumberMarkers::WholeColumn},
}};

const ReportLayout& reportLayoutOf(int atsType) {
    for (const ReportLayout& layout : kReportLayouts) {
        if (layout.atsType == atsType)
            return layout;
    }
    throw std::logic_error("no KX-TD500 report layout for exchange type " + std::to_string(atsType));
}

struct Flags {
    bool incoming = false;
    bool transfer = false;
    bool answered = true;
};

Flags flagsOf(std::string_view line, const ReportLayout& layout, bool durationBlank) {
    const std::string number = upper1251(columnOf(line, layout.number));
    const std::string cd = upperColumn(line, layout.cd.from, layout.cd.to);
    if (layout.markers == NumberMarkers::WholeColumn)
        return Flags{number == "<INCOMING>" || number == "<I>", cd == "TR", true};
    return Flags{contains(number, "<INCOMING>") || contains(number, "<APPEL ENTRANT>") ||
                     contains(upperColumn(line, 34, 36), "<I>"),
                 cd == "TR" || upperColumn(line, layout.cd.to, layout.cd.to) == "T",
                 cd != "NA" && !durationBlank};
}

std::string dialNumberOf(const std::string& line, const ReportLayout& layout, int atsType) {
    std::string number = CleanDialNumber(columnOf(line, layout.number), atsType, line);
    if (layout.markers == NumberMarkers::ReportA) {
        if (contains(number, "<INCOMING>"))
            number.erase(0, 10);
        if (contains(number, "<I>"))
            number.erase(0, 3);
        number = trimmed(number);
    }
    return number;
}

// Types 14, 17, 18 and 19.
ParseResult parseReportLine(FormatContext& ctx, std::string line) {
    const ReportLayout& layout = reportLayoutOf(ctx.atsType());
    // A cut-off line would read as a call without a duration.
    if (line.size() < layout.minimumLength)
        return ParseResult::rejected("the line is shorter than " + std::to_string(layout.minimumLength) +
                                     " characters");

    const bool durationBlank = isBlank(rawColumn(line, layout.duration.from, layout.duration.to));
    const Flags flags = flagsOf(line, layout, durationBlank);

    if (flags.incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    const std::string duration =
        repairDuration(line, layout.duration.from, layout.duration.to, layout.apostrophe);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, columnOf(line, kDate), columnOf(line, kTime), duration, why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = dialNumberOf(line, layout, ctx.atsType());
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);
    RingReading ring;
    if (layout.ring.from != 0)
        ring = ctx.readRing(line, layout.ring.from, layout.ring.to, layout.ring.from + 1);
    if (!ring.valid)
        return doesNotConvert("ring time", columnOf(line, layout.ring));

    CallRecord call = callOf(*timing);
    call.EXT = columnOf(line, kExt);
    call.CO = columnOf(line, kCo);
    call.DIAL_NUMBER = number;
    call.ACC_CODE = columnOf(line, layout.accountCode);
    call.CD = columnOf(line, layout.cd);
    if (flags.incoming)
        call.RING_TIME = ring.time;
    call.FLAG_DIRECTION = flags.incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = flags.transfer ? 1 : 0;
    call.FLAG_ANSWER = flags.answered ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 26: Panasonic DBS-90. Positions count in the trimmed line; the date is printed as day and month
// with a separator of the exchange's own, which becomes the separator in effect.
ParseResult parseDbs90(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    const bool incoming = upperColumn(line, 31, 31) == "I";

    if (!ctx.databaseConnected())
        return databaseNotConnected();
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    overwriteAt(line, 12, std::string(1, ctx.rules().dateSeparator()));
    const std::string durationText = repairDuration(line, 23, 29, 27);
    const std::optional<TimeOfDay> duration = ctx.readTime(durationText);
    if (!duration)
        return doesNotConvert("duration", durationText);
    // The ring time of an incoming call stands where an outgoing call has its number (mm'ss).
    std::string ringText;
    if (incoming && !isBlank(rawColumn(line, 33, 37))) {
        overwriteAt(line, 35, ":");
        ringText = column(line, 33, 37);
        if (!ctx.readTime(ringText))
            return doesNotConvert("ring time", ringText);
    }
    const std::string number =
        incoming ? std::string() : CleanDialNumber(column(line, 33, 68), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(*duration))
        return tooShortCall(ctx, *duration);

    // Read only now, without a trial reading before: a date or time that does not convert is reported
    // for the line like any other that fails.
    const std::string dateText = column(line, 10, 14) + "/" + ctx.currentYear2();
    const std::optional<Date> date = ctx.readDate(dateText);
    if (!date)
        return doesNotConvert("date", dateText);
    const std::string timeText = column(line, 16, 20);
    const std::optional<TimeOfDay> time = ctx.readTime(timeText);
    if (!time)
        return doesNotConvert("time", timeText);
    std::optional<TimeOfDay> ring;
    if (incoming && !ringText.empty()) {
        ring = ctx.readTime("00:" + ringText);
        if (!ring)
            return doesNotConvert("ring time", ringText);
    }

    CallRecord call;
    call.DATE_LOG = *date;
    call.TIME_LOG = *time;
    call.EXT = column(line, 1, 3);
    call.CO = column(line, 6, 7);
    call.DIAL_NUMBER = number;
    call.DURATION = *duration;
    call.RING_TIME = ring;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 61: Panasonic DBS-90 (variant 2, CPU-B). Positions count in the trimmed line, which begins with the
// call type; the date is printed as month and day.
ParseResult parseDbs90CpuB(FormatContext& ctx, std::string line) {
    line = trimmed(line);
    const std::string callType = upperColumn(line, 1, 1);
    const bool incoming = callType == "I";
    const bool transfer = callType == "T";

    if (!ctx.databaseConnected())
        return databaseNotConnected();
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[2])))
        return ParseResult::passedOver("not a call record (the third character is not a digit)");

    std::string why;
    const std::optional<CallTiming> timing = readTiming(ctx, column(line, 3, 7) + "/" + ctx.currentYear2(),
                                                        column(line, 9, 16), column(line, 18, 25), why);
    if (!timing)
        return ParseResult::rejected(why);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = column(line, 27, 29);
    call.CO = column(line, 77, 78);
    call.DIAL_NUMBER = CleanDialNumber(column(line, 45, 58), ctx.atsType(), line);
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

} // namespace

void registerKxTd500DbsFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::PanasonicTd500Dbs;
    for (const ReportLayout& layout : kReportLayouts)
        registry.add(layout.atsType, family, parseReportLine);
    registry.add(26, family, parseDbs90);
    registry.add(61, family, parseDbs90CpuB);
}

} // namespace ats::formats
