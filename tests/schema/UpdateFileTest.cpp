/*
 * Tests how the collector's update file is read: marker lines cut it into blocks with version
 * keys, nextBlock picks the block due for a database key, and splitStatements cuts lines into
 * statements. Hand-written lines cover the parsing rules; the last tests read the built file and
 * its source from paths the build supplies. A key is the three version numbers joined without
 * separators, and keys compare as text, so their differing lengths matter.
 */
#include "shared/schema/UpdateFile.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

using ats::schema::splitStatements;
using ats::schema::UpdateFile;

namespace {

using ats::test::readFile;

// ---------------------------------------------------------------------------------------------
// Marker lines
// ---------------------------------------------------------------------------------------------

struct MarkerCase {
    const char* line;
    bool ownKey;
    const char* key; // the key the block carries (the previous marker's when it has none of its own)
};

class MarkerLine : public ::testing::TestWithParam<MarkerCase> {};

// The first marker sets key 102, so a malformed second one shows as a block that inherits 102. The
// count is asserted first because a malformed marker still starts a block, and the index below
// relies on it.
TEST_P(MarkerLine, YieldsKeyOnlyWhenWellFormed) {
    const MarkerCase& c = GetParam();
    const auto file =
        UpdateFile::fromLines({"%VERSION-ID 1 0 2 ", "SELECT 1 FROM RDB$DATABASE;", c.line, "x;"});
    ASSERT_EQ(file.blocks().size(), 2u);
    EXPECT_EQ(file.blocks()[1].ownKey, c.ownKey);
    EXPECT_EQ(file.blocks()[1].key, c.key);
}

// The marker word ignores case and may follow other text. One blank, three numbers and a closing
// blank have to come after it: dropping the closing blank, adding a letter or doubling the first
// blank leaves the block without its own version. The numbers are joined unpadded, so 2 10 7
// becomes 2107.
INSTANTIATE_TEST_SUITE_P(
    Markers, MarkerLine,
    ::testing::Values(MarkerCase{"%VERSION-ID 1 3 1 ", true, "131"},
                      MarkerCase{"%version-id 1 0 25 free text after the blank", true, "1025"},
                      MarkerCase{"-- %Version-Id 2 10 7 ", true, "2107"},
                      MarkerCase{"%VERSION-ID 1 3 1", false, "102"},
                      MarkerCase{"%VERSION-ID 1 3 1x ", false, "102"},
                      MarkerCase{"%VERSION-ID  1 3 1 ", false, "102"},
                      MarkerCase{"%VERSION-ID 1 3 ", false, "102"}, MarkerCase{"%VERSION-ID", false, "102"}));

TEST(UpdateFileParse, MarkerWithoutVersionBeforeAnyOtherHasNoKey) {
    const auto file = UpdateFile::fromLines({"%VERSION-ID 1 0 2", "x;"});
    ASSERT_EQ(file.blocks().size(), 1u);
    EXPECT_FALSE(file.blocks()[0].ownKey);
    EXPECT_EQ(file.blocks()[0].key, "");
    EXPECT_EQ(file.nextBlock("101"), nullptr);
}

// Both kinds of line ending are read alike. A comment keeps its place as an empty line even when
// it contains marker text, so 1 0 9 starts no block. The end marker ignores case, and the 1 0 3
// block behind it is dropped.
TEST(UpdateFileParse, CommentsCountAsEmptyLinesAndEndMarkerEndsTheFile) {
    const auto file = UpdateFile::fromText("%% header\r\n"
                                           "lost before the first marker;\r\n"
                                           "%VERSION-ID 1 0 2 \r\n"
                                           "A;\r\n"
                                           "%% %VERSION-ID 1 0 9 is only a comment\r\n"
                                           "B;\n"
                                           "%d.o.a.\n"
                                           "%VERSION-ID 1 0 3 \n"
                                           "C;\n");
    EXPECT_TRUE(file.hasEndMarker());
    ASSERT_EQ(file.blocks().size(), 1u);
    EXPECT_EQ(file.blocks()[0].key, "102");
    EXPECT_EQ(file.blocks()[0].markerLine, 2);
    EXPECT_EQ(file.blocks()[0].lines, (std::vector<std::string>{"A;", "", "B;"}));
}

TEST(UpdateFileParse, FileWithoutEndMarkerKeepsItsLastBlock) {
    const auto file = UpdateFile::fromText("%VERSION-ID 1 0 2 \nA;\nB;");
    EXPECT_FALSE(file.hasEndMarker());
    ASSERT_EQ(file.blocks().size(), 1u);
    EXPECT_EQ(file.blocks()[0].lines, (std::vector<std::string>{"A;", "B;"}));
}

// ---------------------------------------------------------------------------------------------
// Which block is due: keys compare as text
// ---------------------------------------------------------------------------------------------

struct DueCase {
    const char* databaseKey;
    const char* expectedKey; // nullptr: nothing due
};

class DueBlock : public ::testing::TestWithParam<DueCase> {};

TEST_P(DueBlock, IsTheFirstWhoseKeyIsGreaterAsText) {
    const auto file =
        UpdateFile::fromLines({"%VERSION-ID 1 2 9 ", "a;", "%VERSION-ID 1 3 0 ", "b;", "%VERSION-ID 1 3 1 ",
                               "c;", "%VERSION-ID 1 3 2 ", "d;", "%D.O.A."});
    const auto* block = file.nextBlock(GetParam().databaseKey);
    // The null case is split off because comparing a string with a null character pointer is
    // undefined.
    if (GetParam().expectedKey == nullptr) {
        EXPECT_EQ(block, nullptr);
    } else {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->key, GetParam().expectedKey);
    }
}

