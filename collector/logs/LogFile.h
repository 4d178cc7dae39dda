#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ats::logs {

// Why one line did not reach one log file.
struct LogWriteError {
    std::string file;   // the file that was to receive the line, its file-system name (UTF-8)
    std::string reason; // what went wrong, e.g. the system's error text
};

// Told about every line a log could not take. Called from inside the writer; it must not throw.
using LogFailureHandler = std::function<void(const LogWriteError&)>;
// Told when a file that could not take a line takes one again. It must not throw.
using LogRecoveryHandler = std::function<void(const std::string& file)>;

// Appends text followed by CR LF to the file, creating it when missing, and closes it again,
// so the line is in the file when this returns and a file moved away meanwhile is recreated.
// Text is written byte for byte (code page 1251). Never throws on a file-system failure.
std::optional<LogWriteError> AppendLogLine(const std::string& file, std::string_view text);

// Joins a folder and a file name, putting a "/" between them when the folder lacks one.
std::string JoinLogPath(const std::string& folder, const std::string& fileName);

} // namespace ats::logs
