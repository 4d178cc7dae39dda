#pragma once

#include <string>
#include <string_view>

namespace ats::client {

// Appends one line to a text file, creating the file when it does not exist, and closes it again.
// A non-empty text is written as the current date and time (the system's short form), a blank and
// the text (bytes as given); an empty text writes an empty line. Throws std::runtime_error with the
// path and the reason when the file cannot be written.
void appendLine(const std::string& path, std::string_view text);

} // namespace ats::client