// The key has to be strictly greater, so 130 gives 131 and 132 gives nothing. The first differing
// character decides: 14 is above 132 because 4 follows 3.
INSTANTIATE_TEST_SUITE_P(Keys, DueBlock,
                         ::testing::Values(DueCase{"101", "129"}, DueCase{"130", "131"},
                                           DueCase{"131", "132"}, DueCase{"132", nullptr},
                                           DueCase{"1310", "132"}, // 1.3.10 counts as older than 1.3.2
                                           DueCase{"14", nullptr}));

// ---------------------------------------------------------------------------------------------
// Statement splitting
// ---------------------------------------------------------------------------------------------

TEST(SplitStatements, OrdinaryStatementsEndAtALineEndingWithSemicolon) {
    // A semicolon ends a statement only at the end of a line, trailing blanks aside, so the one in
    // 'a;b' stays. Empty lines between statements vanish and the closing semicolon is cut off.
    const std::vector<std::string> lines = {"",
                                            "CREATE TABLE T (",
                                            "    A INTEGER,",
                                            "    B VARCHAR(10));  ",
                                            "",
                                            "INSERT INTO T VALUES (1, 'a;b');",
                                            "ALTER TRIGGER X INACTIVE;"};
    EXPECT_EQ(splitStatements(lines),
              (std::vector<std::string>{"CREATE TABLE T (\n    A INTEGER,\n    B VARCHAR(10))",
                                        "INSERT INTO T VALUES (1, 'a;b')", "ALTER TRIGGER X INACTIVE"}));
}

class RoutineHead : public ::testing::TestWithParam<const char*> {};

// Inside a routine a semicolon at the end of a line does not close the statement; the unindented
// end does. The body holds several false ends, among them the declaration, the indented END; and
// the CASE line. Stopping at one of them would give more than two statements.
TEST_P(RoutineHead, RunsToTheUnindentedEnd) {
    const std::string head = GetParam();
    const std::vector<std::string> lines = {head,
                                            "AS",
                                            "DECLARE VARIABLE V INTEGER;",
                                            "BEGIN",
                                            "    IF (1 = 1) THEN",
                                            "    BEGIN",
                                            "        V = 1;",
                                            "    END;",
                                            "    V = CASE WHEN V = 1 THEN 2 ELSE 3 END;",
                                            "end;  ",
                                            "SELECT 1 FROM RDB$DATABASE;"};
    const auto statements = splitStatements(lines);
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_TRUE(statements[0].starts_with(head));
    EXPECT_TRUE(statements[0].ends_with("\nend")) << statements[0];
    EXPECT_EQ(statements[1], "SELECT 1 FROM RDB$DATABASE");
}

// Heads count in upper or lower case and after leading blanks, which stay in the statement.
INSTANTIATE_TEST_SUITE_P(Heads, RoutineHead,
                         ::testing::Values("CREATE PROCEDURE P (A INTEGER)", "create or alter procedure P",
                                           "ALTER PROCEDURE P",
                                           "RECREATE TRIGGER T FOR X ACTIVE BEFORE INSERT",
                                           "  CREATE TRIGGER T FOR X", "CREATE FUNCTION F(V INTEGER)",
                                           "EXECUTE BLOCK", "execute block (x integer = ?)"));

TEST(SplitStatements, UnterminatedLastStatementIsKept) {
    EXPECT_EQ(splitStatements({"A;", "SELECT 1", "  FROM RDB$DATABASE  "}),
              (std::vector<std::string>{"A", "SELECT 1\n  FROM RDB$DATABASE"}));
}

// ---------------------------------------------------------------------------------------------
// The update file of this build
// ---------------------------------------------------------------------------------------------

TEST(BuiltUpdateFile, IsTheSourceInCodePage1251Scrambled) {
    const std::string source = readFile(ATS_UPD_SQL_PATH);
    const std::string built = readFile(ATS_UPD_DEF_PATH);
    // Two empty strings would prove nothing, so the source must have content before the
    // comparison.
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(ats::cnst::streamUnscramble(built, ats::cnst::kUpdateFileKey), ats::cnst::utf8ToCp1251(source));
}

TEST(BuiltUpdateFile, BlocksAscendAsNumbersAndAsTextAndFitTheUpdaterPasses) {
    const auto file = UpdateFile::fromScrambled(readFile(ATS_UPD_DEF_PATH));
    EXPECT_TRUE(file.hasEndMarker());
    ASSERT_FALSE(file.blocks().empty());
    // The start-up runs at most 20 passes and needs one more that finds nothing.
    EXPECT_LT(file.blocks().size(), 20u);
    // Both orders have to hold for nextBlock to reach each block in turn. 1.3.10 after 1.3.2 rises
    // as a number, but 1310 is below 132 as text, so a database at 132 would not get it. The start
    // values are version 1.0.1 in both forms.
    std::string previousKey = "101";
    std::tuple<int, int, int> previous{1, 0, 1};
    for (const auto& block : file.blocks()) {
        EXPECT_TRUE(block.ownKey) << "marker on line " << block.markerLine + 1;
        EXPECT_LT(previousKey, block.key);
        const std::tuple<int, int, int> version{block.major, block.minor, block.build};
        EXPECT_LT(previous, version) << block.key;
        previousKey = block.key;
        previous = version;
    }
    // A new block at the end of the update file means changing this key too.
    EXPECT_EQ(file.blocks().back().key, "135");
    for (const char* key : {"1025", "1027"}) {
        EXPECT_TRUE(std::any_of(file.blocks().begin(), file.blocks().end(), [key](const auto& block) {
            return block.key == key;
        })) << key;
    }
}

} // namespace
