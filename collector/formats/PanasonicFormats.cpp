// Line layouts of the Panasonic KX-TD, KX-TDA and KX-TA exchanges: fixed-column lines, one per call,
// with AM/PM times, durations printed as hh:mm'ss and ring times as m'ss.

#include "collector/formats/CommonOutcomes.h"
#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"
#include "collector/formats/QiFileWriter.h"

#include <optional>
#include <string>

namespace ats::formats {

namespace {

// Code page 1251 texts of the Russian KX-TD1232 firmware.
constexpr std::string_view kRussianAm = "\xC4\xCF";                      // "ДП"
constexpr std::string_view kRussianPm = "\xCF\xCF";                      // "ПП"
constexpr std::string_view kRussianIncoming = "BXO\xC4\xDF\xD9\xC8\xC9"; // "BXOДЯЩИЙ", Latin B, X and O first
constexpr std::string_view kRussianTransfer = "\xCFP";                   // "ПP", Latin P last

ParseResult badRing(const std::string& line, int from, int to) {
    return ParseResult::rejected("the ring time '" + column(line, from, to) + "' does not convert");
}

// Type 0: Panasonic KX-TD1232 (P271F) / KX-TD816.
ParseResult parseKxTd1232P271F(FormatContext& ctx, std::string line) {
    const std::string amPm = rawColumn(line, 15, 16);
    if (amPm == kRussianAm)
        overwriteAt(line, 15, "AM");
    else if (amPm == kRussianPm)
        overwriteAt(line, 15, "PM");

    const std::string numberColumn = upperColumn(line, 27, 56);
    const bool incoming = contains(numberColumn, "INCOMING") || contains(numberColumn, kRussianIncoming);
    const std::string cd = upperColumn(line, 78, 79);
    const bool transfer = cd == "TR" || cd == kRussianTransfer;

    if (!ctx.databaseConnected())
        return ParseResult::rejected("the database is not connected");
    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    const std::string duration = repairDuration(line, 58, 65, 63);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(line, 1, 8), column(line, 10, 16), duration, why);
    if (!timing)
        return ParseResult::rejected(why);

    std::string number = CleanDialNumber(column(line, 27, 56), ctx.atsType(), line);
    if (contains(number, "INCOMING"))
        number.erase(0, 11);
    // The cleaning has taken the Latin X out of the Russian marker: cut the marker as it now reads.
    const std::string russianMarker = CleanDialNumber(kRussianIncoming, ctx.atsType());
    if (const std::size_t at = number.find(russianMarker); at != std::string::npos)
        number.erase(0, at + russianMarker.size());
    number = trimmed(number);

    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = orNA(column(line, 19, 22));
    call.CO = orNA(column(line, 24, 25));
    call.DIAL_NUMBER = number;
    call.ACC_CODE = column(line, 67, 76);
    call.CD = column(line, 78, 79);
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 1: Panasonic 816.
ParseResult parsePanasonic816(FormatContext& ctx, std::string line) {
    // Only a caller without a number is recognised as incoming.
    const bool incoming = upperColumn(line, 27, 51) == "<I>";
    const bool transfer = upperColumn(line, 78, 79) == "TR";

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    const std::string duration = repairDuration(line, 58, 65, 63);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(line, 1, 8), column(line, 10, 16), duration, why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = CleanDialNumber(column(line, 27, 51), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);
    const RingReading ring = ctx.readRing(line, 53, 56, 54);
    if (!ring.valid)
        return badRing(line, 53, 56);

    CallRecord call = callOf(*timing);
    call.EXT = column(line, 20, 22);
    call.CO = column(line, 24, 25);
    call.DIAL_NUMBER = number;
    call.ACC_CODE = column(line, 67, 76);
    call.CD = column(line, 78, 79);
    call.RING_TIME = incoming ? ring.time : std::nullopt;
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Types 2 and 3: Panasonic KX-TA616 / KX-TEM824 and its Russian firmware KX-TA616RU / KX-TA308RU.
ParseResult parseKxTa616(FormatContext& ctx, std::string line) {
    const bool russian = ctx.atsType() == 3;

    // A date printed with a one-digit month loses its leading zero.
    if (column(line, 1, 8).size() < 8)
        line = "0" + trimmed(line);

    const bool incoming = contains(upperColumn(line, 27, 63), "INCOMING");
    const bool transfer = russian && rawColumn(line, 10, 10) == "*";

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();
    // A one-digit day printed with a blank in front of it.
    if (!isBlank(rawColumn(line, 1, 8)) && rawColumn(line, 4, 4) == " ")
        overwriteAt(line, 4, "0");

    const bool durationBlank = isBlank(rawColumn(line, 65, 72));
    const std::string duration = repairDuration(line, 65, 72, 70);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(line, 1, 8), column(line, 11, 17), duration, why);
    if (!timing)
        return ParseResult::rejected(why);

    std::string number = CleanDialNumber(column(line, 27, 63), ctx.atsType(), line);
    if (russian && contains(upper1251(number), "INCOMING"))
        number = trimmed(number.erase(0, 18));

    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);
    // The exchange fills an unused account code column with dots.
    if (!isBlank(rawColumn(line, 1, 8))) {
        for (int position = 75; position <= 78; ++position) {
            if (rawColumn(line, position, position) == ".")
                overwriteAt(line, position, " ");
        }
    }

