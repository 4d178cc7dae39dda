/*
 * Keeps an ini file in memory as a list of lines and writes it back with comments, blank lines and
 * unedited entries as they were. parse stores the raw text of each line and, for headers and
 * entries, the name and value found in it; lookups go through findSection, sectionEnd and findKey,
 * and edits change the same list and set m_modified. Reads use the unquoted value while text joins
 * the raw lines, so an edit has to update both. Edits stay in memory until save, which replaces
 * the file through a temporary one; reload discards them.
 */
#include "shared/cnst/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace ats::cnst {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Strips spaces and tabs only and returns a view into the caller's buffer, so the result must not
// outlive that text.
std::string_view trimIni(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The value as read: trimmed, then one pair of matching quotes around it taken off.
std::string_view unquote(std::string_view value) {
    value = trimIni(value);
    // The size test keeps a lone quote character from counting as its own closing quote. Only the
    // outer pair goes, so inner quotes and blanks inside the quotes survive.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// The value as written: quoted when reading it back would otherwise change it.
std::string quoteIfNeeded(std::string_view value) {
    // Asking unquote itself keeps writing and reading in step. A value with a leading blank, or
    // one already wrapped as 'x', would lose characters when read, so it gets an outer pair that
    // unquote takes off again; a value such as 25 is written bare.
    if (unquote(value) == value)
        return std::string(value);
    return '"' + std::string(value) + '"';
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares without regard to case for ASCII letters only; bytes above 127 must match exactly, so
// national letters in names are case-sensitive.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

std::string errnoText() {
    return std::strerror(errno);
}

// The process's file-creation mask, read without changing it (umask() would, and not thread-safely).
mode_t processUmask() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n > 0) {
            const std::string_view status(buffer, static_cast<std::size_t>(n));
            // The leading line feed ties the match to the start of a line, so the tag is not found
            // inside another field.
            constexpr std::string_view kTag = "\nUmask:";
            if (const auto at = status.find(kTag); at != std::string_view::npos) {
                // from_chars does not skip white space, so the tab after the tag has to go first.
                // It stops by itself at the line end, which is why the rest of the status text may
                // stay in the view.
                std::string_view digits = trimIni(status.substr(at + kTag.size()));
                unsigned value = 0;
                const auto [end, error] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), value, 8);
                if (error == std::errc() && end != digits.data())
                    return static_cast<mode_t>(value & 0777);
            }
        }
    }
    // Used when the status file cannot be read or has no such field; a new ini file then gets mode
    // 0644.
    return 022;
}

// Closes a descriptor and removes a temporary file unless released.
class TempFile final {
public:
    // Takes ownership of both the descriptor and the file on disk. Copying is disabled because two
    // owners would close and unlink twice.
    TempFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_released)
            ::unlink(m_path.c_str());
    }
    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    // Closes the descriptor; returns false with errno set on failure.
    bool close() {
        const int fd = m_fd;
        // Cleared before the close call, so the destructor does not close the same number again
        // even when this close fails.
        m_fd = -1;
        return ::close(fd) == 0;
    }
    void release() { m_released = true; }

private:
    int m_fd;
    std::string m_path;
    bool m_released = false;
};

} // namespace

IniFile::IniFile(std::string path) : m_path(std::move(path)) {
    reload();
}

void IniFile::reload() {
    // The state is reset before the file is opened. A missing file therefore leaves a valid empty
    // ini with CRLF line ends, while any other read error throws with the earlier content already
    // dropped.
    m_lines.clear();
    m_eol = "\r\n";
    m_bom = false;
    m_finalEol = true;
    m_modified = false;

    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return;
        throw std::runtime_error("cannot read the ini file " + m_path + ": " + errnoText());
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Taken before close, which may overwrite errno.
            const std::string reason = errnoText();
            ::close(fd);
            throw std::runtime_error("cannot read the ini file " + m_path + ": " + reason);
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    parse(content);
}

