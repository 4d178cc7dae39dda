/*
 * Holds the fixed catalogue of exchange types with the order in which a settings list shows them,
 * and the text helpers around it: trimming, padding and two reversible scramblers. A type number
 * passes the range check in exchangeType before it indexes the catalogue, while the order array
 * turns a list row into such a number. The pair scrambler writes two characters for each byte and
 * can be undone from the first of them alone. The stream scrambler keeps the length and runs both
 * directions through one routine, so they cannot drift apart. Nothing is remembered between calls;
 * the tables and keys are constants.
 */
#include "shared/cnst/AtsCnst.h"

#include "shared/cnst/Text.h"

#include <stdexcept>

namespace ats::cnst {

namespace {

// The catalogue, indexed by ATS_TYPE: catalogue name, name in the settings list, fallback date
// separator, fallback date format, fallback time format. The names differ only for 22 and 49.
constexpr std::array<ExchangeType, kExchangeTypeCount> kExchangeTypes{{
    {"Panasonic KX-TD1232 (P271F) / KX-TD816", "Panasonic KX-TD1232 (P271F) / KX-TD816", "/", "mm/dd/yy",
     "hh:mm AM/PM"},                                                                                      // 0
    {"Panasonic 816", "Panasonic 816", "/", "mm/dd/yy", "hh:mm AM/PM"},                                   // 1
    {"Panasonic KX-TA616 / KX-TEM824", "Panasonic KX-TA616 / KX-TEM824", "/", "mm/dd/yy", "hh:mm AM/PM"}, // 2
    {"Panasonic KX-TA616RU / KX-TA308RU", "Panasonic KX-TA616RU / KX-TA308RU", "/", "mm/dd/yy",
     "hh:mm AM/PM"}, // 3
    {"LG GHX-1232 / GHX-1832 / Goldstar GHX-820", "LG GHX-1232 / GHX-1832 / Goldstar GHX-820", "/",
     "mm/dd/yy", "hh:mm"},                                                               // 4
    {"Multicom (all version)", "Multicom (all version)", "-", "dd-mm-yyyy", "hh:mm:ss"}, // 5
    {"Panasonic KX-TD1232 (P231C) / KX-TDA / KX-TDE (variant A)",
     "Panasonic KX-TD1232 (P231C) / KX-TDA / KX-TDE (variant A)", "/", "mm/dd/yy", "hh:mm AM/PM"}, // 6
    {"Siemens Hicom 118", "Siemens Hicom 118", ".", "dd.mm.yy", "hh:mm:ss"},                       // 7
    {"LG LDK-100 / LDK-300 / Aria-Socho", "LG LDK-100 / LDK-300 / Aria-Socho", "/", "dd/mm/yy",
     "hh:mm:ss"},                                                                          // 8
    {"LG GDK-100 / GDK-162", "LG GDK-100 / GDK-162", "/", "mm/dd/yy", "hh:mm:ss"},         // 9
    {"Samsung NX (all version)", "Samsung NX (all version)", ":", "mm:dd:yy", "hh:mm:ss"}, // 10
    {"Samsung DCS Compact II / DCS (v1.3)", "Samsung DCS Compact II / DCS (v1.3)", "/", "mm/dd/yy",
     "hh:mm:ss"},                                                                      // 11
    {"TELRAD DIGITAL KEY BX", "TELRAD DIGITAL KEY BX", ".", "dd.mm.yyyy", "hh:mm:ss"}, // 12
    {"Meridian-1 (variant 1)", "Meridian-1 (variant 1)", "/", "mm/dd/yy", "hh:mm:ss"}, // 13
    {"Panasonic KX-TD500 Report Type D", "Panasonic KX-TD500 Report Type D", "/", "dd/mm/yy",
     "hh:mm:ss"}, // 14
    {"Siemens Hicom 150 OfficeCom (Wide)", "Siemens Hicom 150 OfficeCom (Wide)", ".", "dd.mm.yy",
     "hh:mm:ss"},                                                          // 15
    {"Samsung SKP-36HX", "Samsung SKP-36HX", "/", "mm/dd/yy", "hh:mm:ss"}, // 16
    {"Panasonic KX-TD500 Report Type A", "Panasonic KX-TD500 Report Type A", "/", "dd/mm/yy",
     "hh:mm:ss"}, // 17
    {"Panasonic KX-TD500 Report Type B", "Panasonic KX-TD500 Report Type B", "/", "dd/mm/yy",
     "hh:mm:ss"}, // 18
    {"Panasonic KX-TD500 Report Type C", "Panasonic KX-TD500 Report Type C", "/", "dd/mm/yy",
     "hh:mm:ss"},                                                                               // 19
    {"Definity", "Definity", "/", "mm/dd/yy", "hh:mm:ss"},                                      // 20
    {"LG GHX-36 / GHX-46 / GHX-616", "LG GHX-36 / GHX-46 / GHX-616", "/", "dd/mm/yy", "hh:mm"}, // 21
    {"Samsung SKP-56/120HX", "Samsung SKP-56/120", ":", "mm:dd:yy", "hh:mm:ss"},                // 22
    {"Panasonic KX-T336100b", "Panasonic KX-T336100b", "/", "mm/dd/yy", "hh:mm AM/PM"},         // 23
    {"Samsung DCS / iDCS-500", "Samsung DCS / iDCS-500", "/", "mm/dd/yy", "hh:mm:ss"},          // 24
    {"Meridian-1 (variant 2)", "Meridian-1 (variant 2)", "/", "dd/mm/yy", "hh:mm:ss"},          // 25
    {"Panasonic DBS-90", "Panasonic DBS-90", "/", "dd/mm/yy", "hh:mm:ss"},                      // 26
    {"Daewoo MX308", "Daewoo MX308", "-", "yy-mm-dd", "hh:mm:ss"},                              // 27
    {"Ericsson MD", "Ericsson MD", "/", "mm/dd/yy", "hh:mm:ss"},                                // 28
    {"Siemens HiPath 3000 / 3750", "Siemens HiPath 3000 / 3750", ".", "dd.mm.yy", "hh:mm:ss"},  // 29
    {"Nec Neax 7400 / Nec Neax 2000 IPS (BUILT-IN SMDR)", "Nec Neax 7400 / Nec Neax 2000 IPS (BUILT-IN SMDR)",
     "/", "mm/dd/yy", "hh:mm:ss"},                                                                       // 30
    {"Meridian (variant 3)", "Meridian (variant 3)", "/", "mm/dd/yy", "hh:mm:ss"},                       // 31
    {"Siemens Hicom 300", "Siemens Hicom 300", "/", "yy/mm/dd", "hh:mm:ss"},                             // 32
    {"LG LDK-300 PSU", "LG LDK-300 PSU", "/", "dd/mm/yy", "hh:mm:ss"},                                   // 33
    {"LG LDK-100 (variant 2)", "LG LDK-100 (variant 2)", "/", "mm/dd/yy", "hh:mm:ss"},                   // 34
    {"LG Starex VSPi", "LG Starex VSPi", "/", "mm/dd/yy", "hh:mm"},                                      // 35
    {"Coral", "Coral", "/", "mm/dd/yy", "hh:mm"},                                                        // 36
    {"Ericsson BusinessPhone 250", "Ericsson BusinessPhone 250", "/", "mm/dd/yy", "hh:mm:ss"},           // 37
    {"Регион 120ХТ", "Регион 120ХТ", "-", "dd-mm-yy", "hh:mm:ss"},                                       // 38
    {"Alcatel 4220", "Alcatel 4220", "/", "dd/mm/yy", "hh:mm:ss"},                                       // 39
    {"Эпотел", "Эпотел", "/", "dd/mm/yy", "hh:mm:ss"},                                                   // 40
    {"Macrotel MTD-3000i", "Macrotel MTD-3000i", "/", "mm/dd/yy", "hh:mm AM/PM"},                        // 41
    {"Nortel Mercator M6501R", "Nortel Mercator M6501R", "-", "dd-mm-yyyy", "hh:mm:ss"},                 // 42
    {"Ericsson MD110", "Ericsson MD110", "/", "mm/dd/yy", "hh:mm:ss"},                                   // 43
    {"LG GSX 36112", "LG GSX 36112", "/", "mm/dd/yy", "hh:mm:ss"},                                       // 44
    {"Siemens Hicom 125 (telenet log)", "Siemens Hicom 125 (telenet log)", "/", "dd/mm/yy", "hh:mm:ss"}, // 45
    {"Definity (expanded log)", "Definity (expanded log)", "/", "dd.mm.yy", "hh:mm:ss"},                 // 46
    {"Definity (int-direct log)", "Definity (int-direct log)", "/", "dd/mm/yy", "hh:mm:ss"},             // 47
    {"Minikom DX500", "Minikom DX500", "/", "dd/mm/yy", "hh:mm:ss"},                                     // 48
    {"Siemens Hicom 120 (variant 1)", "Siemens Hicom 120", "/", "dd/mm/yy", "hh:mm:ss"},                 // 49
    {"Nortel Mercator 01", "Nortel Mercator 01", ".", "yy.mm.dd", "hh:mm:ss"},                           // 50
    {"AT&T Lucent Partner II", "AT&T Lucent Partner II", "/", "mm/dd/yy", "hh:mm:ss"},                   // 51
    {"Netash", "Netash", "/", "dd/mm/yy", "hh:mm:ss"},                                                   // 52
    {"Siemens Hicom 120 (variant 2)", "Siemens Hicom 120 (variant 2)", "/", "dd/mm/yy", "hh:mm:ss"},     // 53
    {"Panasonic KX-TDA / KX-TDE (variant C)", "Panasonic KX-TDA / KX-TDE (variant C)", "/", "yy/mm/dd",
     "hh:mm AM/PM"},                                                                    // 54
    {"Telrad S400", "Telrad S400", ".", "dd.mm.yy", "hh:mm AM/PM"},                     // 55
    {"Coral (light log)", "Coral (light log)", "/", "mm/dd/yy", "hh:mm"},               // 56
    {"Samsung OfficeServ-100", "Samsung OfficeServ-100", "/", "mm/dd/yy", "hh:mm:ss"},  // 57
    {"Samsung OfficeServ-500", "Samsung OfficeServ-500", "/", "mm/dd/yy", "hh:mm:ss"},  // 58
    {"Coral Flexicom 3000/6000", "Coral Flexicom 3000/6000", "/", "mm/dd/yy", "hh:mm"}, // 59
    {"Philips IPC-100", "Philips IPC-100", "/", "dd/mm/yy", "hh:mm"},                   // 60
    {"Panasonic DBS-90 (variant 2, CPU-B)", "Panasonic DBS-90 (variant 2, CPU-B)", "/", "mm/dd/yy",
     "hh:mm:ss"}, // 61
    {"Ericsson BusinessPhone 250 (CIL4/hotel log)", "Ericsson BusinessPhone 250 (CIL4/hotel log)", "/",
     "yy/mm/dd", "hh:mm:ss"},                                                                      // 62
    {"Definity (customized Temp 2)", "Definity (customized Temp 2)", "/", "dd/mm/yy", "hh:mm:ss"}, // 63
    {"Panasonic KX-TDA / KX-TDE (variant B)", "Panasonic KX-TDA / KX-TDE (variant B)", "/", "yy/mm/dd",
     "hh:mm AM/PM"},                                                             // 64
    {"Siemens Hicom 130", "Siemens Hicom 130", "/", "dd/mm/yy", "hh:mm:ss"},     // 65
    {"Siemens HiPath 1150", "Siemens HiPath 1150", ".", "dd.mm.yy", "hh:mm:ss"}, // 66
    {"Hybrex GDS 600", "Hybrex GDS 600", "/", "mm/dd/yy", "hh:mm:ss"},           // 67
}};

// Position is the row in the list, value is the exchange type: row 0 shows type 39 and row 22
// shows type 0. The 68 entries name each type from 0 to 67 exactly once. When a type is added to
// the catalogue it needs an entry here as well, because a std::array with too few initialisers
// compiles and fills the rest with 0, which would list type 0 again and leave the new type out.
constexpr std::array<int, kExchangeTypeCount> kSettingsListOrder{
    39, 51, 36, 56, 59, 28, 43, 37, 62, 27, 20, 46, 47, 63, 67, 1,  26, 61, 23, 2,  3,  6,  0,
    64, 54, 17, 18, 19, 14, 60, 9,  21, 4,  44, 8,  33, 34, 35, 41, 13, 25, 31, 48, 5,  30, 52,
    42, 50, 7,  49, 53, 45, 65, 15, 32, 66, 29, 24, 11, 10, 57, 58, 16, 22, 12, 55, 38, 40};

// Offset of the pair scrambler. Every value already written to an ini file depends on it: never change.
// 7 keeps both halves of every pair away from line breaks for any byte of cp1251 text, and a blank only
// ever lands on the second half of a pair, which the unscrambler does not need (an ini reader that
// trims the value loses nothing).
constexpr unsigned kPairOffset = 7;

// The pair unscrambler reads at most this many characters after the prefix.
constexpr std::size_t kPairScrambledMaxLength = 255;

} // namespace

// The result is a view and owns no characters, so the text it refers to must stay alive while it
// is used; take a copy to keep it longer.
std::string_view trim(std::string_view text) {
    return trimmedView(text);
}

// Stream scrambler keys. Every file already scrambled with them depends on them: never change.
const StreamKey kUpdateFileKey{0x3A7D, 0x9E35, 0x2F1B};
const StreamKey kStoredPasswordKey{0x6C21, 0xC6A5, 0x1D3B};

// Throws std::out_of_range for an unknown number instead of falling back to some default type, so
// callers holding an unchecked value should ask isValidExchangeType first or be ready to catch.
const ExchangeType& exchangeType(int atsType) {
    // Must come before the cast below: -1 converted to std::size_t becomes a huge index, and
    // operator[] does no range check of its own.
    if (!isValidExchangeType(atsType))
        throw std::out_of_range("exchange type " + std::to_string(atsType) + " is not one of 0.." +
                                std::to_string(kExchangeTypeCount - 1));
    // The row lives in a constexpr table with static storage, so the reference stays valid for the
    // whole run and may be kept.
    return kExchangeTypes[static_cast<std::size_t>(atsType)];
}

// Both ends matter because the argument is signed: 0 and kExchangeTypeCount - 1 are accepted, -1
// and kExchangeTypeCount are refused.
bool isValidExchangeType(int atsType) {
    return atsType >= 0 && atsType < kExchangeTypeCount;
}

// Maps a list row to an exchange type, not the other way round; to find the row of a given type,
// search the array for its value.
const std::array<int, kExchangeTypeCount>& settingsListOrder() {
    return kSettingsListOrder;
}

// Makes a folder ready for a file name to be appended: "C:/logs" becomes "C:/logs/", and
// "C:/logs/" stays as it is. Only '/' is recognised as the final slash.
std::string folderWithFinalSlash(std::string_view folder) {
    // Trimming comes first so that the test below looks at the last character that is really kept.
    std::string result = trimmed(folder);
    // An empty folder stays empty: a slash added to it would turn "not set" into the root folder,
    // and back() must not be called on an empty string.
    if (!result.empty() && result.back() != '/')
        result += '/';
    return result;
}

// Drops blanks, hyphens, underscores and round brackets wherever they stand, not just at the ends:
// "Hall-2 (east)" becomes "Hall2east". Letter case and the other punctuation are kept, and text
// made up of the dropped characters alone gives an empty string.
std::string stripNameCharacters(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '-' && c != '_' && c != '(' && c != ')')
            result += c;
    }
    return trimmed(result);
}

