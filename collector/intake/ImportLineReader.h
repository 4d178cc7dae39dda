#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace ats::intake {

// The longest line the intake takes from any source. The rest of a longer line is dropped unread
// into memory, so that a line without an end cannot take the collector's memory.
inline constexpr std::size_t kMaxLineLength = 64 * 1024;

// Reads the lines of an import file the way the intake takes them: every character with a code of
// 32 or less before a line (blanks, tabs, line ends, NULs) is skipped, so blank lines vanish and
// every line loses its indentation; a line ends at a line feed or at CR LF, and a CR that no line
// feed follows is dropped from the text. Bytes are taken as they are (no code page is applied). A
// line longer than maxLineLength is cut there and the rest of it skipped; lineWasCut() tells.
//
// Only regular files are read: a FIFO or a device could block for ever or never end.
class ImportLineReader final {
public:
    // Throws std::runtime_error with the path and the reason when the file cannot be opened or is
    // not a regular file.
    explicit ImportLineReader(const std::filesystem::path& file, std::size_t maxLineLength = kMaxLineLength);
    ~ImportLineReader();
    ImportLineReader(const ImportLineReader&) = delete;
    ImportLineReader& operator=(const ImportLineReader&) = delete;

    // The next line; false at the end of the file. Throws std::runtime_error when reading fails.
    bool next(std::string& line);
    // The line last read was longer than the limit and was cut.
    bool lineWasCut() const { return m_cut; }
    // Asked now and then while the rest of a cut line is skipped; true ends the line there.
    void setStopRequest(std::function<bool()> stopRequested) { m_stopRequested = std::move(stopRequested); }
    // The number of the line next() returned last, counted from 1 in the file as it stands (blank
    // lines count too).
    int lineNumber() const noexcept { return m_lineNumber; }
    // How far the reading has come, and the file's size when it was opened (for a progress display).
    std::uintmax_t bytesRead() const noexcept;
    std::uintmax_t size() const noexcept { return m_size; }
    // Closes the file (also done by the destructor).
    void close() noexcept;

private:
    int get();

    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    std::size_t m_maxLineLength;
    bool m_cut = false;
    std::function<bool()> m_stopRequested;
    std::uintmax_t m_size = 0;
    std::uintmax_t m_bytesRead = 0; // counted here: asking the stream would cost a system call per line
    int m_lineFeeds = 0;            // line feeds read so far
    int m_lineNumber = 0;           // of the line returned last
};

} // namespace ats::intake
