// The fixture files of the exchange formats, received line by line through the live intake into a
// real database: what SP_INSERT_LOG stored (read back from LOG with its extension and line) must be
// what the .expected file lists. Lines "not taken", "passed over" and "rejected" store nothing. The
// catalogue walk proves that every exchange type with a layout stores the well-formed lines of its fixture.

#include "IntakeFixture.h"
#include "collector/formats/FormatTable.h"
#include "tests/support/FixtureFiles.h"

#include "shared/cnst/Codepage.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>

namespace ats::intake::test {
namespace {

using ats::test::readLines;
using ats::test::withoutNote;

// A fixture file of one family's folder, named for the test.
struct FixtureFile : ats::test::FixtureFile {
    std::string name; // "Siemens_29_format1"
};

void PrintTo(const FixtureFile& fixture, std::ostream* out) {
    *out << fixture.text.string();
}

std::vector<FixtureFile> fixtureFiles() {
    std::vector<FixtureFile> found;
    const std::pair<const char*, const char*> folders[] = {{"Panasonic", ATS_FORMATS_DATA_DIR},
                                                           {"Samsung", ATS_SAMSUNG_DATA_DIR},
                                                           {"Siemens", ATS_SIEMENS_DATA_DIR},
                                                           {"Definity", ATS_DEFINITY_DATA_DIR},
                                                           {"Nortel", ATS_NORTEL_DATA_DIR},
                                                           {"Ericsson", ATS_ERICSSON_DATA_DIR},
                                                           {"Coral", ATS_CORAL_DATA_DIR},
                                                           {"Others", ATS_OTHERS_DATA_DIR},
                                                           {"Lg", ATS_LG_DATA_DIR},
                                                           {"KxTd500", ATS_KXTD500_DATA_DIR}};
    for (const auto& [family, folder] : folders) {
        for (ats::test::FixtureFile& file : ats::test::fixtureFiles(folder)) {
            std::string name = std::string(family) + "_" + file.stem;
            std::replace_if(
                name.begin(), name.end(), [](char c) { return c == '.' || c == '-'; }, '_');
            found.push_back(FixtureFile{std::move(file), std::move(name)});
        }
    }
    return found;
}

// The exchanges whose live lines come in code page 866: the fixtures hold what the collector makes of
// them (code page 1251), so the test hands the intake what the exchange prints.
bool printsDosCyrillic(int type) {
    return type == 0 || type == 5 || type == 7 || type == 15 || type == 32;
}

class FixtureIntake : public IntakeFixture, public ::testing::WithParamInterface<FixtureFile> {};

TEST_P(FixtureIntake, StoresWhatTheExpectedFileLists) {
    const FixtureFile& fixture = GetParam();
    const fs::path& expectedPath = fixture.expected;
    const std::vector<std::string> lines = readLines(fixture.text);
    const std::vector<std::string> expected = readLines(expectedPath);
    ASSERT_EQ(lines.size(), expected.size()) << "fixture files of " << fixture.text << " do not pair up";

    formats::ParserSettings& settings = intake.parserSettings();
    if (fixture.settings == "format1")
        settings.HiPath3000_Format1 = true;
    else if (fixture.settings == "no-incoming")
        settings.miIncludeIncomingCall_Checked = false;
    else if (fixture.settings == "no-unanswered")
        settings.miIncludeNotAnsweredCall_Checked = false;
    else if (fixture.settings == "min-10s")
        settings.psMinDurationCall = 10;
    else if (fixture.settings == "offline")
        database.connection().detach();
    else
        ASSERT_TRUE(fixture.settings.empty()) << "unknown settings " << fixture.settings;
    intake.setExchangeType(fixture.type);

    std::int64_t calls = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(fixture.text.filename().string() + ", line " + std::to_string(i + 1) + ": '" + lines[i] +
                     "'");
        const std::string want = withoutNote(expected[i]);
        const std::string received =
            printsDosCyrillic(fixture.type) ? cnst::convertCodepage(lines[i], "CP1251", "CP866") : lines[i];
        const std::size_t takenBefore = intake.memLogSuc().lines().size();
        intake.ReceiveChunk(received + "\r\n");
        EXPECT_EQ(intake.memLogAll().lastLine(), lines[i]);
        const bool taken = intake.memLogSuc().lines().size() > takenBefore;
        // "kept": a piece of a record that spans several lines, taken without storing a call.
        const bool kept = want == "kept";
        const bool stores = !(kept || want == "not taken" || want == "passed over" || want == "rejected");

        if (fixture.settings == "offline") {
            // A format that stores without asking for the connection meets the closed one: the line
            // is reported and not taken; the others refuse the line themselves.
            EXPECT_FALSE(taken);
            EXPECT_EQ(databaseErrors.size(), stores ? 1u : 0u);
            databaseErrors.clear();
            continue;
        }
        EXPECT_TRUE(databaseErrors.empty()) << databaseErrors.front();
        const std::int64_t now = storedCalls();
        if (!stores) {
            EXPECT_EQ(taken, kept);
            EXPECT_EQ(now, calls);
        } else {
            EXPECT_TRUE(taken);
            ASSERT_EQ(now, calls + 1);
            EXPECT_EQ(newestCall(), want);
        }
        calls = now;
    }
    if (fixture.settings == "offline") {
        database.connection().attach();
        EXPECT_EQ(storedCalls(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureIntake, ::testing::ValuesIn(fixtureFiles()),
                         [](const ::testing::TestParamInfo<FixtureFile>& info) { return info.param.name; });

TEST(FormatCatalogue, EveryExchangeTypeHasItsLayout) {
    for (int key = 0; key < formats::kFormatCount; ++key) {
        EXPECT_NE(formats::builtFormats().find(key), nullptr)
            << "exchange type " << key << " (" << formats::formatName(key) << ") of the family "
            << formats::familyName(formats::familyOf(key));
    }
}

// The fixture <key>.txt of an exchange type, in the data folder of whichever family test holds it.
std::optional<fs::path> catalogueFixture(int key) {
    for (const fs::directory_entry& folder : fs::directory_iterator(ATS_TESTS_DIR)) {
        const fs::path file = folder.path() / "data" / (std::to_string(key) + ".txt");
        if (fs::exists(file))
            return file;
    }
    return std::nullopt;
}

class CatalogueWalk : public IntakeFixture {};

// No exchange type with a layout rejects every line: the fixture of each stores at least one call when
// its lines arrive over the live link.
TEST_F(CatalogueWalk, EveryTypeWithALayoutStoresAWellFormedLine) {
    int walked = 0;
    for (int key = 0; key < formats::kFormatCount; ++key) {
        if (formats::builtFormats().find(key) == nullptr)
            continue;
        SCOPED_TRACE("exchange type " + std::to_string(key) + " (" + formats::formatName(key) + ")");
        const std::optional<fs::path> fixture = catalogueFixture(key);
        ASSERT_TRUE(fixture.has_value()) << "no fixture " << key << ".txt in the data folder of any test";
        intake.setExchangeType(key);
        intake.resetLineBuffer();
        const std::int64_t before = storedCalls();
        for (const std::string& line : readLines(*fixture))
            intake.ReceiveChunk(
                (printsDosCyrillic(key) ? cnst::convertCodepage(line, "CP1251", "CP866") : line) + "\r\n");
        EXPECT_TRUE(databaseErrors.empty()) << databaseErrors.front();
        EXPECT_GT(storedCalls(), before);
        ++walked;
    }
    EXPECT_GT(walked, 0);
}

} // namespace
} // namespace ats::intake::test
