/*
 * Sends single lines through AtsLineParser and checks what surrounds the layouts: the outcome that
 * comes back, and the records, beeps, diagnostics and event runs that reach the host. The fixture
 * joins one parser to one RecordingHost, and tests change settings or host switches between calls
 * to see the next line follow them. Counts and records add up within a test, so the order of its
 * calls matters. The last tests leave the parser aside and check the tables behind it: family,
 * name and fallback formats of each key, and the registry that ties a key to its layout.
 */
#include "collector/formats/AtsLineParser.h"
#include "collector/formats/FormatTable.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ats::formats {
namespace {

using test::describe;
using test::fixedClock;
using test::RecordingHost;

// A type 0 call of 83 seconds and an incoming one of 41 seconds, as the exchange prints them.
const std::string kOutgoing0 =
    "03/15/10 10:25AM  201  05 5550123                        00:01'23 4411       TR";
// The word INCOMING stands before the number here, and the incoming filter has to recognise it.
const std::string kIncoming0 = "03/15/10 02:40PM  205  02 INCOMING   5550199             00:00'41";

class ParserFrame : public ::testing::Test {
protected:
    RecordingHost host;
    AtsLineParser parser{host, fixedClock(Date{2026, 6, 15})};
};

TEST_F(ParserFrame, EmptyLineIsNotTakenWithoutLogOrBeep) {
    // Logging and beeping are both switched on, so their absence below comes from the empty line
    // and not from the settings.
    parser.settings().psTest_WriteToDB = true;
    parser.settings().miMakeBeep_Checked = true;
    const ParseResult result = parser.ParseAtsLine("", false, 0);
    EXPECT_FALSE(result.taken());
    EXPECT_TRUE(host.diagnostics.empty());
    EXPECT_EQ(host.beeps, 0);
}

TEST_F(ParserFrame, BlankLineIsPassedOverAsNotARecord) {
    const ParseResult result = parser.ParseAtsLine("      ", false, 0);
    EXPECT_FALSE(result.taken());
    // Blanks alone are passed over, not rejected. The difference can be heard: a passed-over line
    // beeps, a rejected one does not.
    EXPECT_EQ(result.outcome, ParseResult::Outcome::PassedOver);
}

TEST_F(ParserFrame, TypesOutsideTheTableTakeNothing) {
    // The keys run from 0 to 67, so 68 is the first one beyond. The line itself is a good type 0
    // call, which leaves the type as the only cause of the refusal.
    for (const int type : {68, 69, 1000, -1}) {
        const ParseResult result = parser.ParseAtsLine(kOutgoing0, false, type);
        EXPECT_FALSE(result.taken()) << type;
        EXPECT_EQ(result.outcome, ParseResult::Outcome::PassedOver) << type;
    }
    EXPECT_TRUE(host.stored.empty());
}

TEST_F(ParserFrame, TypeWithoutLayoutFilesEveryLineAsNotTaken) {
    // A key whose family unit is not part of this collector yet.
    int unbuilt = 0;
    // Finds the lowest key without a layout. The bound is tested first, so find is asked only
    // about keys of the table, and a full table ends the search at kFormatCount.
    while (unbuilt < kFormatCount && builtFormats().find(unbuilt) != nullptr)
        ++unbuilt;
    if (unbuilt == kFormatCount)
        GTEST_SKIP() << "every exchange type has its layout";
    const ParseResult result = parser.ParseAtsLine(kOutgoing0, false, unbuilt);
    EXPECT_FALSE(result.taken());
    EXPECT_NE(result.reason.find("not available"), std::string::npos) << result.reason;
    EXPECT_TRUE(host.stored.empty());
}

TEST_F(ParserFrame, TakenLineCarriesTheStoredRecord) {
    const ParseResult result = parser.ParseAtsLine(kOutgoing0, false, 0);
    ASSERT_TRUE(result.taken()) << result.reason;
    // Both sizes are asserted because front() on an empty list is undefined.
    ASSERT_EQ(result.records.size(), 1u);
    ASSERT_EQ(host.stored.size(), 1u);
    EXPECT_EQ(result.records.front(), host.stored.front());
}

TEST_F(ParserFrame, IncomingFilter) {
    struct Case {
        bool include;
        bool taken;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        // Own host and parser for each case, so the expected count is 1 or 0 and does not depend
        // on the case before.
        RecordingHost h;
        AtsLineParser p(h, fixedClock(Date{2026, 6, 15}));
        p.settings().miIncludeIncomingCall_Checked = c.include;
        EXPECT_EQ(p.ParseAtsLine(kIncoming0, false, 0).taken(), c.taken);
        ASSERT_EQ(h.stored.size(), c.taken ? 1u : 0u);
        if (c.taken) {
            EXPECT_EQ(h.stored.front().FLAG_DIRECTION, kDirectionIncoming);
        }
        // Outgoing calls pass either way.
        EXPECT_TRUE(p.ParseAtsLine(kOutgoing0, false, 0).taken());
    }
}

// The minimum is inclusive: with 10 set, a call of 9 seconds is refused and one of 10 is taken.
TEST_F(ParserFrame, MinimumDuration) {
    // Lines of 9 and 10 seconds of every layout with a duration.
    struct Case {
        int type;
        std::string nine;
        std::string ten;
    };
    // Writes text at a column counted from 1 and pads the line with blanks if it is too short. For
    // base0, 33 characters long, column 58 and an 8-character duration, the line grows to 65 and
    // the text starts at index 57. The line is passed by value, so the base can be used again.
    const auto at = [](std::string line, int position, const std::string& text) {
        if (line.size() < position - 1 + text.size())
            line.resize(position - 1 + text.size(), ' ');
        line.replace(static_cast<std::size_t>(position - 1), text.size(), text);
        return line;
    };
    const std::string base0 = "03/15/10 10:25AM  201  05 5550123";
    const std::string base2 = "03/15/10  11:42AM 102  03 5550123";
    const std::string base23 = "03/15/10 08:30AM       2015   004     5550123";
    const std::string base54 = "10/03/15 04:12PM 201   0007 5550123";
    const std::string base64 = "10/03/15 04:12PM  201 07 5550123";
    const Case cases[] = {
        {0, at(base0, 58, "00:00'09"), at(base0, 58, "00:00'10")},
        {1, at(base0, 58, "00:00'09"), at(base0, 58, "00:00'10")},
        {2, at(base2, 65, "00:00'09"), at(base2, 65, "00:00'10")},
        {3, at(base2, 65, "00:00'09"), at(base2, 65, "00:00'10")},
        {6, at(base0, 58, "00:00'09"), at(base0, 58, "00:00'10")},
        {23, at(base23, 62, "00:00'09"), at(base23, 62, "00:00'10")},
        {54, at(base54, 85, "00:00'09"), at(base54, 85, "00:00'10")},
        {64, at(base64, 47, "00:00'09"), at(base64, 47, "00:00'10")},
    };
    parser.settings().psMinDurationCall = 10;
    for (const Case& c : cases) {
        EXPECT_FALSE(parser.ParseAtsLine(c.nine, false, c.type).taken()) << c.type << ": " << c.nine;
        const ParseResult ten = parser.ParseAtsLine(c.ten, false, c.type);
        EXPECT_TRUE(ten.taken()) << c.type << ": " << c.ten << ": " << ten.reason;
    }
    // One parser and host run through all cases, so the total must equal the number of cases: each
    // long enough call stored once, no short one.
    EXPECT_EQ(host.stored.size(), std::size(cases));
}

TEST_F(ParserFrame, BeepAfterStoredAndPassedOverLinesOnly) {
    parser.settings().miMakeBeep_Checked = true;
    // The call lasts 83 seconds, which is below 100.
    parser.settings().psMinDurationCall = 100;
    parser.ParseAtsLine(kOutgoing0, false, 0); // rejected: too short
    EXPECT_EQ(host.beeps, 0);
    parser.settings().psMinDurationCall = 0;
    parser.ParseAtsLine(kOutgoing0, false, 0); // stored
    EXPECT_EQ(host.beeps, 1);
    // A page heading is no call and stores nothing, yet it beeps like a stored line.
    parser.ParseAtsLine(" Date     Time", false, 0); // passed over
    EXPECT_EQ(host.beeps, 2);
    parser.settings().miMakeBeep_Checked = false;
    parser.ParseAtsLine(kOutgoing0, false, 0);
    EXPECT_EQ(host.beeps, 2);
}

// A stored line leaves three entries: as received, as repaired before storing, and again after
// storing. A heading gets only the first. The comparison covers the order of the entries as well.
TEST_F(ParserFrame, DiagnosticLogsOnlyWithTestLogging) {
    parser.ParseAtsLine(kOutgoing0, false, 0);
    EXPECT_TRUE(host.diagnostics.empty());

    parser.settings().psTest_WriteToDB = true;
    parser.ParseAtsLine(kOutgoing0, false, 0);
    parser.ParseAtsLine(" Date     Time", false, 0);
    // The stored line is logged as the format repaired it (the apostrophe of the duration).
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"test_before_writetodb1.log", kOutgoing0},
        {"test_before_writetodb2.log",
         "03/15/10 10:25AM  201  05 5550123                        00:01:23 4411       TR"},
        {"test_after_writetodb.log",
         "03/15/10 10:25AM  201  05 5550123                        00:01:23 4411       TR"},
        {"test_before_writetodb1.log", " Date     Time"},
    };
    EXPECT_EQ(host.diagnostics, expected);
}

