#include "collector/formats/LineText.h"

#include <gtest/gtest.h>

#include <string>

namespace ats::formats {
namespace {

struct CleanCase {
    const char* number;
    int atsType;
    const char* expected;
    const char* line = "";
};

void PrintTo(const CleanCase& c, std::ostream* os) {
    *os << "'" << c.number << "' of type " << c.atsType;
}

class CleanDialNumberTable : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanDialNumberTable, Cleans) {
    const CleanCase& c = GetParam();
    EXPECT_EQ(CleanDialNumber(c.number, c.atsType, c.line), c.expected);
}

// A line of type 17 whose columns 34-36 hold the incoming marker.
const char* const kTd500IncomingLine = "                                 <i>";

INSTANTIATE_TEST_SUITE_P(
    Numbers, CleanDialNumberTable,
    ::testing::Values(
        // The same for every type; the hyphen stays.
        CleanCase{"8(10495)123-45.67", 0, "810495123-4567"},
        CleanCase{"8(10495)123-45.67", 6, "810495123-4567"},
        CleanCase{"8(10495)123-45.67", 67, "810495123-4567"},
        // P always goes; F goes unless the text speaks of a transfer.
        CleanCase{"9P5550123", 0, "95550123"}, CleanCase{"F5550123", 0, "5550123"},
        CleanCase{"TRANSF 5550123", 0, "TRANSF 5550123"}, CleanCase{"transF 5550123", 0, "transF 5550123"},
        CleanCase{"Pf", 0, "f"},
        // The transfer is looked for once the P is gone; the cleaning after it keeps such an F too.
        CleanCase{"TRAPNS.F(1)", 0, "TRANSF1"}, CleanCase{"TRA.NSF", 0, "TRANS"},
        // / ( ) x always; X except for the two KX-TDA types that print it in numbers.
        CleanCase{"55/50x12X3", 0, "5550123"}, CleanCase{"555X0123", 6, "555X0123"},
        CleanCase{"555X0123", 54, "555X0123"}, CleanCase{"555x0123", 54, "5550123"},
        CleanCase{"*#55.50&123", 1, "#5550123"},
        // Type 3: the incoming marker goes when something remains.
        CleanCase{"<    incoming    >5550123", 3, "5550123"},
        CleanCase{"<    INCOMING    > 5550123", 3, "5550123"},
        CleanCase{"<    incoming    >", 3, "<    incoming    >"},
        CleanCase{"<    incoming    >5550123", 2, "<    incoming    >5550123"},
        // Type 17: the first three characters go when columns 34-36 hold <I>.
        CleanCase{"<I>5550123", 17, "5550123", kTd500IncomingLine},
        CleanCase{"<I>", 17, "<I>", kTd500IncomingLine}, CleanCase{"<I>5550123", 17, "<I>5550123", ""},
        // Type 36: DIAL- when something remains, then the first double hyphen.
        CleanCase{"DIAL-5550123", 36, "5550123"}, CleanCase{"dial-55--50123", 36, "5550123"},
        CleanCase{"DIAL-", 36, "DIAL-"}, CleanCase{"55--50--123", 36, "5550--123"},
        // Type 67: the two caller-id markers, in any case.
        CleanCase{"CLI NoAns 5550123", 67, "5550123"}, CleanCase{"cli noans 5550123", 67, "5550123"},
        CleanCase{"Cli NOANS", 67, ""}, CleanCase{"CLI Num: 5550123", 67, "5550123"},
        CleanCase{"CLI NoAns CLI Num:5550123", 67, "5550123"},
        CleanCase{"CLI NoAns 5550123", 0, "CLI NoAns 5550123"}, CleanCase{"", 0, ""}));

TEST(Columns, CutByOneBasedPositionsAndTrim) {
    const std::string line = "03/15/10 10:25AM  201";
    EXPECT_EQ(rawColumn(line, 1, 8), "03/15/10");
    EXPECT_EQ(column(line, 17, 22), "201");
    EXPECT_EQ(rawColumn(line, 19, 30), "201");
    EXPECT_EQ(column(line, 22, 30), "");
    EXPECT_EQ(column(line, 100, 120), "");
    EXPECT_EQ(column(std::string("\t a b \0", 7), 1, 7), "a b");
}

TEST(Columns, OverwriteLeavesPositionsPastTheEndAlone) {
    std::string line = "00:01'2";
    overwriteAt(line, 6, ":");
    overwriteAt(line, 9, ":");
    overwriteAt(line, 0, ":");
    EXPECT_EQ(line, "00:01:2");
}

TEST(Upper1251, UpperCasesLatinAndCyrillic) {
    // "входящий ёж" to "ВХОДЯЩИЙ ЁЖ"
    EXPECT_EQ(upper1251("\xE2\xF5\xEE\xE4\xFF\xF9\xE8\xE9 \xB8\xE6 abc"),
              "\xC2\xD5\xCE\xC4\xDF\xD9\xC8\xC9 \xA8\xC6 ABC");
    EXPECT_EQ(upper1251("123 <I>"), "123 <I>");
}

TEST(RepairDuration, ApostropheBecomesColonAndBlankReadsZero) {
    std::string line = "x      00:01'23";
    EXPECT_EQ(repairDuration(line, 8, 15, 13), "00:01:23");
    EXPECT_EQ(line, "x      00:01:23");
    std::string blank = "x              ";
    EXPECT_EQ(repairDuration(blank, 8, 15, 13), "00:00:00");
    std::string shortLine = "x      00:0";
    EXPECT_EQ(repairDuration(shortLine, 8, 15, 13), "00:0");
}

} // namespace
} // namespace ats::formats