void IniFile::parse(std::string_view content) {
    if (content.starts_with(kBom)) {
        m_bom = true;
        content.remove_prefix(kBom.size());
    }
    // The first line break decides for the whole file. A file with mixed line ends comes out
    // uniform on the next save, because raw lines are kept without their terminator.
    if (const auto lf = content.find('\n'); lf != std::string_view::npos)
        m_eol = (lf > 0 && content[lf - 1] == '\r') ? "\r\n" : "\n";
    // Remembers whether the last line was terminated, so text can reproduce it: "a=1" without a
    // line feed gives false, and an empty file counts as terminated.
    m_finalEol = content.empty() || content.back() == '\n';

    while (!content.empty()) {
        const auto lf = content.find('\n');
        std::string_view raw = content.substr(0, lf);
        // Without a further line feed the rest is the last line, and removing all of it ends the
        // loop. A closing line feed adds no empty extra line.
        content.remove_prefix(lf == std::string_view::npos ? content.size() : lf + 1);
        if (raw.ends_with('\r'))
            raw.remove_suffix(1);

        Line line;
        line.raw = std::string(raw);
        const std::string_view trimmed = trimIni(raw);
        // The name ends at the first ']'; what follows it survives only in raw. A line with '['
        // but no ']' falls through and can still be read as an entry if it holds '='.
        if (trimmed.starts_with('[') && trimmed.find(']') != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = std::string(trimIni(trimmed.substr(1, trimmed.find(']') - 1)));
        } else if (!trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#') {
            // The first '=' separates name from value, so "a=b=c" gives a the value "b=c". A line
            // with no '=' or with nothing before it stays as raw text and is not found by lookups.
            if (const auto eq = trimmed.find('='); eq != std::string_view::npos && eq > 0) {
                line.kind = LineKind::Entry;
                line.name = std::string(trimIni(trimmed.substr(0, eq)));
                line.value = std::string(unquote(trimmed.substr(eq + 1)));
            }
        }
        m_lines.push_back(std::move(line));
    }
}

// Returns the first header with this name. findKey searches that one block only, so entries under
// a repeated header further down are not seen.
std::size_t IniFile::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == LineKind::Section && sameName(m_lines[i].name, section))
            return i;
    }
    return std::string::npos;
}

// Returns the index one past the section's last line, which is the next header or the end of the
// list.
std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

// The first entry with a matching name wins. The index is valid only until m_lines is next
// inserted into or erased from.
std::size_t IniFile::findKey(std::string_view section, std::string_view key) const {
    const std::size_t header = findSection(section);
    if (header == std::string::npos)
        return std::string::npos;
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Entry && sameName(m_lines[i].name, key))
            return i;
    }
    return std::string::npos;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != std::string::npos;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    return findKey(section, key) != std::string::npos;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> result;
    for (const Line& line : m_lines) {
        if (line.kind != LineKind::Section)
            continue;
        // A repeated header is listed once, spelled as at its first appearance and compared
        // without case.
        bool seen = false;
        for (const std::string& name : result)
            seen = seen || sameName(name, line.name);
        if (!seen)
            result.push_back(line.name);
    }
    return result;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> result;
    const std::size_t header = findSection(section);
    if (header == std::string::npos)
        return result;
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Entry)
            result.push_back(m_lines[i].name);
    }
    return result;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const std::size_t at = findKey(section, key);
    return at == std::string::npos ? std::string(defaultValue) : m_lines[at].value;
}

