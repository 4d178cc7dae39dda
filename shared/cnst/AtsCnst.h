#pragma once

// Constants and small helpers compiled into both programs: the exchange type catalogue, version texts
// and identity, single-byte text helpers and the two scramblers of stored secrets.
//
// All text here is std::string of single-byte code page 1251 bytes, except the exchange type names of the
// catalogue, which are UTF-8 (they are only ever shown: QString::fromUtf8).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ats::cnst {

// One exchange type (ATS_TYPE) of the catalogue.
struct ExchangeType {
    // Both names are UTF-8 (two types carry Cyrillic names).
    const char* name; // catalogue name (the two spelling differences applied: key 22, key 49)
    const char*
        settingsListName;      // name as the collector's settings list and the parser's format table show it
    const char* dateSeparator; // fallback date separator
    const char* dateFormat;    // e.g. "dd.mm.yy"
    const char* timeFormat;    // e.g. "hh:mm"
};

inline constexpr int kExchangeTypeCount = 68;

// Throws std::out_of_range for keys outside 0..67.
const ExchangeType& exchangeType(int atsType);
bool isValidExchangeType(int atsType);
// Keys in the order of the collector's settings list.
const std::array<int, kExchangeTypeCount>& settingsListOrder();

// Version texts and identity.
inline constexpr const char* kClientVersion = "1.5";
inline constexpr const char* kCollectorVersion = "1.5-telnet";
inline constexpr const char* kRequiredSchemaVersion = "1.3.5";
inline constexpr const char* kCollectorMutexName = "ATSHARVESTER_TELNET";
// The longest user name the database keeps (USERS.NAME); a longer one names no user.
inline constexpr std::size_t kUserNameWidth = 10;
inline constexpr const char* kDefaultServiceName = "ATSRingtallyLoggerTelnet";
inline constexpr const char* kDefaultServiceDisplayName = "ATS Ringtally - Logger (Telnet)";
// The values the client's copy of these constants carries.
inline constexpr const char* kClientCopyCollectorMutexName = "ATSHARVESTER";
inline constexpr const char* kClientCopyServiceName = "ATSRingtallyLogger";
inline constexpr const char* kClientCopyServiceDisplayName = "ATS Ringtally - Logger";

// Helpers over single-byte text.
// The text without blanks and control characters at both ends (trimmedView of Text.h).
std::string_view trim(std::string_view text);
std::string folderWithFinalSlash(std::string_view folder); // on this platform the separator is "/"
std::string stripNameCharacters(std::string_view text);
std::string padLeft(std::string_view text, std::string_view fill, std::size_t length);
std::string padRight(std::string_view text, std::string_view fill, std::size_t length);

// Pair scrambler for "crypto!" ini values.
inline constexpr std::string_view kCryptoPrefix = "crypto!";
std::string pairScramble(std::string_view plain);
std::string
pairUnscramble(std::string_view scrambled); // odd last char ignored; at most 255 chars of input used

// Stream scrambler.
struct StreamKey {
    std::uint16_t seed, multiplier, addend;
};
extern const StreamKey kUpdateFileKey;     // the schema update file upd.def
extern const StreamKey kStoredPasswordKey; // the client's stored auto-login password
std::string streamScramble(std::string_view plain, StreamKey key);
std::string streamUnscramble(std::string_view cipher, StreamKey key);

} // namespace ats::cnst