// Puts whole copies of fill in front until the text has at least the given length in bytes. Text
// that is already long enough comes back unchanged and is never cut.
std::string padLeft(std::string_view text, std::string_view fill, std::size_t length) {
    std::string result(text);
    // Without this exit an empty fill would never make the text longer and the loop below would
    // not end.
    if (fill.empty())
        return result;
    // A fill of several characters is not shortened to fit, so the result can exceed the length:
    // "7" with fill "00" and length 4 grows to "007" and then to "00007", five characters. A
    // one-character fill hits the length exactly.
    while (result.size() < length)
        result.insert(0, fill);
    return result;
}

// The counterpart of padLeft with the same rules: no cutting, an empty fill returns the text as it
// is, and a longer fill may overshoot, as "ab" with fill "xyz" and length 4 gives "abxyz".
std::string padRight(std::string_view text, std::string_view fill, std::size_t length) {
    std::string result(text);
    if (fill.empty())
        return result;
    while (result.size() < length)
        result += fill;
    return result;
}

// Each byte becomes two, the code plus the offset and the code minus it: 'A' (65) gives 72 and 58,
// that is "H:". The output is twice as long as the input and carries no prefix; pairUnscramble
// likewise expects the text without one.
std::string pairScramble(std::string_view plain) {
    std::string result;
    result.reserve(plain.size() * 2);
    for (char c : plain) {
        const auto code = static_cast<unsigned char>(c);
        // The cast back to unsigned char wraps modulo 256, so a high code such as 250 becomes 1
        // here and the subtraction in pairUnscramble wraps it back to 250.
        result += static_cast<char>(static_cast<unsigned char>(code + kPairOffset));
        result += static_cast<char>(static_cast<unsigned char>(code - kPairOffset));
    }
    return result;
}

