#pragma once

// A Windows-style ini file ([Section], key=value, ';' comments) read and written byte for byte.
//
// Values are kept as the bytes they are (code page 1251 in practice); nothing is escaped or encoded.
// Section and key look-up ignores the letter case of ASCII letters. Rewriting keeps the order of the
// file, its comments, blank lines and any line this class does not understand; a changed key keeps
// its place and its spelling, a new key goes after the last entry of its section, a new section goes
// to the end of the file.

#include <string>
#include <string_view>
#include <vector>

namespace ats::cnst {

class IniFile final {
public:
    enum class Permissions {
        Keep,     // an existing file keeps its mode; a new file gets the process default (umask)
        OwnerOnly // 0600: for files that hold credentials
    };

    // Reads the file; a missing file reads as empty (it is created by save()).
    // Throws std::runtime_error when the file exists but cannot be read.
    explicit IniFile(std::string path);

    const std::string& path() const { return m_path; }

    // Throws std::runtime_error when the file exists but cannot be read.
    void reload();

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Values are trimmed of blanks and tabs at both ends, and one pair of matching quotes (' or ")
    // around the whole value is taken off, as Windows reads them.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    // A value that is not a whole decimal number gives the default.
    int readInt(std::string_view section, std::string_view key, int defaultValue) const;
    // "1"/"0" as written; "true"/"false" (any case) and any other integer (non-zero = true) accepted.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // A value must not hold a line break: std::invalid_argument. A value that the reading rules above
    // would change (blanks at an end, quotes around it) is written between double quotes, so every
    // value reads back as written.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInt(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void deleteKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

    // True when something was written or deleted since the file was read or saved.
    bool isModified() const { return m_modified; }

    // Writes the whole file atomically (a temporary file beside it, then rename).
    // Throws std::runtime_error with the path and the reason when it cannot write.
    void save(Permissions permissions = Permissions::Keep);

    // The file's text as save() would write it.
    std::string text() const;

private:
    enum class LineKind { Other, Section, Entry };
    struct Line {
        LineKind kind = LineKind::Other;
        std::string raw;   // the line as read (Other, Section) or as to be written (Entry)
        std::string name;  // section name or key, trimmed
        std::string value; // Entry only, trimmed
    };

    void parse(std::string_view content);
    // Index of the section's header line, or npos.
    std::size_t findSection(std::string_view section) const;
    // Index one past the section's last line (next header or end of file).
    std::size_t sectionEnd(std::size_t header) const;
    std::size_t findKey(std::string_view section, std::string_view key) const;

    std::string m_path;
    std::vector<Line> m_lines;
    std::string m_eol = "\r\n";
    bool m_bom = false;
    bool m_finalEol = true;
    bool m_modified = false;
};

} // namespace ats::cnst
