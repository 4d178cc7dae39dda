/*
 * Places a program's ini file beside its executable, fills in absent start-up keys and moves
 * credentials in and out of their "crypto!" form. The two read functions share one pattern: a
 * stored value with the prefix is decoded, and one still in plain text normally goes through the
 * matching write function and an owner-only save before it is returned. The write functions change
 * only the IniFile in memory, so a caller using them directly must save. Pair-scrambled text is
 * stored as it comes, while stream-scrambled bytes travel through toHex and fromHex.
 */
#include "shared/cnst/AtsIni.h"

#include <array>
#include <filesystem>
#include <stdexcept>

namespace ats::cnst {

namespace {

struct SeedKey {
    const char* section;
    const char* key;
    const char* value;
};

// Keys both programs make sure of at start-up. The Log, Export and Mail keys serve the accounting
// client; the collector carries them in its file too.
constexpr std::array<SeedKey, 11> kSeedKeys{{
    {"Connect", "DataBase", ""},
    {"Log", "FileLogBackup", ""},
    {"Log", "MakeLogBackup", "0"},
    {"Export", "Export_FileName", ""},
    {"Export", "Export_FileNameAsDate", "0"},
    {"Export", "Export_Template", ""},
    {"Mail", "Mail_Host", ""},
    {"Mail", "Mail_Port", "25"},
    {"Mail", "Mail_FromAddress", ""},
    {"Mail", "Mail_Subject", ""},
    {"Mail", "Mail_Text", ""},
}};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Gives two digits per byte, high half first, so the byte 0xE9 becomes "E9". The cast to unsigned
// char has to come before the shift: a negative char would give a negative index into kDigits.
std::string toHex(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        result += kDigits[b >> 4];
        result += kDigits[b & 0x0F];
    }
    return result;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses toHex and also takes lower-case digits: "4f" gives 4 * 16 + 15 = 79. On false, bytes
// may hold a partly decoded value and must not be used. Empty input succeeds, which lets a bare
// "crypto!" pass as a valid stored value.
bool fromHex(std::string_view hex, std::string& bytes) {
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

} // namespace

std::string programIniPath(std::string_view programPath) {
    const std::filesystem::path program{std::string(programPath)};
    std::string name = program.filename().string();
    // The size test leaves a file named just ".exe" whole, so cutting the extension cannot empty
    // the name.
    if (name.size() > 4) {
        std::string extension = name.substr(name.size() - 4);
        for (char& c : extension)
            c = lowerAscii(c);
        if (extension == ".exe")
            name.resize(name.size() - 4);
    }
    if (name.empty())
        throw std::invalid_argument("no program file name in " + std::string(programPath));
    for (char& c : name)
        c = lowerAscii(c);
    // Only the file name was lowered; the folder keeps its case, since it must still match on a
    // case-sensitive file system. For example, /opt/ats/Logger.EXE gives /opt/ats/logger.ini.
    return (program.parent_path() / (name + ".ini")).string();
}

bool seedIniKeys(IniFile& ini) {
    bool added = false;
    for (const SeedKey& seed : kSeedKeys) {
        if (!ini.hasKey(seed.section, seed.key)) {
            ini.writeString(seed.section, seed.key, seed.value);
            added = true;
        }
    }
    if (added)
        ini.save();
    return added;
}

std::string readScrambledKey(IniFile& ini, std::string_view section, std::string_view key, bool& rewritten,
                             std::string_view defaultValue, std::string_view keepPlainValue) {
    rewritten = false;
    if (!ini.hasKey(section, key))
        return std::string(defaultValue);
    const std::string stored = ini.readString(section, key);
    if (stored.empty())
        return std::string(defaultValue);
    // This test must come before the plain-text path, or a scrambled value would be scrambled a
    // second time.
    if (stored.starts_with(kCryptoPrefix))
        return pairUnscramble(std::string_view(stored).substr(kCryptoPrefix.size()));
    if (!keepPlainValue.empty() && stored == keepPlainValue)
        return stored;
    writeScrambledKey(ini, section, key, stored);
    ini.save(IniFile::Permissions::OwnerOnly);
    // Set only once the save has succeeded. When save throws, the flag stays false although ini
    // already holds the scrambled value in memory.
    rewritten = true;
    return stored;
}

void writeScrambledKey(IniFile& ini, std::string_view section, std::string_view key, std::string_view plain) {
    // An empty value gets no prefix, so readScrambledKey still sees the key as unset and returns
    // the caller's default.
    if (plain.empty())
        ini.writeString(section, key, "");
    else
        ini.writeString(section, key, std::string(kCryptoPrefix) + pairScramble(plain));
}

std::string readStreamScrambledKey(IniFile& ini, std::string_view section, std::string_view key,
                                   StreamKey key16, bool& rewritten) {
    rewritten = false;
    // A missing key reads as an empty string and so takes the rewrite path below. That path stores
    // at least the prefix, so the next read decodes instead of rewriting.
    const std::string stored = ini.readString(section, key);
    if (stored.starts_with(kCryptoPrefix)) {
        std::string cipher;
        if (!fromHex(std::string_view(stored).substr(kCryptoPrefix.size()), cipher))
            throw std::runtime_error("ini value [" + std::string(section) + "] " + std::string(key) + " in " +
                                     ini.path() + " is not a valid scrambled value");
        return streamUnscramble(cipher, key16);
    }
    writeStreamScrambledKey(ini, section, key, stored, key16);
    ini.save(IniFile::Permissions::OwnerOnly);
    rewritten = true;
    return stored;
}

void writeStreamScrambledKey(IniFile& ini, std::string_view section, std::string_view key,
                             std::string_view plain, StreamKey key16) {
    ini.writeString(section, key, std::string(kCryptoPrefix) + toHex(streamScramble(plain, key16)));
}

} // namespace ats::cnst