    CallRecord call = callOf(*timing);
    call.EXT = russian ? orNA(column(line, 19, 21)) : column(line, 19, 21);
    call.CO = column(line, 24, 25);
    call.DIAL_NUMBER = number;
    call.ACC_CODE = column(line, 75, 78);
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    call.FLAG_ANSWER = russian && durationBlank ? 0 : 1;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 23: Panasonic KX-T336100b. Incoming lines print the line before the extension.
ParseResult parseKxT336100b(FormatContext& ctx, std::string line) {
    const bool transfer = upperColumn(line, 20, 21) == "TR";
    const bool incoming = contains(upperColumn(line, 39, 60), "<INCOMING>");

    if (incoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    const std::string duration = repairDuration(line, 62, 69, 67);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, column(line, 1, 8), column(line, 10, 16), duration, why);
    if (!timing)
        return ParseResult::rejected(why);
    const std::string number = CleanDialNumber(column(line, 39, 60), ctx.atsType(), line);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    CallRecord call = callOf(*timing);
    call.EXT = incoming ? column(line, 30, 33) : column(line, 24, 27);
    call.CO = incoming ? column(line, 25, 27) : column(line, 31, 33);
    call.DIAL_NUMBER = number;
    call.ACC_CODE = column(line, 71, 80);
    call.CD = column(line, 20, 21);
    call.FLAG_DIRECTION = incoming ? kDirectionIncoming : kDirectionOutgoing;
    call.FLAG_TRANSFER = transfer ? 1 : 0;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Types 6, 54 and 64, the KX-TDA / KX-TDE variants A, C and B: "<I>" in the marker column marks an
// incoming call, the condition code "TR" a transferred and "NA" an unanswered one. They differ in their
// columns and in the few rules the layout names.
struct KxTdaLayout {
    std::size_t minimumLength; // of the trimmed line
    Span incomingMarker;       // holds "<I>" for an incoming call
    Span number;
    bool cutsIncomingMarker;     // "<I>" is cut from the cleaned number
    Span ring;                   // m'ss; from 0: the variant prints none
    bool ringApostropheMayShift; // an apostrophe printed one position to the right is repaired as well
    Span duration;               // hh:mm'ss
    int apostrophe;
    Span ext;       // a blank extension is stored as "NA"
    bool cleansExt; // the extension is cleaned like a number
    Span co;
    bool blankCoIsNA;
    Span accountCode;
    Span cd;
};

constexpr KxTdaLayout kVariantA{.minimumLength = 65,
                                .incomingMarker = {27, 56},
                                .number = {27, 51},
                                .cutsIncomingMarker = true,
                                .ring = {53, 56},
                                .ringApostropheMayShift = false,
                                .duration = {58, 65},
                                .apostrophe = 63,
                                .ext = {18, 22},
                                .cleansExt = false,
                                .co = {24, 25},
                                .blankCoIsNA = true,
                                .accountCode = {67, 76},
                                .cd = {78, 79}};
constexpr KxTdaLayout kVariantB{.minimumLength = 54,
                                .incomingMarker = {26, 45},
                                .number = {26, 45},
                                .cutsIncomingMarker = false,
                                .ring = {},
                                .ringApostropheMayShift = false,
                                .duration = {47, 54},
                                .apostrophe = 52,
                                .ext = {17, 21},
                                .cleansExt = true,
                                .co = {23, 24},
                                .blankCoIsNA = false,
                                .accountCode = {67, 76},
                                .cd = {78, 79}};
constexpr KxTdaLayout kVariantC{.minimumLength = 82,
                                .incomingMarker = {29, 78},
                                .number = {29, 78},
                                .cutsIncomingMarker = false,
                                .ring = {79, 82},
                                .ringApostropheMayShift = true,
                                .duration = {85, 92},
                                .apostrophe = 90,
                                .ext = {18, 22},
                                .cleansExt = false,
                                .co = {24, 27},
                                .blankCoIsNA = false,
                                .accountCode = {106, 115},
                                .cd = {117, 118}};

constexpr Span kKxTdaDate{1, 8};
constexpr Span kKxTdaTime{10, 16};

// The ring time (m'ss): the apostrophe at the second position becomes ":". Where the layout allows it,
// one printed a position to the right is repaired instead.
RingReading readKxTdaRing(const FormatContext& ctx, std::string& line, const KxTdaLayout& layout) {
    if (layout.ring.from == 0)
        return {};
    int colon = layout.ring.from + 1;
    if (layout.ringApostropheMayShift && rawColumn(line, colon, colon) != "'")
        ++colon;
    return ctx.readRing(line, layout.ring.from, layout.ring.to, colon);
}

// A call between extensions (direction internal) keeps that direction whatever its marker says.
ParseResult readKxTdaLine(FormatContext& ctx, std::string& line, const KxTdaLayout& layout, bool internal) {
    if (cnst::trimmedView(line).size() < layout.minimumLength)
        return tooShort(layout.minimumLength);

    int direction = contains(upperColumn(line, layout.incomingMarker.from, layout.incomingMarker.to), "<I>")
                        ? kDirectionIncoming
                        : kDirectionOutgoing;
    if (internal)
        direction = kDirectionInternal;
    const std::string cd = upperColumn(line, layout.cd.from, layout.cd.to);

    if (direction == kDirectionIncoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!startsWithDigit(line))
        return notARecord();

    const std::string duration =
        repairDuration(line, layout.duration.from, layout.duration.to, layout.apostrophe);
    std::string why;
    const std::optional<CallTiming> timing =
        readTiming(ctx, columnOf(line, kKxTdaDate), columnOf(line, kKxTdaTime), duration, why);
    if (!timing)
        return ParseResult::rejected(why);
    std::string number = CleanDialNumber(columnOf(line, layout.number), ctx.atsType(), line);
    if (layout.cutsIncomingMarker)
        number = trimmed(removeAll(number, "<I>"));
    const RingReading ring = readKxTdaRing(ctx, line, layout);
    if (!ring.valid)
        return badRing(line, layout.ring.from, layout.ring.to);
    if (ctx.belowMinimumDuration(timing->duration))
        return tooShortCall(ctx, timing->duration);

    const std::string ext = columnOf(line, layout.ext);
    const std::string co = columnOf(line, layout.co);
    CallRecord call = callOf(*timing);
    call.EXT = orNA(layout.cleansExt ? CleanDialNumber(ext, ctx.atsType(), line) : ext);
    call.CO = layout.blankCoIsNA ? orNA(co) : co;
    call.DIAL_NUMBER = number;
    call.ACC_CODE = columnOf(line, layout.accountCode);
    call.CD = columnOf(line, layout.cd);
    call.RING_TIME = direction == kDirectionIncoming ? ring.time : std::nullopt;
    call.FLAG_DIRECTION = direction;
    call.FLAG_TRANSFER = cd == "TR" ? 1 : 0;
    call.FLAG_ANSWER = cd == "NA" ? 0 : 1;
    ctx.store(call, line);
    return ParseResult::stored();
}

// Type 6: Panasonic KX-TD1232 (P231C) / KX-TDA / KX-TDE (variant A). Calls between extensions are
// marked "EXT" and may come without a duration; the per-call file gets every stored call.
ParseResult parseKxTd1232P231C(FormatContext& ctx, std::string line) {
    // Calls between extensions may come without a duration: they get a zero one at 58-65.
    // Only a line whose text ends before the duration column gets one (blanks the exchange pads its
    // lines with do not count); appended to a longer line the zeros would land in the account code
    // column.
    const bool internal = contains(line, "EXT");
    if (internal && line.find_last_not_of(' ') + 1 <= 57) {
        line.resize(57, ' ');
        line += "00:00:00";
    }
    const ParseResult result = readKxTdaLine(ctx, line, kVariantA, internal);

    // The per-call file carries the number as printed, the duration as read (repairing it again leaves
    // the line as it is).
    if (result.outcome == ParseResult::Outcome::Stored && ctx.writesUniqueCallFiles())
        ctx.writeUniqueCallFile(formatQiLine(column(line, 1, 8), column(line, 10, 16), column(line, 19, 22),
                                             column(line, 24, 25), column(line, 27, 51),
                                             repairDuration(line, 58, 65, 63)));
    return result;
}

// Type 54: Panasonic KX-TDA / KX-TDE (variant C).
ParseResult parseKxTdaVariantC(FormatContext& ctx, std::string line) {
    return readKxTdaLine(ctx, line, kVariantC, false);
}

// Type 64: Panasonic KX-TDA / KX-TDE (variant B).
ParseResult parseKxTdaVariantB(FormatContext& ctx, std::string line) {
    return readKxTdaLine(ctx, line, kVariantB, false);
}
} // namespace

void registerPanasonicFormats(FormatRegistry& registry) {
    constexpr FormatFamily family = FormatFamily::PanasonicTdTa;
    registry.add(0, family, parseKxTd1232P271F);
    registry.add(1, family, parsePanasonic816);
    registry.add(2, family, parseKxTa616);
    registry.add(3, family, parseKxTa616);
    registry.add(6, family, parseKxTd1232P231C);
    registry.add(23, family, parseKxT336100b);
    registry.add(54, family, parseKxTdaVariantC);
    registry.add(64, family, parseKxTdaVariantB);
}

} // namespace ats::formats