TEST_F(ParserFrame, StoreErrorsReachTheCaller) {
    // The host now throws before it keeps the record. The parser must let the exception through
    // and not turn it into a refusal, or the caller would take a lost call for a bad line.
    host.failStore = true;
    EXPECT_THROW(parser.ParseAtsLine(kOutgoing0, false, 0), std::runtime_error);
}

TEST_F(ParserFrame, PendingMessagesRunAtEntryAndExit) {
    parser.ParseAtsLine(kOutgoing0, false, 0);
    // The count is per line: one parse runs the host's events twice.
    EXPECT_EQ(host.eventRuns, 2);
}

TEST_F(ParserFrame, SettingsOverrideTheFallbackDateRules) {
    // The same line read with the fallback month-day-year and with the installation's day-month-year.
    const std::string line = "05/03/10 10:25AM  201  05 5550123                        00:01'23";
    ASSERT_TRUE(parser.ParseAtsLine(line, false, 0).taken());
    // Month first by the fallback: 05/03/10 is the 3rd of May 2010.
    EXPECT_EQ(host.stored.back().DATE_LOG, (Date{2010, 5, 3}));

    // Blanks around both settings are ignored, and of ".x" the dot is what counts as separator.
    parser.settings().DateSeparatorInLog = " .x";
    parser.settings().DateFormatInLog = " dd.mm.yy ";
    const std::string dotted = "05.03.10 10:25AM  201  05 5550123                        00:01'23";
    ASSERT_TRUE(parser.ParseAtsLine(dotted, false, 0).taken());
    // Day first now: 05.03.10 is the 5th of March. The line with slashes, taken a moment ago, is
    // refused below because the installation's rules replace the fallback instead of adding to it.
    EXPECT_EQ(host.stored.back().DATE_LOG, (Date{2010, 3, 5}));
    EXPECT_FALSE(parser.ParseAtsLine(line, false, 0).taken());
}

