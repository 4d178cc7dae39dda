// The Ericsson, Alcatel and Philips layouts, walked through the fixture files of data/ (see
// FamilyFixtures.h for their form).

#include "collector/formats/AtsLineParser.h"
#include "collector/formats/FormatTable.h"
#include "tests/formats/FamilyFixtures.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ats::formats {
namespace {

using test::FamilyFixture;
using test::fixedClock;
using test::RecordingHost;

constexpr int kFamilyKeys[] = {28, 37, 39, 43, 60, 62};

std::vector<FamilyFixture> fixtures() {
    return test::familyFixtures(ATS_ERICSSON_DATA_DIR);
}

class EricssonFixtures : public ::testing::TestWithParam<FamilyFixture> {};

TEST_P(EricssonFixtures, StoresWhatTheExpectedFileLists) {
    test::walkFixture(GetParam(), Date{2026, 6, 15});
}

INSTANTIATE_TEST_SUITE_P(Files, EricssonFixtures, ::testing::ValuesIn(fixtures()), test::fixtureTestName);

TEST(EricssonFormats, EveryKeyIsBuiltAndHasItsFixture) {
    const std::vector<FamilyFixture> files = fixtures();
    for (const int key : kFamilyKeys) {
        EXPECT_EQ(familyOf(key), FormatFamily::EricssonAlcatelPhilips) << key;
        EXPECT_NE(builtFormats().find(key), nullptr) << key;
        EXPECT_TRUE(
            std::any_of(files.begin(), files.end(),
                        [key](const FamilyFixture& f) { return f.type == key && f.settings.empty(); }))
            << "no fixture " << key << ".txt";
    }
}

// The digit groups carry no separator: the installation's date order and separator decide how they read.
TEST(EricssonFormats, DigitGroupDatesFollowTheDateSettings) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    parser.settings().DateSeparatorInLog = ".";
    parser.settings().DateFormatInLog = "dd.mm.yy";
    ASSERT_TRUE(
        parser.ParseAtsLine("03051025 00083          001  5550123                   201", false, 43).taken());
    EXPECT_EQ(host.stored.back().DATE_LOG, (Date{2026, 5, 3}));
    EXPECT_EQ(
        parser.ParseAtsLine("03151025 00083          001  5550123                   201", false, 43).outcome,
        ParseResult::Outcome::Rejected);
}

// The date of a digit-group line is in the current year, which the clock gives.
TEST(EricssonFormats, MonthAndDayTakeTheCurrentYear) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2031, 1, 2}));
    ASSERT_TRUE(parser.ParseAtsLine("0315 1025 00123 0007        201  001  5550123", false, 37).taken());
    EXPECT_EQ(host.stored.back().DATE_LOG, (Date{2031, 3, 15}));
    ASSERT_TRUE(
        parser.ParseAtsLine("001PIN   10:25 15/03 001  00:01:23 201        5550188          0:12", false, 60)
            .taken());
    EXPECT_EQ(host.stored.back().DATE_LOG, (Date{2031, 3, 15}));
}

} // namespace
} // namespace ats::formats
