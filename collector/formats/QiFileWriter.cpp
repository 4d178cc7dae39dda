#include "collector/formats/QiFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace ats::formats {

namespace {

// Far more files than any reader leaves behind; stops the search on a folder that misbehaves.
constexpr unsigned kMaxFiles = 1000000;

std::string rightAligned(std::string_view text, std::size_t width) {
    std::string out;
    if (text.size() < width)
        out.assign(width - text.size(), ' ');
    out += text;
    return out;
}

// The configured folder may carry a final separator of either kind.
std::filesystem::path folderPath(std::string_view folder) {
    std::string f(folder);
    while (f.size() > 1 && (f.back() == '\\' || f.back() == '/'))
        f.pop_back();
    return std::filesystem::path(f);
}

} // namespace

std::string QiFileWriter::fileName(unsigned number) {
    return "00" + std::to_string(number) + ".$qi";
}

std::filesystem::path QiFileWriter::write(std::string_view folder, std::string_view line) const {
    const std::filesystem::path dir = folderPath(folder);
    for (unsigned n = 0; n < kMaxFiles; ++n) {
        const std::filesystem::path file = dir / fileName(n);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw std::system_error(errno, std::generic_category(),
                                    "cannot create per-call file " + file.string());
        }
        const std::string text = std::string(line) + "\r\n";
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                const int error = errno;
                ::close(fd);
                throw std::system_error(error, std::generic_category(),
                                        "cannot write per-call file " + file.string());
            }
            done += static_cast<std::size_t>(written);
        }
        if (::close(fd) != 0)
            throw std::system_error(errno, std::generic_category(),
                                    "cannot close per-call file " + file.string());
        return file;
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "no free per-call file name left in " + dir.string());
}

std::string formatQiLine(std::string_view date, std::string_view time, std::string_view ext,
                         std::string_view co, std::string_view number, std::string_view duration) {
    return rightAligned(date, 8) + ' ' + rightAligned(time, 7) + "  " + rightAligned(ext, 4) + ' ' +
           rightAligned(co, 4) + ' ' + rightAligned(number, 55) + ' ' + rightAligned(duration, 8) +
           "    00000.00";
}

} // namespace ats::formats
