#include "collector/logs/LogFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ats::logs {

namespace {

std::string SystemErrorText(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

std::optional<LogWriteError> AppendLogLine(const std::string& file, std::string_view text) {
    if (file.empty())
        return LogWriteError{file, "no file name"};

    // The logs hold call records: a new one is for its owner only.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return LogWriteError{file, SystemErrorText("cannot open for appending", errno)};

    // One write call for the whole line keeps it in one piece even when another program appends too.
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line.append("\r\n");

    std::optional<LogWriteError> failure;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = LogWriteError{file, SystemErrorText("cannot write", errno)};
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && !failure)
        failure = LogWriteError{file, SystemErrorText("cannot close", errno)};
    return failure;
}

std::string JoinLogPath(const std::string& folder, const std::string& fileName) {
    if (folder.empty() || folder.back() == '/')
        return folder + fileName;
    return folder + '/' + fileName;
}

} // namespace ats::logs
