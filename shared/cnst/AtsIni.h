#pragma once

// What both programs do with their own ini file: where it lies, the keys seeded at start-up and the
// "crypto!" values that keep database and link credentials out of plain sight.

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/IniFile.h"

#include <string>
#include <string_view>

namespace ats::cnst {

// The program's ini file: the program's file name in lower case (without ".exe") + ".ini", in the
// program's folder. programPath is the path of the running program (argv[0] made absolute, or
// QCoreApplication::applicationFilePath()).
std::string programIniPath(std::string_view programPath);

// Writes each missing key of the seed list with its seed value; a key that exists, even with an
// empty value, is left alone. Saves the file when something was added (keeping its permissions).
// Returns whether something was added.
bool seedIniKeys(IniFile& ini);

// Reads a key kept with the pair scrambler. A value with the "crypto!" prefix is unscrambled; any
// other non-empty value is plain text: it is returned as typed and written back at once as "crypto!"
// + its scrambled form, and the file is saved readable by its owner only (rewritten = true).
// A missing or empty key gives defaultValue and writes nothing. A plain value equal to keepPlainValue
// (when that is not empty) is returned and left as it is.
std::string readScrambledKey(IniFile& ini, std::string_view section, std::string_view key, bool& rewritten,
                             std::string_view defaultValue = {}, std::string_view keepPlainValue = {});

// Writes "crypto!" + the pair-scrambled value (an empty value is written empty). The caller saves,
// with IniFile::Permissions::OwnerOnly.
void writeScrambledKey(IniFile& ini, std::string_view section, std::string_view key, std::string_view plain);

// Keys kept with the stream scrambler are always stored scrambled: "crypto!" + the cipher bytes as
// upper-case hexadecimal (the raw cipher may hold line breaks, which an ini line cannot carry).
// A missing, empty or plain value is returned as typed and rewritten at once ("crypto!" alone for an
// empty one, creating the section), and the file is saved owner-only (rewritten = true).
// Throws std::runtime_error when a "crypto!" value is not valid hexadecimal.
std::string readStreamScrambledKey(IniFile& ini, std::string_view section, std::string_view key,
                                   StreamKey key16, bool& rewritten);
void writeStreamScrambledKey(IniFile& ini, std::string_view section, std::string_view key,
                             std::string_view plain, StreamKey key16);

} // namespace ats::cnst
