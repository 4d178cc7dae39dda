#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace ats::intake {

// Reads the lines of an import file the way the intake takes them: every character with a code of
// 32 or less before a line (blanks, tabs, line ends, NULs) is skipped, so blank lines vanish and
// every line loses its indentation; a line ends at a line feed or at CR LF, and a CR that no line
// feed follows is dropped from the text. Bytes are taken as they are (no code page is applied).
class ImportLineReader final {
public:
    // Throws std::runtime_error with the path and the reason when the file cannot be opened.
    explicit ImportLineReader(const std::filesystem::path& file);
    ~ImportLineReader();
    ImportLineReader(const ImportLineReader&) = delete;
    ImportLineReader& operator=(const ImportLineReader&) = delete;

    // The next line; false at the end of the file. Throws std::runtime_error when reading fails.
    bool next(std::string& line);
    // Closes the file (also done by the destructor).
    void close() noexcept;

private:
    int get();

    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
};

} // namespace ats::intake