int IniFile::readInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::size_t at = findKey(section, key);
    if (at == std::string::npos)
        return defaultValue;
    std::string_view text = m_lines[at].value;
    // from_chars accepts a minus sign but not a plus, so "+5" needs its sign removed to read as 5.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole value must be a number in int range: "12x", an empty value and an overflow all
    // give the default instead of a partial result.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return defaultValue;
    return value;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    const std::size_t at = findKey(section, key);
    if (at == std::string::npos)
        return defaultValue;
    const std::string& text = m_lines[at].value;
    if (sameName(text, "true"))
        return true;
    if (sameName(text, "false"))
        return false;
    // Other texts count as numbers, so "2" is true and "0" is false. Something like "yes" is no
    // number, and passing the default as 1 or 0 makes readInt hand it back.
    return readInt(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break would split the entry in two on the next parse. The checks below serve the same
    // end: '=' in a key or ']' in a section would move the point where parse cuts the name.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("ini value of [" + std::string(section) + "] " + std::string(key) +
                                    " holds a line break");
    if (trimIni(section).empty() || trimIni(key).empty() || key.find('=') != std::string_view::npos ||
        section.find_first_of("[]\r\n") != std::string_view::npos ||
        key.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("invalid ini section or key [" + std::string(section) + "] " +
                                    std::string(key));

    const std::size_t at = findKey(section, key);
    if (at != std::string::npos) {
        Line& line = m_lines[at];
        // An equal value leaves the line's spacing and quoting alone and does not set m_modified.
        if (line.value == value)
            return;
        line.value = std::string(value);
        // Keeps the name as spelled in the file, not as the caller wrote it, but drops blanks
        // around '=': "Port = 25" set to 26 becomes "Port=26".
        line.raw = line.name + '=' + quoteIfNeeded(value);
        m_modified = true;
        return;
    }

    Line entry;
    entry.kind = LineKind::Entry;
    entry.name = std::string(key);
    entry.value = std::string(value);
    entry.raw = entry.name + '=' + quoteIfNeeded(value);

    const std::size_t header = findSection(section);
    if (header == std::string::npos) {
        // A new section at the end, one blank line apart from what is there.
        if (!m_lines.empty() && !trimIni(m_lines.back().raw).empty())
            m_lines.push_back(Line{});
        Line head;
        head.kind = LineKind::Section;
        head.name = std::string(section);
        head.raw = '[' + head.name + ']';
        m_lines.push_back(std::move(head));
        m_lines.push_back(std::move(entry));
    } else {
        // After the last non-blank line of the section, so the blank line before the next one stays.
        std::size_t insertAt = sectionEnd(header);
        // Steps back over trailing blank lines but never past the header. With the header at 0, an
        // entry at 1, a blank at 2 and the next header at 3, insertAt goes from 3 to 2.
        while (insertAt > header + 1 && trimIni(m_lines[insertAt - 1].raw).empty())
            --insertAt;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
    }
    m_modified = true;
}

void IniFile::writeInt(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    // Written as digits, which readBool takes through its number path.
    writeString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    const std::size_t at = findKey(section, key);
    if (at == std::string::npos)
        return;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(at));
    m_modified = true;
}

void IniFile::eraseSection(std::string_view section) {
    const std::size_t header = findSection(section);
    if (header == std::string::npos)
        return;
    // Removes the header and everything up to the next one, including comments and blank lines in
    // between.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd(header)));
    m_modified = true;
}

std::string IniFile::text() const {
    std::string result;
    if (m_bom)
        result += kBom;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        result += m_lines[i].raw;
        // Each line but the last needs a terminator whatever m_finalEol says, or a line added
        // after an unterminated one would run into it.
        if (i + 1 < m_lines.size() || m_finalEol)
            result += m_eol;
    }
    return result;
}

void IniFile::save(Permissions permissions) {
    mode_t mode = 0;
    struct stat existing {};
    if (permissions == Permissions::OwnerOnly) {
        mode = S_IRUSR | S_IWUSR;
    } else if (::stat(m_path.c_str(), &existing) == 0) {
        // Carries over the permission bits of the file being replaced, since the rename below puts
        // a new file in its place.
        mode = existing.st_mode & 07777;
    } else {
        // mkostemp ignores the usual 0666 default, so the mask is applied by hand: 0666 with mask
        // 022 gives 0644.
        mode = 0666 & ~processUmask();
    }

    // The temporary file starts owner-only, so a credential never sits readable by others.
    std::string tempPath = m_path + ".XXXXXX";
    // mkostemp overwrites the six X characters in tempPath, so TempFile must be built after this
    // call to get the real name. The file lies in the same folder as the target because rename
    // cannot cross file systems.
    const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot write the ini file " + m_path + ": " + errnoText());
    TempFile temp(fd, tempPath);

    const std::string content = text();
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(temp.fd(), content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("cannot write the ini file " + m_path + ": " + errnoText());
        }
        // write may take only part of the data, so the loop goes on from the count reached so far.
        written += static_cast<std::size_t>(n);
    }
    // The order matters: mode and content are settled and flushed to disk before the rename makes
    // them visible, so a failure up to here leaves the old ini file as it was.
    if (::fchmod(temp.fd(), mode) != 0 || ::fsync(temp.fd()) != 0 || !temp.close())
        throw std::runtime_error("cannot write the ini file " + m_path + ": " + errnoText());
    if (::rename(temp.path().c_str(), m_path.c_str()) != 0)
        throw std::runtime_error("cannot write the ini file " + m_path + ": " + errnoText());
    // The temporary name is gone after the rename, so the destructor must not unlink it. On the
    // throwing paths above it does, and m_modified stays as it was.
    temp.release();
    m_modified = false;
}

} // namespace ats::cnst