TEST_F(ParserFrame, ShortDateFormFollowsTheLastParsedLine) {
    // Day and month differ and are both possible months, so a swapped order shows in the text.
    const Date date{2010, 3, 5};
    parser.ParseAtsLine(kOutgoing0, false, 0);
    EXPECT_EQ(parser.dateTimeRules().formatDate(date), "03/05/10");
    // The outcome is ignored here: what counts is that parsing with type 54 puts its date form in
    // force.
    parser.ParseAtsLine(kOutgoing0, false, 54); // yy/mm/dd
    EXPECT_EQ(parser.dateTimeRules().formatDate(date), "10/03/05");
    parser.settings().DateSeparatorInLog = "-";
    parser.settings().DateFormatInLog = "dd/mm/yyyy";
    // Even a line that is no call applies the settings. The separator "-" takes the place of the
    // slashes in the format, and yyyy gives four digits: 05-03-2010.
    parser.ParseAtsLine("x", false, 0);
    EXPECT_EQ(parser.dateTimeRules().formatDate(date), "05-03-2010");
}

TEST_F(ParserFrame, Type0RefusesLinesWhileTheDatabaseIsNotConnected) {
    host.connected = false;
    const ParseResult result = parser.ParseAtsLine(kOutgoing0, false, 0);
    // The line is a good one, so the refusal comes from the connection alone. Once connected
    // again, the same parser takes it without any reset.
    EXPECT_EQ(result.outcome, ParseResult::Outcome::Rejected);
    host.connected = true;
    EXPECT_TRUE(parser.ParseAtsLine(kOutgoing0, false, 0).taken());
}

