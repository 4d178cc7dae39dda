// The Siemens layouts, walked through the fixture files of data/. A fixture is a pair of files:
// <type>[.<settings>].txt with lines as the exchange prints them (code page 1251) and the .expected file
// beside it with one line per input line: the stored fields joined by "|" in the order of SP_INSERT_LOG
// (a null ring time as "-"), or what became of a line not taken: "not taken", "passed over" (not a call
// record) or "rejected" (a record that failed a check or a filter); a note may follow after two blanks
// and "#". The optional settings part names the settings under which the lines are read (see kSettings);
// without it every setting has its default and the database is connected.

#include "collector/formats/AtsLineParser.h"
#include "collector/formats/FormatTable.h"
#include "tests/support/FixtureFiles.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ats::formats {
namespace {

using ats::test::readLines;
using ats::test::withoutNote;

namespace fs = std::filesystem;
using test::describe;
using test::fixedClock;
using test::RecordingHost;

constexpr int kSiemensKeys[] = {7, 15, 29, 32, 45, 49, 53, 65, 66};

using Setup = std::function<void(ParserSettings&, RecordingHost&)>;

const std::map<std::string, Setup>& kSettings() {
    static const std::map<std::string, Setup> settings = {
        {"", [](ParserSettings&, RecordingHost&) {}},
        {"format1", [](ParserSettings& s, RecordingHost&) { s.HiPath3000_Format1 = true; }},
        {"no-incoming", [](ParserSettings& s, RecordingHost&) { s.miIncludeIncomingCall_Checked = false; }},
        {"min-10s", [](ParserSettings& s, RecordingHost&) { s.psMinDurationCall = 10; }},
        {"offline", [](ParserSettings&, RecordingHost& host) { host.connected = false; }},
    };
    return settings;
}

using Fixture = ats::test::FixtureFile;

std::vector<Fixture> fixtures() {
    return ats::test::fixtureFiles(ATS_SIEMENS_DATA_DIR);
}

class SiemensFixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(SiemensFixtures, StoresWhatTheExpectedFileLists) {
    const Fixture& fixture = GetParam();
    const fs::path data = ATS_SIEMENS_DATA_DIR;
    const std::vector<std::string> lines = readLines(data / (fixture.stem + ".txt"));
    const std::vector<std::string> expected = readLines(data / (fixture.stem + ".expected"));
    ASSERT_EQ(lines.size(), expected.size()) << "fixture files " << fixture.stem << " do not pair up";
    ASSERT_FALSE(lines.empty());
    const auto setup = kSettings().find(fixture.settings);
    ASSERT_NE(setup, kSettings().end())
        << "unknown settings '" << fixture.settings << "' in " << fixture.stem;

    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    setup->second(parser.settings(), host);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(fixture.stem + ", line " + std::to_string(i + 1) + ": '" + lines[i] + "'");
        const std::size_t before = host.stored.size();
        const ParseResult result = parser.ParseAtsLine(lines[i], false, fixture.type);
        const std::string want = withoutNote(expected[i]);
        if (want == "not taken" || want == "passed over" || want == "rejected") {
            EXPECT_FALSE(result.taken());
            EXPECT_FALSE(result.reason.empty());
            EXPECT_EQ(host.stored.size(), before);
            if (want == "passed over") {
                EXPECT_EQ(result.outcome, ParseResult::Outcome::PassedOver) << result.reason;
            } else if (want == "rejected") {
                EXPECT_EQ(result.outcome, ParseResult::Outcome::Rejected) << result.reason;
            }
        } else {
            ASSERT_TRUE(result.taken()) << result.reason;
            ASSERT_EQ(host.stored.size(), before + 1);
            EXPECT_EQ(describe(host.stored.back()), want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SiemensFixtures, ::testing::ValuesIn(fixtures()),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                             std::string name = "Type" + info.param.stem;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return c == '.' || c == '-'; }, '_');
                             return name;
                         });

TEST(SiemensFormats, EveryKeyIsBuiltAndHasItsFixture) {
    const std::vector<Fixture> files = fixtures();
    for (const int key : kSiemensKeys) {
        EXPECT_EQ(familyOf(key), FormatFamily::Siemens) << key;
        EXPECT_NE(builtFormats().find(key), nullptr) << key;
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [key](const Fixture& f) { return f.type == key && f.settings.empty(); }))
            << "no fixture " << key << ".txt";
    }
}

// The date settings of the installation take the place of the fallbacks; the Hicom 300 puts the
// separator in effect between its digits.
TEST(SiemensFormats, DateSettingsOverrideTheFallbacks) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    parser.settings().DateSeparatorInLog = "-";
    parser.settings().DateFormatInLog = "yy-mm-dd";
    ASSERT_TRUE(parser.ParseAtsLine("X1003151025310012101  0001235550123", false, 32).taken());
    EXPECT_EQ(host.stored.back().DATE_LOG, (Date{2010, 3, 15}));
    EXPECT_EQ(parser.ParseAtsLine("15.03.10 10:25:31  1    21       00:01:23 5550123", false, 7).outcome,
              ParseResult::Outcome::Rejected);
    ASSERT_TRUE(parser.ParseAtsLine("10-03-15 10:25:31  1    21       00:01:23 5550123", false, 7).taken());
    EXPECT_EQ(host.stored.back().DATE_LOG, (Date{2010, 3, 15}));
}

// A repaired line is what the diagnostic logs show for the stored call.
TEST(SiemensFormats, DiagnosticLogsShowTheRepairedLine) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    parser.settings().psTest_WriteToDB = true;
    const std::string line = "15/03/10  10:25:31    01   201            5550123";
    ASSERT_TRUE(parser.ParseAtsLine(line, false, 65).taken());
    std::string repaired = line;
    repaired.replace(32, 8, "00:00:00");
    const std::vector<std::pair<std::string, std::string>> want = {
        {"test_before_writetodb1.log", line},
        {"test_before_writetodb2.log", repaired},
        {"test_after_writetodb.log", repaired},
    };
    EXPECT_EQ(host.diagnostics, want);
}

} // namespace
} // namespace ats::formats
