// The records of several lines of the Nortel exchanges, line by line: what each line hands in and what
// stays kept between lines. The fixture files of data/ are walked through the intake into a real
// database by the intake tests.

#include "collector/formats/AtsLineParser.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ats::formats {
namespace {

using test::describe;
using test::fixedClock;
using test::RecordingHost;
using Outcome = ParseResult::Outcome;

constexpr int kMercatorM6501R = 42;
constexpr int kMeridianV2 = 25;

// A Mercator M6501R call as a file holds it once the import has dropped the indentation: the parser puts
// six blanks between the lines of a file, so the columns fall where the exchange printed them.
const std::vector<std::string> kMercatorFileLines = {
    "15-03-2010 10-25-31                  OUT",
    "201         5550123           001                  *",
    "00:01:23",
};

TEST(MercatorM6501R, FileAndLiveLinesGiveDifferentColumns) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    for (std::size_t i = 0; i + 1 < kMercatorFileLines.size(); ++i)
        EXPECT_EQ(parser.ParseAtsLine(kMercatorFileLines[i], true, kMercatorM6501R).outcome, Outcome::Kept);
    const ParseResult fromFile = parser.ParseAtsLine(kMercatorFileLines.back(), true, kMercatorM6501R);
    ASSERT_EQ(fromFile.outcome, Outcome::Stored) << fromFile.reason;
    EXPECT_EQ(describe(host.stored.back()), "2010-03-15|10:25:31|201|001|5550123|00:01:23|||-|0|0|1");

    // The same lines live: joined without the blanks, the duration falls outside its columns.
    for (std::size_t i = 0; i + 1 < kMercatorFileLines.size(); ++i)
        parser.ParseAtsLine(kMercatorFileLines[i], false, kMercatorM6501R);
    EXPECT_EQ(parser.ParseAtsLine(kMercatorFileLines.back(), false, kMercatorM6501R).outcome,
              Outcome::Rejected);
    EXPECT_EQ(host.stored.size(), 1u);
}

TEST(MercatorM6501R, TheOfflineDatabaseRejectsTheRecordAndKeepsItUntilTheNextFirstLine) {
    RecordingHost host;
    host.connected = false;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    for (std::size_t i = 0; i + 1 < kMercatorFileLines.size(); ++i)
        parser.ParseAtsLine(kMercatorFileLines[i], true, kMercatorM6501R);
    EXPECT_EQ(parser.ParseAtsLine(kMercatorFileLines.back(), true, kMercatorM6501R).outcome,
              Outcome::Rejected);
    host.connected = true;
    EXPECT_EQ(parser.ParseAtsLine("ANOTHER LINE", true, kMercatorM6501R).outcome, Outcome::Kept);
    EXPECT_TRUE(host.stored.empty());
}

// Continuation lines without end never grow the record without bound: past the limit a line is left out.
TEST(MultiLineRecords, ContinuationLinesWithoutEndAreRefusedPastTheLimit) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    const std::string continuation = "&" + std::string(999, '1');
    const auto refusedOf = [&](int type) {
        int refused = 0;
        for (int i = 0; i < 100; ++i) {
            if (parser.ParseAtsLine(continuation, false, type).outcome == Outcome::Rejected)
                ++refused;
        }
        return refused;
    };
    EXPECT_GT(refusedOf(kMeridianV2), 0);
    // A record letter line still hands the (too long to be a call) record in and starts anew.
    EXPECT_FALSE(parser.ParseAtsLine("N        2001", false, kMeridianV2).taken());
    EXPECT_EQ(parser.ParseAtsLine(continuation, false, kMeridianV2).outcome, Outcome::Kept);

    // A Mercator record that failed its checks takes every further line until a new first line.
    parser.ParseAtsLine("15-03-2010 xx", false, kMercatorM6501R);
    EXPECT_GT(refusedOf(kMercatorM6501R), 0);
    EXPECT_EQ(parser.ParseAtsLine("15-03-2010 10-25-31", false, kMercatorM6501R).outcome, Outcome::Kept);
    EXPECT_TRUE(host.stored.empty());
}

// Meridian-1 variant 2 with Meridian_V2_Format1: the extension of an outgoing call and of an
// account-code record comes from 89-96, the line from 18-21 and the number from 54-79.
TEST(MeridianV2, TheFirstLayoutVariantReadsItsOwnColumns) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    parser.settings().Meridian_V2_Format1 = true;
    std::string account = "A        ";
    account += "2001    0010    15/03 11:30:00 00:00:00     4321";
    account.resize(88, ' ');
    account += "2001";
    account.resize(100, ' ');
    std::string call = "N        2001    0010    15/03 11:31:00 00:03:00   005550155";
    call.resize(88, ' ');
    call += "2001";
    call.resize(100, ' ');
    const std::vector<std::string> lines = {account, "&", call, "&", "N"};
    std::vector<Outcome> outcomes;
    for (const std::string& line : lines)
        outcomes.push_back(parser.ParseAtsLine(line, false, kMeridianV2).outcome);
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Rejected, Outcome::Kept, Outcome::PassedOver,
                                              Outcome::Kept, Outcome::Stored}));
    ASSERT_EQ(host.stored.size(), 1u);
    EXPECT_EQ(describe(host.stored.back()), "2026-03-15|11:31:00|2001|0010|5550155|00:03:00|4321|N|-|0|0|1");
}

} // namespace
} // namespace ats::formats
