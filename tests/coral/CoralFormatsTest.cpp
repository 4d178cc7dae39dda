// The Coral, Telrad and NEC layouts, walked through the fixture files of data/ (see FamilyFixtures.h for
// their form).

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

constexpr int kFamilyKeys[] = {12, 30, 36, 55, 56, 59};

std::vector<FamilyFixture> fixtures() {
    return test::familyFixtures(ATS_CORAL_DATA_DIR);
}

class CoralFixtures : public ::testing::TestWithParam<FamilyFixture> {};

TEST_P(CoralFixtures, StoresWhatTheExpectedFileLists) {
    test::walkFixture(GetParam(), Date{2026, 6, 15});
}

INSTANTIATE_TEST_SUITE_P(Files, CoralFixtures, ::testing::ValuesIn(fixtures()), test::fixtureTestName);

TEST(CoralFormats, EveryKeyIsBuiltAndHasItsFixture) {
    const std::vector<FamilyFixture> files = fixtures();
    for (const int key : kFamilyKeys) {
        EXPECT_EQ(familyOf(key), FormatFamily::CoralTelradNec) << key;
        EXPECT_NE(builtFormats().find(key), nullptr) << key;
        EXPECT_TRUE(
            std::any_of(files.begin(), files.end(),
                        [key](const FamilyFixture& f) { return f.type == key && f.settings.empty(); }))
            << "no fixture " << key << ".txt";
    }
}

// The S400 prints no date: its calls are stored with the day the line arrives.
TEST(CoralFormats, TelradS400CallsTakeTodaysDate) {
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2031, 1, 2}));
    ASSERT_TRUE(parser.ParseAtsLine("001    201   10:25 AM     01:23  O  Y   1234         5550123", false, 55)
                    .taken());
    EXPECT_EQ(host.stored.back().DATE_LOG, (Date{2031, 1, 2}));
}

} // namespace
} // namespace ats::formats
