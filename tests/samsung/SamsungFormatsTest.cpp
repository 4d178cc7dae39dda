// The Samsung layouts. The fixture files hold, for each type, lines as the exchange prints them
// (<type>.txt) and one line per input line (<type>.expected): the stored fields joined by "|" in the order
// of SP_INSERT_LOG (a null ring time as "-"), or "not taken"; a note may follow after two blanks and "#".
// Each file is read in order into one call log, so the transfer look-ups of types 10 and 24 find the
// transferred calls that earlier lines of the same file stored.

#include "collector/formats/AtsLineParser.h"
#include "collector/formats/FormatTable.h"
#include "tests/support/FixtureFiles.h"

#include "CallLogHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ats::formats {
namespace {

using ats::test::readLines;
using ats::test::withoutNote;

namespace fs = std::filesystem;
using test::CallLogHost;
using test::describe;
using test::fixedClock;

// The lines print no year, so the clock is fixed to make the stored dates predictable.
const Date kToday{2026, 6, 15};

// The text with the number placed at the 1-based position (blanks fill the gap).
std::string withAt(std::string text, int position, const std::string& number) {
    // Position 86 gives 85 characters of text and blanks, then the number. A text longer than that
    // would be cut, so the position has to lie behind its end.
    text.resize(static_cast<std::size_t>(position - 1), ' ');
    return text + number;
}

// The parameter is the type number, which also names the two fixture files.
class SamsungFixtures : public ::testing::TestWithParam<int> {};

TEST_P(SamsungFixtures, StoresWhatTheExpectedFileLists) {
    const int type = GetParam();
    const fs::path data = ATS_SAMSUNG_DATA_DIR;
    const std::vector<std::string> lines = readLines(data / (std::to_string(type) + ".txt"));
    const std::vector<std::string> expected = readLines(data / (std::to_string(type) + ".expected"));
    // Lines are paired by index, so one missing line would shift every later comparison.
    ASSERT_EQ(lines.size(), expected.size()) << "fixture files of type " << type << " do not pair up";
    // Two empty files would pair up and test nothing.
    ASSERT_FALSE(lines.empty());

    // One host and one parser serve the whole file: a transfer line may depend on a call stored
    // several lines earlier.
    CallLogHost host;
    AtsLineParser parser(host, fixedClock(kToday));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("type " + std::to_string(type) + ", line " + std::to_string(i + 1) + ": '" + lines[i] +
                     "'");
        // The count before the line shows whether this line stored a call, since the log grows
        // over the whole file.
        const std::size_t before = host.stored().size();
        const ParseResult result = parser.ParseAtsLine(lines[i], true, type);
        const std::string want = withoutNote(expected[i]);
        if (want == "not taken") {
            // A line that is not taken must give a reason and leave the log as it was.
            EXPECT_FALSE(result.taken());
            EXPECT_FALSE(result.reason.empty());
            EXPECT_EQ(host.stored().size(), before);
        } else {
            // These are assertions because back() below needs a stored call.
            ASSERT_TRUE(result.taken()) << result.reason;
            ASSERT_EQ(host.stored().size(), before + 1);
            EXPECT_EQ(describe(host.stored().back()), want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, SamsungFixtures, ::testing::Values(10, 11, 16, 22, 24, 57, 58),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

// A type has to be known in two places, the family look-up and the table of built formats. This
// catches one that was entered in just one of them.
TEST(SamsungFormats, EveryTypeIsBuiltByTheSamsungUnit) {
    for (const int key : {10, 11, 16, 22, 24, 57, 58}) {
        EXPECT_EQ(familyOf(key), FormatFamily::Samsung) << key;
        EXPECT_NE(builtFormats().find(key), nullptr) << key;
    }
}

// Transfer lines of the two layouts that take the direction from the call log.
const std::string kNxTransfer = "201   005  03:15 10:31:02  00:03:40  TRANSFER 205";
// The printed number 5550123 differs from every number the look-up or the caller column supplies,
// so the stored number shows where it came from.
const std::string kIdcsTransfer = "07201       005  03/15 10:25:31 00:01:23 T  5550123";
// Built from the constant above, so it has to stay below it: constants of one source file are
// initialised in order.
const std::string kIdcsTransferWithCaller = withAt(kIdcsTransfer, 86, "5550199");

// The two layouts use the answer differently. Type 10 takes the direction alone and keeps the
// printed "TRANSFER 205". Type 24 takes the number too, unless it is empty. An answer without an
// earlier call counts as outgoing in both.
TEST(SamsungTransferLookUp, DirectionAndNumberComeFromTheNewestTransferOfTheLine) {
    struct Case {
        const char* what;
        int type;
        std::string line;
        // What the call log answers. An empty one stands for a line without an earlier transfer.
        TransferredCall earlier;
        int direction;
        std::string number;
    };
    const Case cases[] = {
        {"NX, no earlier transfer", 10, kNxTransfer, {}, kDirectionOutgoing, "TRANSFER 205"},
        {"NX, earlier incoming transfer",
         10,
         kNxTransfer,
         {kDirectionIncoming, "5550190"},
         kDirectionIncoming,
         "TRANSFER 205"},
        {"iDCS, no earlier transfer", 24, kIdcsTransfer, {}, kDirectionOutgoing, "5550123"},
        {"iDCS, earlier incoming transfer",
         24,
         kIdcsTransfer,
         {kDirectionIncoming, "5550177"},
         kDirectionIncoming,
         "5550177"},
        {"iDCS, earlier outgoing transfer",
         24,
         kIdcsTransfer,
         {kDirectionOutgoing, "5550166"},
         kDirectionOutgoing,
         "5550166"},
        // A transfer stored without a number: the line's own number, the caller's for an incoming call.
        {"iDCS, earlier incoming transfer without number",
         24,
         kIdcsTransferWithCaller,
         {kDirectionIncoming, ""},
         kDirectionIncoming,
         "5550199"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLogHost host;
        // Set even when the answer is an empty one, so the host replies with it and does not
        // search its stored calls.
        host.answer = c.earlier;
        AtsLineParser parser(host, fixedClock(kToday));
        const ParseResult result = parser.ParseAtsLine(c.line, false, c.type);
        ASSERT_TRUE(result.taken()) << result.reason;
        // Exactly one look-up per line, with the CO value as printed, leading zeros included.
        EXPECT_EQ(host.lookUps, std::vector<std::string>{"005"});
        // The log was empty before, so front() is the call this line stored.
        ASSERT_EQ(host.stored().size(), 1u);
        const CallRecord& call = host.stored().front();
        EXPECT_EQ(call.FLAG_DIRECTION, c.direction);
        EXPECT_EQ(call.FLAG_TRANSFER, 1);
        EXPECT_EQ(call.FLAG_ANSWER, 1);
        EXPECT_EQ(call.DIAL_NUMBER, c.number);
    }
}

// Pins down where in the parsing the look-up happens. It comes after the check for a header and
// for the length of the line, but before the date is converted and before the first character is
// checked.
TEST(SamsungTransferLookUp, OnlyTransferLinesOfTypes10And24AskTheCallLog) {
    struct Case {
        const char* what;
        int type;
        std::string line;
        // Whether the line leads to a look-up, whatever becomes of the line afterwards.
        bool asks;
        ParseResult::Outcome outcome;
    };
    using O = ParseResult::Outcome;
    // Has the shape of a transfer line apart from its first word, so the header check has to come
    // first to keep it from asking.
    const std::string nxHeaderWithTransfer = "SMDR  005  03:15 10:31:02  00:03:40  TRANSFER 205";
    // "A01" and the date 02:30 (30 February) ask although nothing is stored in the end. A type 10
    // line marked by X alone and a type 24 line marked IT are stored without asking.
    const Case cases[] = {
        {"NX transfer", 10, kNxTransfer, true, O::Stored},
        {"NX transfer that is no record", 10, "A01   005  03:15 10:31:02  00:03:40  TRANSFER 205", true,
         O::PassedOver},
        {"NX transfer that does not convert", 10, "201   005  02:30 10:31:02  00:03:40  TRANSFER 205", true,
         O::Rejected},
        {"NX header", 10, nxHeaderWithTransfer, false, O::Rejected},
        {"NX header after blanks", 10, "  " + nxHeaderWithTransfer, false, O::Rejected},
        {"NX transfer by X only", 10, "201   005  03:15 10:31:02  00:03:40  X5550123", false, O::Stored},
        {"iDCS transfer", 24, kIdcsTransfer, true, O::Stored},
        {"iDCS transfer that is no record", 24, "A" + kIdcsTransfer.substr(1), true, O::PassedOver},
        {"iDCS incoming transfer", 24, "07201       005  03/15 10:25:31 00:01:23 IT 5550123", false,
         O::Stored},
        {"iDCS transfer line too short", 24, "07201       005  03/15 10:25:31 00:01:2", false, O::Rejected},
        {"DCS Compact transfer", 11, "201       005  03/15 10:25:31 00:01:23 T  5550123", false, O::Stored},
        {"SKP-36HX transfer", 16, "201   005   03/15   10:25:31   00:01:23  5550123             TRANSFER",
         false, O::Stored},
        {"SKP-56/120 transfer", 22, "201    005    03:15   10:25:31   00:01:23   TRANSFER 205", false,
         O::Stored},
        {"OfficeServ-100 transfer", 57, "201       005  03/15 10:25:31 00:01:23 T  5550123", false,
         O::Stored},
        {"OfficeServ-500 transfer", 58, "07201  77   005  03/15 10:25:31 00:01:23 T  5550123", false,
         O::Stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No answer is set and nothing is stored yet, so a look-up finds no call. A new host for
        // each case starts the count of look-ups at zero.
        CallLogHost host;
        AtsLineParser parser(host, fixedClock(kToday));
        const ParseResult result = parser.ParseAtsLine(c.line, false, c.type);
        EXPECT_EQ(result.outcome, c.outcome) << result.reason;
        EXPECT_EQ(host.lookUps.size(), c.asks ? 1u : 0u);
    }
}

// Neither line says it is incoming; the answer alone makes it so. The switch therefore has to be
// tested after the look-up, or these calls would slip past it.
TEST(SamsungTransferLookUp, LookedUpIncomingDirectionFollowsTheIncomingSwitch) {
    for (const auto& [type, line] : {std::pair{10, kNxTransfer}, std::pair{24, kIdcsTransfer}}) {
        CallLogHost host;
        host.answer = TransferredCall{kDirectionIncoming, "5550177"};
        AtsLineParser parser(host, fixedClock(kToday));
        parser.settings().miIncludeIncomingCall_Checked = false;
        EXPECT_EQ(parser.ParseAtsLine(line, false, type).outcome, ParseResult::Outcome::Rejected) << type;
        EXPECT_TRUE(host.stored().empty()) << type;
    }
}

// The call filters come before the check of the first character: an excluded call is rejected even
// where the line turns out to be no record.
TEST(SamsungFilters, IncomingAndUnansweredCallsFollowTheirSwitches) {
    // Which of the two switches is turned off first, and so which kind of call the line must be
    // recognised as.
    enum class Kind { Incoming, Unanswered };
    struct Case {
        int type;
        std::string line;
        Kind kind;
        ParseResult::Outcome included; // the outcome with both switches on
    };
    using O = ParseResult::Outcome;
    // The same call in two layouts that differ in where the caller's number stands: position 91
    // for type 11 and 84 for type 57.
    const std::string dcsUnanswered = withAt("201       005  03/15 10:25:31 00:00:15 A", 91, "5550188");
    const std::string os100Unanswered = withAt("201       005  03/15 10:25:31 00:00:15 A", 84, "5550188");
    // The type 22 line has neither a mark nor a number and still counts as an incoming call. Lines
    // that begin with A or X where a digit belongs are passed over once the switches are on, and
    // rejected by the filter before that.
    const Case cases[] = {
        {10, "201   005  03:15 10:25:31  00:01:23  INCOMING 5550188", Kind::Incoming, O::Stored},
        {10, "A01   005  03:15 10:25:31  00:01:23  INCOMING 5550188", Kind::Incoming, O::PassedOver},
        {11, withAt("201       005  03/15 10:25:31 00:01:23 I", 91, "5550188"), Kind::Incoming, O::Stored},
        {11, dcsUnanswered, Kind::Unanswered, O::Stored},
        {11, "X" + dcsUnanswered.substr(1), Kind::Unanswered, O::PassedOver},
        {16, "201   005   03/15   10:25:31   00:01:23  5550188             INCOMING", Kind::Incoming,
         O::Stored},
        {22, "201    005    03:15   10:25:31   00:01:23", Kind::Incoming, O::Stored},
        {24, withAt("07201       005  03/15 10:25:31 00:01:23 I", 86, "5550188"), Kind::Incoming, O::Stored},
        {24, withAt("07201       005  03/15 10:25:31 00:00:15 A", 86, "5550188"), Kind::Unanswered,
         O::Stored},
        {24, withAt("A7201       005  03/15 10:25:31 00:00:15 A", 86, "5550188"), Kind::Unanswered,
         O::PassedOver},
        {57, withAt("201       005  03/15 10:25:31 00:01:23 I", 84, "5550188"), Kind::Incoming, O::Stored},
        {57, os100Unanswered, Kind::Unanswered, O::Stored},
        {58, "07201       005  03/15 10:25:31 00:01:23 I  5550188", Kind::Incoming, O::Stored},
        {58, "07201       005  03/15 10:25:31 00:00:15 A  5550188", Kind::Unanswered, O::Stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ": '" + c.line + "'");
        CallLogHost host;
        AtsLineParser parser(host, fixedClock(kToday));
        // A reference into the parser, so the changes further down apply to this same parser.
        ParserSettings& settings = parser.settings();
        (c.kind == Kind::Incoming ? settings.miIncludeIncomingCall_Checked
                                  : settings.miIncludeNotAnsweredCall_Checked) = false;
        EXPECT_EQ(parser.ParseAtsLine(c.line, false, c.type).outcome, O::Rejected);
        EXPECT_TRUE(host.stored().empty());

        // Both switches are turned on, so nothing but the line itself decides the second result.
        settings.miIncludeIncomingCall_Checked = true;
        settings.miIncludeNotAnsweredCall_Checked = true;
        const ParseResult result = parser.ParseAtsLine(c.line, false, c.type);
        EXPECT_EQ(result.outcome, c.included) << result.reason;
        // A line that was passed over has stored no call to look at.
        if (c.included != O::Stored)
            continue;
        // One call after two attempts: the rejected one left nothing behind.
        ASSERT_EQ(host.stored().size(), 1u);
        const CallRecord& call = host.stored().front();
        EXPECT_EQ(call.FLAG_DIRECTION, kDirectionIncoming);
        EXPECT_EQ(call.FLAG_ANSWER, c.kind == Kind::Unanswered ? 0 : 1);
        // For an unanswered call the printed time is the ringing. The 15 seconds go to RING_TIME
        // and the duration is zero.
        if (c.kind == Kind::Unanswered) {
            EXPECT_EQ(call.DURATION, (TimeOfDay{0, 0, 0}));
            EXPECT_EQ(call.RING_TIME, (TimeOfDay{0, 0, 15}));
        }
    }
}

// Each line is read twice by one parser, with the limit at 15 and then at 20 seconds. A call
// exactly as long as the limit is taken. Unanswered calls are measured by their printed time too,
// although their stored duration is zero. Type 24 takes its calls at both limits.
TEST(SamsungFilters, MinimumDurationCountsThePrintedTimeExceptOnTheIdcs500) {
    struct Case {
        int type;
        std::string line; // a call printed with 15 seconds
        // Expected result for the limit of 20; with 15 every line here is taken.
        bool takenAtMinimum20;
    };
    const Case cases[] = {
        {10, "201   005  03:15 10:25:31  00:00:15  5550123", false},
        {11, "201       005  03/15 10:25:31 00:00:15    5550123", false},
        {11, withAt("201       005  03/15 10:25:31 00:00:15 A", 91, "5550188"), false},
        {16, "201   005   03/15   10:25:31   00:00:15  5550123", false},
        {22, "201    005    03:15   10:25:31   00:00:15   5550123", false},
        {24, "07201       005  03/15 10:25:31 00:00:15    5550123", true},
        {24, withAt("07201       005  03/15 10:25:31 00:00:15 A", 86, "5550188"), true},
        {57, "201       005  03/15 10:25:31 00:00:15    5550123", false},
        {57, withAt("201       005  03/15 10:25:31 00:00:15 A", 84, "5550188"), false},
        {58, "07201       005  03/15 10:25:31 00:00:15    5550123", false},
        {58, "07201       005  03/15 10:25:31 00:00:15 A  5550188", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ": '" + c.line + "'");
        CallLogHost host;
        AtsLineParser parser(host, fixedClock(kToday));
        parser.settings().psMinDurationCall = 15;
        EXPECT_TRUE(parser.ParseAtsLine(c.line, false, c.type).taken());
        parser.settings().psMinDurationCall = 20;
        EXPECT_EQ(parser.ParseAtsLine(c.line, false, c.type).taken(), c.takenAtMinimum20);
    }
}

// The exchanges print month and day only: the year is always the current one.
TEST(SamsungDates, TheYearIsTheCurrentOne) {
    struct Case {
        Date today;
        int type;
        std::string line;
        // Empty when the day does not exist in the current year and the line must not be taken.
        std::optional<Date> stored;
    };
    // Type 10 prints month and day with a colon, type 11 below with a slash.
    auto nxOn = [](const char* monthDay) {
        return "201   005  " + std::string(monthDay) + " 10:25:31  00:01:23  5550123";
    };
    auto dcsOn = [](const char* monthDay) {
        return "201       005  " + std::string(monthDay) + " 10:25:31 00:01:23    5550123";
    };
    // No guess is made around New Year: 01/01 read on 31 December 2026 becomes 1 January 2026, and
    // 12/31 read on 1 January 2027 becomes a date still to come. 29 February depends on the
    // clock's year: 2000 and 2028 have it, 2026 does not.
    const Case cases[] = {
        {{2026, 12, 31}, 10, nxOn("01:01"), Date{2026, 1, 1}},
        {{2026, 12, 31}, 11, dcsOn("01/01"), Date{2026, 1, 1}},
        {{2027, 1, 1}, 11, dcsOn("12/31"), Date{2027, 12, 31}},
        {{2000, 3, 1}, 11, dcsOn("02/29"), Date{2000, 2, 29}},
        {{2028, 6, 15}, 10, nxOn("02:29"), Date{2028, 2, 29}},
        {{2026, 6, 15}, 10, nxOn("02:29"), std::nullopt},
        {{2026, 6, 15}, 11, dcsOn("02/29"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " in " + std::to_string(c.today.year) + ": '" +
                     c.line + "'");
        CallLogHost host;
        AtsLineParser parser(host, fixedClock(c.today));
        const ParseResult result = parser.ParseAtsLine(c.line, false, c.type);
        // Asserted because front() below needs a stored call.
        ASSERT_EQ(result.taken(), c.stored.has_value()) << result.reason;
        if (c.stored) {
            EXPECT_EQ(host.stored().front().DATE_LOG, *c.stored);
        }
    }
}

// "03/12" becomes 3 December; with the month first, as in the other tests, it would be 12 March.
// The "yy" of the setting has no counterpart in the line, and the year still comes from the clock.
TEST(SamsungDates, ConfiguredOrderOfDayAndMonthApplies) {
    CallLogHost host;
    AtsLineParser parser(host, fixedClock(kToday));
    parser.settings().DateFormatInLog = "dd/mm/yy";
    ASSERT_TRUE(parser.ParseAtsLine("201       005  03/12 10:25:31 00:01:23    5550123", false, 11).taken());
    EXPECT_EQ(host.stored().front().DATE_LOG, (Date{2026, 12, 3}));
}

TEST(SamsungHeaders, NxHeadersAreRejectedSilentlyOtherTextIsPassedOverWithABeep) {
    CallLogHost host;
    AtsLineParser parser(host, fixedClock(kToday));
    // Without the switch a count of zero beeps would prove nothing about the headers.
    parser.settings().miMakeBeep_Checked = true;
    // The header word is recognised in either case and with more text behind it, and a ruled line
    // also after a leading blank.
    for (const std::string header : {"SMDR REPORT", "smdr", " ====  ===="}) {
        EXPECT_EQ(parser.ParseAtsLine(header, false, 10).outcome, ParseResult::Outcome::Rejected) << header;
    }
    EXPECT_EQ(host.beeps(), 0);
    // Column titles are no known header for type 10, so they count as text that is no record, and
    // the beep reports them.
    EXPECT_EQ(parser.ParseAtsLine("EXT   CO   DATE  TIME", false, 10).outcome,
              ParseResult::Outcome::PassedOver);
    EXPECT_EQ(host.beeps(), 1);
    EXPECT_TRUE(host.stored().empty());
    EXPECT_TRUE(host.lookUps.empty());
}

// Every cut of the fixture lines, under every Samsung type: an answer with a reason, never a crash (run
// with -DASAN=ON to see reads past the end of a line).
TEST(SamsungRobustness, EveryCutOfTheFixtureLines) {
    const std::vector<std::string> lines = ats::test::fixtureLines(ATS_SAMSUNG_DATA_DIR);
    // One parser reads all the cuts, so whatever an odd line leaves behind in it is carried into
    // the next ones.
    CallLogHost host;
    AtsLineParser parser(host, fixedClock(kToday));
    for (const std::string& line : lines) {
        // Runs from the empty line to the full one, both included.
        for (std::size_t cut = 0; cut <= line.size(); ++cut) {
            // Each line is read under the other types as well, so a layout also meets columns that
            // are not where it expects them.
            for (const int type : {10, 11, 16, 22, 24, 57, 58}) {
                const ParseResult result = parser.ParseAtsLine(line.substr(0, cut), false, type);
                // Whether a cut is taken does not matter here. A line that is not taken has to say
                // why.
                EXPECT_TRUE(result.taken() || !result.reason.empty()) << type << ": '" << line << "'";
            }
        }
    }
}

} // namespace
} // namespace ats::formats
