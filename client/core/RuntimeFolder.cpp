/*
 * Reuses or makes one folder per user id under tempFolder, checks that it is a real folder of this
 * user, and exports it as XDG_RUNTIME_DIR only after the checks have passed.
 */
#include "client/core/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace ats::client {

std::optional<std::string> providePrivateRuntimeFolder(const std::filesystem::path& tempFolder) {
    if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set != nullptr && *set != '\0')
        return std::nullopt;
    const uid_t user = ::getuid();
    const std::filesystem::path folder = tempFolder / ("AtsRingtally-runtime-" + std::to_string(user));
    // EEXIST is not a failure, because a folder from an earlier run is used again once it passes
    // the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make the runtime folder " + folder.string() + ": " + std::strerror(errno);
    // Another user may have made the name first: only our own real folder will do.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return "cannot look at the runtime folder " + folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode) || status.st_uid != user)
        return "the runtime folder " + folder.string() + " is not a folder of this user";
    // The mask 07777 takes in the sticky and set-id bits too, so 01700 is also reset to 0700.
    if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return "cannot make the runtime folder " + folder.string() + " private: " + std::strerror(errno);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return std::nullopt;
}

} // namespace ats::client