// Reads only the first character of each pair and takes the offset off again, so "H:" gives 'A'
// whatever the second character is.
std::string pairUnscramble(std::string_view scrambled) {
    // The cap of 255 characters holds 127 full pairs, so at most 127 bytes come back however long
    // the input is. substr accepts a count beyond the end, so shorter input passes whole.
    scrambled = scrambled.substr(0, kPairScrambledMaxLength);
    std::string result;
    result.reserve(scrambled.size() / 2);
    // The test on i + 1 accepts complete pairs only; a single character at the end is ignored.
    // Written as a sum it also copes with empty input, where size() - 1 would wrap to a huge
    // number.
    for (std::size_t i = 0; i + 1 < scrambled.size(); i += 2) {
        const auto code = static_cast<unsigned char>(scrambled[i]);
        result += static_cast<char>(static_cast<unsigned char>(code - kPairOffset));
    }
    return result;
}

namespace {

// Output byte = input byte XOR the register's high byte; the register then moves on by the cipher byte
// (the output when scrambling, the input when unscrambling), so both directions see the same registers.
std::string streamRun(std::string_view input, StreamKey key, bool scrambling) {
    std::string result;
    result.reserve(input.size());
    // Every call starts again from the seed, so a text must be unscrambled from its first byte and
    // in one piece; a part taken from the middle would meet the wrong registers.
    std::uint16_t reg = key.seed;
    for (char c : input) {
        const auto in = static_cast<unsigned char>(c);
        const auto out = static_cast<unsigned char>(in ^ (reg >> 8));
        // The register has to be fed the same byte in both directions. With seed 0x0102, addend 1
        // and multiplier 3, 'A' (0x41) XOR 0x01 gives 0x40, and the register becomes 1 + 3 *
        // 0x0142 = 0x03C7. Unscrambling reads 0x40, gets 0x41 back and also feeds 0x40, so it
        // reaches 0x03C7 too.
        const unsigned cipher = scrambling ? out : in;
        // The sum wraps at 16 bits: 0xFFF0 plus 0x20 leaves 0x0010. The arithmetic is done in
        // unsigned 32 bits because 16-bit operands would be promoted to int, where an overflowing
        // product is undefined; the cast below then keeps the low 16 bits. Changing either width
        // or the order of these steps would make existing scrambled data unreadable.
        const std::uint32_t sum = (std::uint32_t{reg} + cipher) & 0xFFFFu;
        reg = static_cast<std::uint16_t>(std::uint32_t{key.addend} + std::uint32_t{key.multiplier} * sum);
        result += static_cast<char>(out);
    }
    return result;
}

} // namespace

// The output is as long as the input but may contain any byte value, including NUL and line
// breaks, so handle it as binary data with its size and not as a C string.
std::string streamScramble(std::string_view plain, StreamKey key) {
    return streamRun(plain, key, true);
}

// Needs the very key used for scrambling. A different key raises no error and simply yields other
// bytes, so a caller cannot tell from this function whether the key matched.
std::string streamUnscramble(std::string_view cipher, StreamKey key) {
    return streamRun(cipher, key, false);
}

} // namespace ats::cnst
