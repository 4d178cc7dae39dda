#include "shared/cnst/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace ats::cnst {
namespace {

TEST(Text, TrimsEveryControlCharacterAndBlankAtTheEnds) {
    const std::string text("\t\r\n a b \0\x1F", 9);
    EXPECT_EQ(trimmed(text), "a b");
    EXPECT_EQ(trimmedLeft(text), std::string("a b \0\x1F", 5));
    EXPECT_EQ(trimmedRight(text), "\t\r\n a b");
    EXPECT_EQ(trimmed(" \t "), "");
    EXPECT_EQ(trimmed(""), "");
    // Bytes above 127 are letters of code page 1251, never blanks ("\xA0" is the no-break space).
    EXPECT_EQ(trimmed(" \xC0\xA0"), "\xC0\xA0");
    EXPECT_TRUE(isBlank(" \t\r\n"));
    EXPECT_TRUE(isBlank(""));
    EXPECT_FALSE(isBlank(" . "));
}

TEST(Text, AsciiCaseLeavesCyrillicAlone) {
    // "аБв" in code page 1251: E0 C1 E2.
    EXPECT_EQ(upperAscii("abc-XYZ \xE0\xC1\xE2"), "ABC-XYZ \xE0\xC1\xE2");
    EXPECT_EQ(lowerAscii("ABC-xyz \xE0\xC1\xE2"), "abc-xyz \xE0\xC1\xE2");
    EXPECT_TRUE(equalsIgnoringAsciiCase("Custom", "cUSTOM"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("Custom", "Customs"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xE0", "\xC0"));
}

TEST(Text, Upper1251CoversLatinAndCyrillicLetters) {
    // а..я (E0..FF) -> А..Я (C0..DF); ё B8 -> Ё A8; і B3 -> І B2; ї BF -> Ї AF; џ 9F -> Џ 8F.
    EXPECT_EQ(upper1251("ab\xE0\xFF\xB8\xB3\xBF\x9F"), "AB\xC0\xDF\xA8\xB2\xAF\x8F");
    EXPECT_EQ(upper1251("1-2 \xC0"), "1-2 \xC0");
    EXPECT_TRUE(containsIgnoringCase("Outgoing \xE2\xFB\xE7\xEE\xE2", "\xC2\xDB\xC7"));
    EXPECT_TRUE(containsIgnoringCase("ab", ""));
    EXPECT_FALSE(containsIgnoringCase("tran", "TRANS"));
    EXPECT_TRUE(containsIgnoringCase("xTrAnS", "trans"));
    EXPECT_TRUE(equalsIgnoringCase("\xB8\xE0m", "\xA8\xC0M"));
    EXPECT_FALSE(equalsIgnoringCase("\xE0", "\xE0\xE0"));
    EXPECT_TRUE(contains("PRESS ENTER", "ENTER"));
    EXPECT_FALSE(contains("PRESS ENTER", "enter"));
}

} // namespace
} // namespace ats::cnst
