#include "shared/cnst/Codepage.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ats::cnst {
namespace {

// "Привет, АТС! ёЁ №5" in code page 1251.
const std::string kCp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xC0\xD2\xD1! \xB8\xA8 \xB9"
                            "5";
const std::string kUtf8 = "Привет, АТС! ёЁ №5";

TEST(Codepage, RussianTextRoundTrips) {
    EXPECT_EQ(cp1251ToUtf8(kCp1251), kUtf8);
    EXPECT_EQ(utf8ToCp1251(kUtf8), kCp1251);
    EXPECT_EQ(fromCp1251(kCp1251), QString::fromUtf8(kUtf8.c_str()));
    EXPECT_EQ(toCp1251(fromCp1251(kCp1251)), kCp1251);
}

TEST(Codepage, EveryCp1251ByteRoundTripsThroughUtf8) {
    std::string bytes;
    for (int i = 1; i < 256; ++i) {
        if (i != 0x98) // the one byte that code page 1251 leaves unassigned
            bytes += static_cast<char>(i);
    }
    EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(bytes)), bytes);
}

TEST(Codepage, StoredPathsAndFileSystemPathsMeetAtTheFileSystem) {
    // "/srv/АТС/импорт" as the settings keep it and as the file system names it.
    const std::string stored = "/srv/\xC0\xD2\xD1/\xE8\xEC\xEF\xEE\xF0\xF2";
    EXPECT_EQ(fileSystemPath(stored).native(), "/srv/АТС/импорт");
    EXPECT_EQ(storedPath(std::filesystem::path("/srv/АТС/импорт")), stored);
    EXPECT_EQ(fileSystemPath("/var/log/ats/").native(), "/var/log/ats/");
    // A name code page 1251 cannot hold.
    EXPECT_EQ(storedPath(std::filesystem::path("/home/中/ats")), "/home/?/ats");
}

TEST(Codepage, OtherRussianCodePages) {
    // "Привет" in code page 866 and in KOI8-R.
    EXPECT_EQ(cp866ToCp1251("\x8F\xE0\xA8\xA2\xA5\xE2"), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(cp1251ToKoi8r("\xCF\xF0\xE8\xE2\xE5\xF2"), "\xF0\xD2\xC9\xD7\xC5\xD4");
}

TEST(Codepage, UnconvertibleCharactersBecomeQuestionMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {"a中b", "a?b"}, // not in code page 1251
        {"a\xFF"
         "b",
         "a?b"}, // not UTF-8 at all
        {"a\xE4\xB8"
         "b",
         "a?b"},           // a cut-off sequence in the middle
        {"ab\xD0", "ab?"}, // a cut-off sequence at the end
        {"€5", "\x88"
               "5"}, // the euro sign is in code page 1251
    };
    for (const auto& [utf8, expected] : cases)
        EXPECT_EQ(utf8ToCp1251(utf8), expected) << utf8;
    // A box-drawing character of code page 866 has no place in code page 1251.
    EXPECT_EQ(cp866ToCp1251("\xB0x"), "?x");
}

TEST(Codepage, ConversionsInTurnKeepTheirOwnCodePages) {
    // Each thread keeps its conversions open; a cut-off sequence must leave nothing for the next call.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(utf8ToCp1251("ab\xD0"), "ab?");
        EXPECT_EQ(utf8ToCp1251(kUtf8), kCp1251);
        EXPECT_EQ(cp866ToCp1251("\x8F\xE0\xA8\xA2\xA5\xE2"), "\xCF\xF0\xE8\xE2\xE5\xF2");
        EXPECT_EQ(cp1251ToUtf8(kCp1251), kUtf8);
        EXPECT_EQ(toCp1251(QStringLiteral("Code 375; plan")), "Code 375; plan");
        EXPECT_EQ(fromCp1251("Code 375; plan"), QStringLiteral("Code 375; plan"));
        EXPECT_EQ(convertCodepage("plain\tASCII", "CP1251", "KOI8-R"), "plain\tASCII");
    }
}

TEST(Codepage, UnknownCodePageIsReported) {
    EXPECT_THROW(convertCodepage("x", "NO-SUCH-CODEPAGE", "UTF-8"), std::runtime_error);
    EXPECT_THROW(convertCodepage("x", "UTF-8", "NO-SUCH-CODEPAGE"), std::runtime_error);
}

} // namespace
} // namespace ats::cnst
