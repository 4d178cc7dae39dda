/*
 * Checks the exchange catalogue, the service names, the text helpers and the two scramblers
 * against literal expected values. The catalogue loops run from 0 to kExchangeTypeCount - 1, while
 * the bounds 67 and 68 are spelled out, so adding a row means changing those numbers too.
 * Scrambler tests come in two kinds: exact outputs, because stored files depend on them, and round
 * trips that would still pass if both directions changed together. The tests share no changing
 * state and do not depend on their order.
 */
#include "shared/cnst/AtsCnst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ats::cnst {
namespace {

// Holds the 256 byte values in rising order, zero byte included. The counter is an int because an
// unsigned char would wrap from 255 to 0 and the loop would not end.
std::string allBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

std::string hexOf(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        // The cast matters where char is signed: 0xC0 would be negative and index before the start
        // of kDigits. As unsigned it gives 0x0C and 0x00, so "c0".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

TEST(ExchangeCatalogue, RowsMatchTheFormatTable) {
    struct Row {
        int key;
        const char* name;
        const char* separator;
        const char* dateFormat;
        const char* timeFormat;
    };
    const Row rows[] = {
        {0, "Panasonic KX-TD1232 (P271F) / KX-TD816", "/", "mm/dd/yy", "hh:mm AM/PM"},
        {5, "Multicom (all version)", "-", "dd-mm-yyyy", "hh:mm:ss"},
        {10, "Samsung NX (all version)", ":", "mm:dd:yy", "hh:mm:ss"},
        {27, "Daewoo MX308", "-", "yy-mm-dd", "hh:mm:ss"},
        {38, "Регион 120ХТ", "-", "dd-mm-yy", "hh:mm:ss"},
        {40, "Эпотел", "/", "dd/mm/yy", "hh:mm:ss"},
        {46, "Definity (expanded log)", "/", "dd.mm.yy", "hh:mm:ss"},
        {50, "Nortel Mercator 01", ".", "yy.mm.dd", "hh:mm:ss"},
        {55, "Telrad S400", ".", "dd.mm.yy", "hh:mm AM/PM"},
        {60, "Philips IPC-100", "/", "dd/mm/yy", "hh:mm"},
        {67, "Hybrex GDS 600", "/", "mm/dd/yy", "hh:mm:ss"},
    };
    for (const Row& row : rows) {
        // Adds the key to failure messages, since the four checks below look alike for each row.
        SCOPED_TRACE(row.key);
        const ExchangeType& type = exchangeType(row.key);
        EXPECT_STREQ(type.name, row.name);
        EXPECT_STREQ(type.dateSeparator, row.separator);
        EXPECT_STREQ(type.dateFormat, row.dateFormat);
        EXPECT_STREQ(type.timeFormat, row.timeFormat);
    }
}

TEST(ExchangeCatalogue, OnlyTwoNamesDifferFromTheSettingsList) {
    EXPECT_STREQ(exchangeType(22).name, "Samsung SKP-56/120HX");
    EXPECT_STREQ(exchangeType(22).settingsListName, "Samsung SKP-56/120");
    EXPECT_STREQ(exchangeType(49).name, "Siemens Hicom 120 (variant 1)");
    EXPECT_STREQ(exchangeType(49).settingsListName, "Siemens Hicom 120");
    // Keys 22 and 49 carry a longer catalogue name than settings list name. A new pair that
    // differs has to be added to the skip below and to the checks above.
    for (int key = 0; key < kExchangeTypeCount; ++key) {
        if (key == 22 || key == 49)
            continue;
        EXPECT_STREQ(exchangeType(key).name, exchangeType(key).settingsListName) << key;
    }
}

TEST(ExchangeCatalogue, EveryRowIsFilled) {
    for (int key = 0; key < kExchangeTypeCount; ++key) {
        const ExchangeType& type = exchangeType(key);
        // The names are C strings, so they are wrapped in std::string to compare the text; a bare
        // pointer against "" would compare addresses.
        EXPECT_NE(std::string(type.name), "") << key;
        EXPECT_EQ(std::string(type.dateSeparator).size(), 1u) << key;
        EXPECT_NE(std::string(type.dateFormat), "") << key;
        EXPECT_NE(std::string(type.timeFormat), "") << key;
    }
}

TEST(ExchangeCatalogue, KeysOutsideTheCatalogueAreRefused) {
    // 68 is the first key past the end, the case an off-by-one bound would let through.
    for (int key : {-1, 68, 1000}) {
        EXPECT_FALSE(isValidExchangeType(key)) << key;
        EXPECT_THROW(exchangeType(key), std::out_of_range) << key;
    }
    EXPECT_TRUE(isValidExchangeType(0));
    EXPECT_TRUE(isValidExchangeType(67));
}

TEST(ExchangeCatalogue, SettingsListOrderIsAPermutationOfAllKeys) {
    auto keys = settingsListOrder();
    // A position in the settings list is not a key: the first entry is key 39 and the last is key
    // 40. A list choice has to be mapped through this order.
    EXPECT_EQ(keys.front(), 39);
    EXPECT_EQ(keys.back(), 40);
    std::sort(keys.begin(), keys.end());
    // After sorting, position i must hold i. If key 5 stood twice and 6 were missing, position 6
    // would hold 5 and fail.
    for (int i = 0; i < kExchangeTypeCount; ++i)
        EXPECT_EQ(keys[static_cast<std::size_t>(i)], i);
}

TEST(Identity, ServiceNameIsTheDisplayNameStripped) {
    // The display name and the service name are separate constants, so changing one without the
    // other fails here.
    EXPECT_EQ(stripNameCharacters(kDefaultServiceDisplayName), kDefaultServiceName);
    EXPECT_EQ(stripNameCharacters(kClientCopyServiceDisplayName), kClientCopyServiceName);
}

TEST(TextHelpers, StripNameCharacters) {
    // Blanks, hyphens, underscores and parentheses go wherever they stand, not just at the ends;
    // the next check adds tabs.
    EXPECT_EQ(stripNameCharacters(" a-b_c (d) "), "abcd");
    EXPECT_EQ(stripNameCharacters("\tName\t"), "Name");
    EXPECT_EQ(stripNameCharacters("-_()"), "");
}

TEST(TextHelpers, FolderWithFinalSlash) {
    // Outer blanks are trimmed before the slash is considered, and a slash already there is not
    // doubled. An empty or blank folder stays empty, because adding a slash would turn it into the
    // root folder "/".
    const std::pair<const char*, const char*> cases[] = {
        {"  /var/ats  ", "/var/ats/"},
        {" /var/ats/ ", "/var/ats/"},
        {"/var/ats/", "/var/ats/"},
        {"", ""},
        {"   ", ""},
        {"ats", "ats/"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(folderWithFinalSlash(input), expected) << '"' << input << '"';
}

TEST(TextHelpers, Padding) {
    struct Case {
        const char* text;
        const char* fill;
        std::size_t length;
        const char* left;
        const char* right;
    };
    // The fill is added whole until the text reaches the length, so the result may overshoot: "7"
    // with "ab" and length 4 grows to 3 and then 5 characters. Text already long enough is not
    // cut, and an empty fill returns it unchanged instead of looping forever. Lengths count bytes.
    const Case cases[] = {
        {"7", "0", 2, "07", "70"},
        {"123", "0", 2, "123", "123"},
        {"", "0", 3, "000", "000"},
        {"7", "ab", 4, "abab7", "7abab"},
        {"7", "", 5, "7", "7"},
        {"12", "0", 2, "12", "12"},
        {"\xC0", " ", 3, "  \xC0", "\xC0  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(padLeft(c.text, c.fill, c.length), c.left) << c.text << '/' << c.fill << '/' << c.length;
        EXPECT_EQ(padRight(c.text, c.fill, c.length), c.right) << c.text << '/' << c.fill << '/' << c.length;
    }
}

TEST(PairScrambler, ThreeLettersBecomeSixCharacters) {
    // Each character becomes two, the first 7 higher and the second 7 lower: 'a' (0x61) gives 0x68
    // and 0x5A, "hZ".
    const std::string scrambled = pairScramble("abc");
    EXPECT_EQ(scrambled.size(), 6u);
    EXPECT_EQ(pairUnscramble(scrambled), "abc");
}

TEST(PairScrambler, OffsetIsFixed) {
    // Values already stored in ini files depend on this exact form.
    EXPECT_EQ(pairScramble("A"), "H:");
    // Both halves wrap at 8 bits: 0x00 - 7 is 0xF9 and 0xFF + 7 is 0x06. The explicit lengths keep
    // the zero byte, which would otherwise end the literal at once.
    EXPECT_EQ(pairScramble(std::string("\x00\xFF", 2)), std::string("\x07\xF9\x06\xF8", 4));
}

TEST(PairScrambler, RoundTripsEveryByte) {
    // 256 characters scramble to 512; only the first 255 are read back, so go in slices.
    const std::string bytes = allBytes();
    // The slices hold 100, 100 and 56 characters and scramble to at most 200, which stays under
    // the 255 limit.
    for (std::size_t at = 0; at < bytes.size(); at += 100) {
        const std::string slice = bytes.substr(at, 100);
        EXPECT_EQ(pairUnscramble(pairScramble(slice)), slice) << at;
    }
}

TEST(PairScrambler, OddLastCharacterIsIgnored) {
    const std::string scrambled = pairScramble("abc");
    // Five characters are two pairs and a half, so "c" is lost; seven are three pairs and an
    // ignored "Z".
    EXPECT_EQ(pairUnscramble(scrambled.substr(0, 5)), "ab");
    EXPECT_EQ(pairUnscramble(scrambled + "Z"), "abc");
    EXPECT_EQ(pairUnscramble("Z"), "");
    EXPECT_EQ(pairUnscramble(""), "");
}

TEST(PairScrambler, ReadsAtMost255Characters) {
    const std::string plain(200, 'x');
    // 400 scrambled characters; 255 are read: 127 pairs and an odd one.
    EXPECT_EQ(pairUnscramble(pairScramble(plain)), std::string(127, 'x'));
}

// The high byte of the register scrambles a character, and the scrambled byte feeds the next
// register value. In the wrapping case the register runs 0xFFFF, 0xFF01, 0x0000, 0xFF01, so 00 01
// FE FF become ff fe fe 00. Wider arithmetic without the cut to 16 bits would give other bytes.
TEST(StreamScrambler, FollowsTheRegisterRule) {
    // Worked by hand: register 0x0100, multiplier 2, addend 3.
    // 'a'^0x01 = 0x60, register 3 + 2 * (0x0100 + 0x60) = 0x02C3;
    // 'b'^0x02 = 0x60, register 3 + 2 * (0x02C3 + 0x60) = 0x0649; 'c'^0x06 = 0x65.
    EXPECT_EQ(hexOf(streamScramble("abc", StreamKey{0x0100, 2, 3})), "606065");
    // Large constants: the register arithmetic wraps at 16 bits.
    EXPECT_EQ(hexOf(streamScramble(std::string("\x00\x01\xFE\xFF", 4), StreamKey{0xFFFF, 0xFFFF, 0xFFFF})),
              "fffefe00");
}

TEST(StreamScrambler, KeysAreFixed) {
    // Files already scrambled depend on these exact keys. The expected bytes were worked out apart
    // from this code, from the register rule: 'u' (0x75) XOR 0x3A = 0x4F; the register becomes
    // 0x2F1B + 0x9E35 * (0x3A7D + 0x4F) = 0x4357 (mod 65536), so 'p' (0x70) XOR 0x43 = 0x33; and so on.
    // 's' (0x73) XOR 0x6C = 0x1F; 0x1D3B + 0xC6A5 * (0x6C21 + 0x1F) = 0x627B, 'e' (0x65) XOR 0x62 = 0x07.
    EXPECT_EQ(hexOf(streamScramble("upd.def", kUpdateFileKey)), "4f3332e34fb2ae");
    EXPECT_EQ(hexOf(streamScramble("secret", kStoredPasswordKey)), "1f074497da37");
}

TEST(StreamScrambler, RoundTripsEveryByte) {
    std::string bytes = allBytes();
    // The same bytes in the opposite order drive the register through other values, so a wrong
    // feedback byte in unscrambling has a second chance to show.
    std::string reversed(bytes.rbegin(), bytes.rend());
    for (const StreamKey& key : {kUpdateFileKey, kStoredPasswordKey, StreamKey{0, 0, 0}}) {
        EXPECT_EQ(streamUnscramble(streamScramble(bytes, key), key), bytes);
        EXPECT_EQ(streamUnscramble(streamScramble(reversed, key), key), reversed);
    }
    EXPECT_EQ(streamScramble("", kUpdateFileKey), "");
}

TEST(StreamScrambler, ChangeCarriesForward) {
    // A changed byte changes the register, so the bytes after it scramble differently too.
    const std::string a = streamScramble("aaaaaaaa", kUpdateFileKey);
    const std::string b = streamScramble("baaaaaaa", kUpdateFileKey);
    // The first byte is left out because it differs anyway: the inputs differ there. From the
    // second character on the inputs are equal, so a difference can come only from the register.
    EXPECT_NE(a.substr(1), b.substr(1));
    EXPECT_NE(a, streamScramble("aaaaaaaa", kStoredPasswordKey));
}

} // namespace
} // namespace ats::cnst
