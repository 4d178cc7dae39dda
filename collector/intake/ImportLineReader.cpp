#include "collector/intake/ImportLineReader.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ats::intake {

namespace {

constexpr std::size_t kStopCheckInterval = 64 * 1024;

} // namespace

ImportLineReader::ImportLineReader(const std::filesystem::path& file, std::size_t maxLineLength)
    : m_path(file), m_maxLineLength(maxLineLength) {
    // Opened without waiting (a FIFO without a writer would block the open itself) and checked on
    // the descriptor, so the file cannot be swapped between the check and the reading.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open the log file " + file.string() + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot open the log file " + file.string() + ": " + std::strerror(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw std::runtime_error("cannot import " + file.string() +
                                 ": it is not a regular file (a folder, a FIFO or a device)");
    }
    m_size = static_cast<std::uintmax_t>(status.st_size);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_file = ::fdopen(fd, "rb");
    if (m_file == nullptr) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot open the log file " + file.string() + ": " + std::strerror(error));
    }
}

std::uintmax_t ImportLineReader::bytesRead() const noexcept {
    return m_file == nullptr ? m_size : m_bytesRead;
}

ImportLineReader::~ImportLineReader() {
    close();
}

void ImportLineReader::close() noexcept {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

int ImportLineReader::get() {
    // The stream is this reader's own and read on one thread: no lock per character.
    const int c = getc_unlocked(m_file);
    if (c == EOF) {
        if (std::ferror(m_file))
            throw std::runtime_error("cannot read the log file " + m_path.string() + ": " +
                                     std::strerror(errno));
        return c;
    }
    ++m_bytesRead;
    if (c == '\n')
        ++m_lineFeeds;
    return c;
}

bool ImportLineReader::next(std::string& line) {
    line.clear();
    m_cut = false;
    if (m_file == nullptr)
        return false;
    std::size_t skipped = 0;
    int c = get();
    while (c != EOF && static_cast<unsigned char>(c) <= 32)
        c = get();
    if (c == EOF)
        return false;
    m_lineNumber = m_lineFeeds + 1;
    while (c != EOF && c != '\n') {
        if (c == '\r') {
            c = get();
            if (c == '\n' || c == EOF)
                break;
            continue; // a CR without its line feed is dropped
        }
        if (line.size() < m_maxLineLength) {
            line.push_back(static_cast<char>(c));
        } else {
            m_cut = true;
            // Skipping a huge line takes a while: a stop request is looked at now and then.
            if (++skipped % kStopCheckInterval == 0 && m_stopRequested && m_stopRequested())
                return true;
        }
        c = get();
    }
    return true;
}

} // namespace ats::intake
