#pragma once

// The collector's headless commands around the intake: -ATS_TYPE=<key> stores the exchange type in
// the settings row, -IMPORT=<file> imports one log file as the menu command does and tells how many
// lines were taken.

#include "collector/formats/ParserSettings.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace ats::cnst {
class IniFile;
}

namespace ats::db {
class Transaction;
}

namespace ats::config {
class CollectorConfig;
}

namespace ats::collector {
class CommandLine;
}

namespace ats::intake {

// The exchange type of a command-line value: a whole decimal number 0 to 67; nullopt otherwise.
std::optional<int> parseAtsType(std::string_view text);

// ATS_TYPE of the settings row (ID_PROGRAM_SETTINGS 1); nullopt when it is not set.
// Throws std::runtime_error when the row is missing.
std::optional<int> readAtsType(db::Transaction& transaction);
// Chooses the exchange type as the settings dialog does: stores ATS_TYPE in the settings row and, when
// it differs from the type in use, drops the date formats of the old type from the ini file (and
// fills the Telnet login of the Panasonic KX-TDA / KX-TDE types when it is empty). Throws
// std::runtime_error when the row is missing, db::DbError when the database fails.
void changeAtsType(config::CollectorConfig& config, db::Transaction& read, db::Transaction& write,
                   int atsType);

// True when the command line holds -ATS_TYPE or -IMPORT, with or without a value.
bool hasHeadlessIntakeSwitch(const collector::CommandLine& commandLine);

// Runs -ATS_TYPE and -IMPORT of the command line (the type first when both stand there) after the
// headless database start-up. Prints "<n> taken, <m> not taken" for an import; reasons go to err.
// Returns the process exit code: 0 on success, 1 when the database or the import failed, 2 for a
// bad value on the command line (an import file that is a folder, a FIFO or a device included).
// SIGTERM and SIGINT during the import abort it like Esc (the file's transaction is rolled back) and
// return 128 + the signal's number.
int runHeadlessIntake(const collector::CommandLine& commandLine, const std::filesystem::path& programDir,
                      cnst::IniFile& ini, std::ostream& out, std::ostream& err);

} // namespace ats::intake
