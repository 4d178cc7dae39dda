// Random bytes and cut-off lines for every exchange type: the parser answers, never crashes. Run under
// AddressSanitizer (-DASAN=ON) to see out-of-range reads and writes.

#include "collector/formats/AtsLineParser.h"
#include "collector/formats/FormatTable.h"

#include "RecordingHost.h"
#include "tests/support/FixtureFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ats::formats {
namespace {

using test::fixedClock;
using test::RecordingHost;

std::vector<std::string> fixtureLines() {
    return ats::test::fixtureLines(ATS_FORMATS_DATA_DIR);
}

void parseEverywhere(AtsLineParser& parser, const std::string& line) {
    // Runs from one below the first key to one past the last, so both edges outside the table are
    // tried.
    for (int type = -1; type <= kFormatCount; ++type) {
        // The flag is true for even types and false for odd ones, so both values occur in one
        // pass.
        const ParseResult result = parser.ParseAtsLine(line, type % 2 == 0, type);
        if (!result.taken()) {
            EXPECT_FALSE(result.reason.empty()) << type << ": '" << line << "'";
        } else {
            // A taken line normally carries records; the outcome Kept is the one that may come
            // without any.
            EXPECT_TRUE(result.outcome == ParseResult::Outcome::Kept || !result.records.empty());
        }
    }
}

TEST(Robustness, RandomBytesForEveryType) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    parser.settings().psTest_WriteToDB = true;
    // A fixed seed, so a failing run can be repeated with the same library.
    std::mt19937 random(20100315);
    std::uniform_int_distribution<int> length(0, 160);
    std::uniform_int_distribution<int> byte(0, 255);
    // Bytes drawn mostly from the characters that exchange lines are made of.
    const std::string likely = "0123456789/:'. <>APMIXETRN\xC4\xCF\xC2*-";
    std::uniform_int_distribution<std::size_t> pick(0, likely.size() - 1);
    for (int round = 0; round < 400; ++round) {
        std::string line(static_cast<std::size_t>(length(random)), ' ');
        // Odd rounds draw from all 256 byte values, even rounds from the likely characters, which
        // get further into the layouts.
        for (char& c : line)
            c = round % 2 ? static_cast<char>(byte(random)) : likely[pick(random)];
        parseEverywhere(parser, line);
    }
}

TEST(Robustness, EveryCutOfTheFixtureLinesForEveryType) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    parser.settings().psMinDurationCall = 0;
    for (const std::string& line : fixtureLines()) {
        // The end is included: cut 0 gives the empty line, the last cut the whole one. The parser
        // is kept throughout, so each piece also meets what earlier ones left behind.
        for (std::size_t cut = 0; cut <= line.size(); ++cut)
            parseEverywhere(parser, line.substr(0, cut));
    }
}

TEST(Robustness, LongLinesAndDateRulesFromOddSettings) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    // A blank separator and formats without any date or time letters: the parser must still answer
    // every line.
    parser.settings().DateSeparatorInLog = " ";
    parser.settings().DateFormatInLog = "%%%";
    parser.settings().TimeFormatInLog = "zz";
    parseEverywhere(parser, std::string(5000, '9'));
    parseEverywhere(parser, std::string(5000, '\''));
    // The text after the number starts at index 3033, far beyond the columns of an ordinary line.
    parseEverywhere(parser,
                    std::string("03/15/10 10:25AM  201  05 5550123") + std::string(3000, ' ') + "EXT");
}

} // namespace
} // namespace ats::formats