TEST(FormatTable, EveryKeyHasAFamilyAndTheCatalogueFallbacks) {
    for (int key = 0; key < kFormatCount; ++key) {
        EXPECT_NO_THROW(familyOf(key)) << key;
        EXPECT_NE(std::string(formatName(key)), "") << key;
        const FallbackFormats f = fallbackFormats(key);
        // A blank cannot serve as the fallback separator of any key.
        EXPECT_NE(f.dateSeparator, ' ') << key;
    }
    EXPECT_THROW(familyOf(68), std::out_of_range);
    EXPECT_THROW(fallbackFormats(-1), std::out_of_range);

    const FallbackFormats definityExpanded = fallbackFormats(46);
    EXPECT_EQ(definityExpanded.dateSeparator, '/');
    // Compared as C strings, by content and not by pointer. The separator is "/" although this
    // format is written with dots, so the two have to be read together.
    EXPECT_STREQ(definityExpanded.dateFormat, "dd.mm.yy");
    EXPECT_STREQ(fallbackFormats(54).dateFormat, "yy/mm/dd");
    EXPECT_STREQ(fallbackFormats(0).timeFormat, "hh:mm AM/PM");
}

TEST(FormatTable, PanasonicKeysAreBuiltByTheirUnit) {
    // These are the types that have fixture files for the Panasonic layouts. Key 17 below belongs
    // to a different family, so the two must not be registered together.
    for (const int key : {0, 1, 2, 3, 6, 23, 54, 64}) {
        EXPECT_EQ(familyOf(key), FormatFamily::PanasonicTdTa) << key;
        EXPECT_NE(builtFormats().find(key), nullptr) << key;
    }
    EXPECT_EQ(familyOf(17), FormatFamily::PanasonicTd500Dbs);
    EXPECT_EQ(familyOf(42), FormatFamily::NortelMeridianMercator);
}

// Registration needs a non-null function of this signature; what it returns plays no part in these
// checks.
ParseResult noLayout(FormatContext&, std::string) {
    return ParseResult::passedOver("test");
}

TEST(FormatTable, RegistrationRefusesForeignAndDoubleKeys) {
    // A registry of its own, so the keys added here do not reach builtFormats().
    FormatRegistry registry;
    EXPECT_THROW(registry.add(10, FormatFamily::PanasonicTdTa, noLayout), std::logic_error);
    // std::out_of_range derives from std::logic_error, so this check accepts either for a key
    // beyond the table.
    EXPECT_THROW(registry.add(68, FormatFamily::Other, noLayout), std::logic_error);
    // Key 5 does belong to this family, so only the null function is at fault. The refusal must
    // leave the key free, since the next call adds it.
    EXPECT_THROW(registry.add(5, FormatFamily::Other, nullptr), std::logic_error);
    registry.add(5, FormatFamily::Other, noLayout);
    EXPECT_THROW(registry.add(5, FormatFamily::Other, noLayout), std::logic_error);
    EXPECT_NE(registry.find(5), nullptr);
    EXPECT_EQ(registry.find(6), nullptr);
}

} // namespace
} // namespace ats::formats
