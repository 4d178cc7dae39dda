#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ats::client {

// Qt wants a private runtime folder (XDG_RUNTIME_DIR) and warns at every start when the session
// gives none, as a program started by cron or over ssh has. When the variable is unset this makes
// "AtsRingtally-runtime-<user id>" in the temporary folder (or takes it when it is already a folder
// of this user, not a link, and then makes it owner-only) and sets the variable to it.
// Returns why it could not; the variable then stays unset. Call before the application object.
std::optional<std::string>
providePrivateRuntimeFolder(const std::filesystem::path& tempFolder = std::filesystem::temp_directory_path());

} // namespace ats::client
