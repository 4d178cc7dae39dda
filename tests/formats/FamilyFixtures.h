#pragma once

// The fixture walker of a family of line layouts. A fixture is a pair of files in the family's data
// folder: <type>[.<settings>].txt with lines as the exchange prints them (code page 1251) and the
// .expected file beside it with one line per input line: the stored fields joined by "|" in the order of
// SP_INSERT_LOG (a null ring time as "-"), or what became of a line not taken: "passed over" (not a call
// record) or "rejected" (a record that failed a check or a filter); a note may follow after two blanks
// and "#". The optional settings part names the settings under which the lines are read (see
// fixtureSettings); without it every setting has its default and the database is connected.

#include "collector/formats/AtsLineParser.h"
#include "tests/formats/FixtureFiles.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ats::formats::test {

using FixtureSetup = std::function<void(ParserSettings&, RecordingHost&)>;

inline const std::map<std::string, FixtureSetup>& fixtureSettings() {
    static const std::map<std::string, FixtureSetup> settings = {
        {"", [](ParserSettings&, RecordingHost&) {}},
        {"no-incoming", [](ParserSettings& s, RecordingHost&) { s.miIncludeIncomingCall_Checked = false; }},
        {"no-unanswered",
         [](ParserSettings& s, RecordingHost&) { s.miIncludeNotAnsweredCall_Checked = false; }},
        {"min-10s", [](ParserSettings& s, RecordingHost&) { s.psMinDurationCall = 10; }},
        {"offline", [](ParserSettings&, RecordingHost& host) { host.connected = false; }},
    };
    return settings;
}

struct FamilyFixture {
    std::filesystem::path text; // <type>[.<settings>].txt
    std::string stem;           // "28.no-incoming"
    int type = 0;
    std::string settings;
};

inline void PrintTo(const FamilyFixture& fixture, std::ostream* out) {
    *out << fixture.stem;
}

inline std::vector<FamilyFixture> familyFixtures(const std::filesystem::path& folder) {
    std::vector<FamilyFixture> found;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt")
            continue;
        FamilyFixture f;
        f.text = entry.path();
        f.stem = entry.path().stem().string();
        const std::size_t dot = f.stem.find('.');
        f.type = std::stoi(f.stem.substr(0, dot));
        f.settings = dot == std::string::npos ? std::string() : f.stem.substr(dot + 1);
        found.push_back(f);
    }
    std::sort(found.begin(), found.end(),
              [](const FamilyFixture& a, const FamilyFixture& b) { return a.stem < b.stem; });
    return found;
}

inline std::string fixtureTestName(const ::testing::TestParamInfo<FamilyFixture>& info) {
    std::string name = "Type" + info.param.stem;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '.' || c == '-'; }, '_');
    return name;
}

// Reads every line of the fixture in order through one parser and checks what became of it.
inline void walkFixture(const FamilyFixture& fixture, const Date& today) {
    std::filesystem::path expectedPath = fixture.text;
    expectedPath.replace_extension(".expected");
    const std::vector<std::string> lines = ats::test::readLines(fixture.text);
    const std::vector<std::string> expected = ats::test::readLines(expectedPath);
    ASSERT_EQ(lines.size(), expected.size()) << "fixture files " << fixture.stem << " do not pair up";
    ASSERT_FALSE(lines.empty());
    const auto setup = fixtureSettings().find(fixture.settings);
    ASSERT_NE(setup, fixtureSettings().end())
        << "unknown settings '" << fixture.settings << "' in " << fixture.stem;

    RecordingHost host;
    AtsLineParser parser(host, fixedClock(today));
    setup->second(parser.settings(), host);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(fixture.stem + ", line " + std::to_string(i + 1) + ": '" + lines[i] + "'");
        const std::size_t before = host.stored.size();
        const ParseResult result = parser.ParseAtsLine(lines[i], false, fixture.type);
        const std::string want = ats::test::withoutNote(expected[i]);
        if (want == "passed over" || want == "rejected") {
            EXPECT_FALSE(result.taken());
            EXPECT_FALSE(result.reason.empty());
            EXPECT_EQ(host.stored.size(), before);
            EXPECT_EQ(result.outcome, want == "passed over" ? ParseResult::Outcome::PassedOver
                                                            : ParseResult::Outcome::Rejected)
                << result.reason;
        } else {
            ASSERT_TRUE(result.taken()) << result.reason;
            ASSERT_EQ(host.stored.size(), before + 1);
            EXPECT_EQ(describe(host.stored.back()), want);
        }
    }
}

} // namespace ats::formats::test
