// The layouts of the other exchanges (Multicom, Daewoo, Регион, Эпотел, Macrotel, Minikom, Netash,
// Hybrex), walked through the fixture files of data/ (see FamilyFixtures.h for their form).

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

constexpr int kFamilyKeys[] = {5, 27, 38, 40, 41, 48, 52, 67};

std::vector<FamilyFixture> fixtures() {
    return test::familyFixtures(ATS_OTHERS_DATA_DIR);
}

class OtherFixtures : public ::testing::TestWithParam<FamilyFixture> {};

TEST_P(OtherFixtures, StoresWhatTheExpectedFileLists) {
    test::walkFixture(GetParam(), Date{2026, 6, 15});
}

INSTANTIATE_TEST_SUITE_P(Files, OtherFixtures, ::testing::ValuesIn(fixtures()), test::fixtureTestName);

TEST(OtherFormats, EveryKeyIsBuiltAndHasItsFixture) {
    const std::vector<FamilyFixture> files = fixtures();
    for (const int key : kFamilyKeys) {
        EXPECT_EQ(familyOf(key), FormatFamily::Other) << key;
        EXPECT_NE(builtFormats().find(key), nullptr) << key;
        EXPECT_TRUE(
            std::any_of(files.begin(), files.end(),
                        [key](const FamilyFixture& f) { return f.type == key && f.settings.empty(); }))
            << "no fixture " << key << ".txt";
    }
}

} // namespace
} // namespace ats::formats
