#include "collector/formats/QiFileWriter.h"

#include "shared/cnst/Codepage.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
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

// The configured folder (code page 1251) may carry a final separator of either kind.
std::filesystem::path folderPath(std::string_view folder) {
    std::string f(folder);
    while (f.size() > 1 && (f.back() == '\\' || f.back() == '/'))
        f.pop_back();
    return cnst::fileSystemPath(f);
}

} // namespace

std::string QiFileWriter::fileName(unsigned number) {
    return "00" + std::to_string(number) + ".$qi";
}

std::filesystem::path QiFileWriter::write(std::string_view folder, std::string_view line) const {
    const std::filesystem::path dir = folderPath(folder);
    // The line goes into a hidden file of its own first; only a complete file gets its name, so a
    // reader never finds a half-written one, and a failed write leaves nothing behind. The file holds
    // a call record: it is for its owner only (mkostemp creates it so), like the text logs.
    std::string temporary = (dir / ".per-call-XXXXXX").string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(),
                                "cannot create per-call file in " + cnst::storedPath(dir));
    const auto fail = [&](int error, const std::string& what) {
        ::unlink(temporary.c_str());
        return std::system_error(error, std::generic_category(), what);
    };
    const std::string text = std::string(line) + "\r\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw fail(error, "cannot write per-call file in " + cnst::storedPath(dir));
        }
        done += static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0)
        throw fail(errno, "cannot close per-call file in " + cnst::storedPath(dir));

    for (unsigned n = 0; n < kMaxFiles; ++n) {
        const std::filesystem::path file = dir / fileName(n);
        // A hard link claims the name only when it is free: an existing file is never replaced.
        if (::link(temporary.c_str(), file.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return file;
        }
        if (errno != EEXIST)
            throw fail(errno, "cannot create per-call file " + cnst::storedPath(file));
    }
    throw fail(EEXIST, "no free per-call file name left in " + cnst::storedPath(dir));
}

std::string formatQiLine(std::string_view date, std::string_view time, std::string_view ext,
                         std::string_view co, std::string_view number, std::string_view duration) {
    return rightAligned(date, 8) + ' ' + rightAligned(time, 7) + "  " + rightAligned(ext, 4) + ' ' +
           rightAligned(co, 4) + ' ' + rightAligned(number, 55) + ' ' + rightAligned(duration, 8) +
           "    00000.00";
}

} // namespace ats::formats
