/*
 * Parses the unscrambled update text into version blocks and cuts a block's lines into SQL
 * statements. The factories form a chain: fromScrambled unscrambles and calls fromText, which
 * splits the text into lines for fromLines, where the blocks are built. A block keeps its raw
 * lines, so cutting them into statements is a separate step, done by passing them to
 * splitStatements. All results own their text; views are used only while a function runs.
 */
#include "shared/schema/UpdateFile.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Text.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ats::schema {

namespace {

// Tested before the two markers below, so a marker line that also holds "%%" opens or ends
// nothing.
constexpr std::string_view kCommentMark = "%%";
constexpr std::string_view kVersionMarker = "%VERSION-ID";
constexpr std::string_view kEndMarker = "%D.O.A.";

using cnst::upperAscii;

// Position of needle in text, ASCII letters compared without case.
std::string_view::size_type findNoCase(std::string_view text, std::string_view needle) {
    auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return upperAscii(a) == upperAscii(b); });
    return it == text.end() ? std::string_view::npos
                            : static_cast<std::string_view::size_type>(it - text.begin());
}

// A plain range test: code page 1251 bytes above 127 can be negative as char, and std::isdigit
// must not be given such values without a cast.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Version {
    int major, minor, build;
};

// Reads " <major> <minor> <build> " right after the marker; every number needs one blank before it
// and the build number one blank after it.
std::optional<Version> readMarkerVersion(std::string_view rest) {
    // Each number must be followed by a blank: for the first two the next pass checks it, for the
    // third the test after the loop. So " 1 3 1 " gives 1, 3, 1, while " 1 3 1" and " 1 3 1x" give
    // nothing.
    int numbers[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int& number : numbers) {
        if (pos >= rest.size() || rest[pos] != ' ')
            return std::nullopt;
        ++pos;
        const std::size_t start = pos;
        long value = 0;
        while (pos < rest.size() && isDigit(rest[pos])) {
            value = value * 10 + (rest[pos] - '0');
            // Checked after every digit, so value cannot overflow however long the digit run is;
            // 1000000 itself still passes.
            if (value > 1000000)
                return std::nullopt;
            ++pos;
        }
        // No digit was read, for instance because two blanks stand in a row.
        if (pos == start)
            return std::nullopt;
        number = static_cast<int>(value);
    }
    if (pos >= rest.size() || rest[pos] != ' ')
        return std::nullopt;
    return Version{numbers[0], numbers[1], numbers[2]};
}

using cnst::isBlank;

// The leading words of a line in upper case, cut at blanks and "(".
std::vector<std::string> leadingWords(std::string_view line, std::size_t count) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (words.size() < count) {
        while (pos < line.size() && cnst::isBlankChar(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        std::string word;
        while (pos < line.size() && !cnst::isBlankChar(line[pos]) && line[pos] != '(' && line[pos] != ';')
            word += upperAscii(line[pos++]);
        // The scan stands on "(" or ";" and would not move any further, so without this break the
        // loop would never end. "execute block(" gives EXECUTE and BLOCK and stops here.
        if (word.empty())
            break;
        words.push_back(std::move(word));
    }
    return words;
}

bool isRoutineHead(std::string_view firstLine) {
    // A first line that already ends with ";" is a whole statement, so there is no body whose
    // "END;" would have to be awaited.
    if (cnst::trimmedRightView(firstLine).ends_with(';'))
        return false;
    // Four words are enough for the longest form, CREATE OR ALTER plus the kind.
    const auto words = leadingWords(firstLine, 4);
    auto isRoutineKind = [](const std::string& word) {
        return word == "PROCEDURE" || word == "TRIGGER" || word == "FUNCTION";
    };
    if (words.size() >= 2 && words[0] == "EXECUTE" && words[1] == "BLOCK")
        return true;
    if (words.size() >= 4 && words[0] == "CREATE" && words[1] == "OR" && words[2] == "ALTER")
        return isRoutineKind(words[3]);
    if (words.size() >= 2 && (words[0] == "CREATE" || words[0] == "ALTER" || words[0] == "RECREATE"))
        return isRoutineKind(words[1]);
    return false;
}

bool isRoutineEnd(std::string_view line) {
    // Only the right side is trimmed: an indented "  END;" is longer than four characters and
    // stays part of the body.
    const std::string_view text = cnst::trimmedRightView(line);
    return text.size() == 4 && upperAscii(text[0]) == 'E' && upperAscii(text[1]) == 'N' &&
           upperAscii(text[2]) == 'D' && text[3] == ';';
}

std::string finishStatement(const std::vector<std::string_view>& lines, bool terminated) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    std::string_view trimmed = cnst::trimmedRightView(text);
    // Takes off one ";" at most, and only if the statement was really terminated. The second trim
    // then removes blanks that stood before it, so "COMMIT ; " becomes "COMMIT".
    if (terminated && trimmed.ends_with(';'))
        trimmed.remove_suffix(1);
    return std::string(cnst::trimmedRightView(trimmed));
}

} // namespace

std::string versionKey(int major, int minor, int build) {
    return std::to_string(major) + std::to_string(minor) + std::to_string(build);
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before the next line
            // is collected.
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += c;
        }
    }
    // Text that ends with a line break adds no empty line after it: "a\r\n\nb\n" gives "a", "" and
    // "b".
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

UpdateFile UpdateFile::fromText(std::string_view text) {
    return fromLines(splitLines(text));
}

UpdateFile UpdateFile::fromScrambled(std::string_view bytes) {
    return fromText(cnst::streamUnscramble(bytes, cnst::kUpdateFileKey));
}

UpdateFile UpdateFile::fromLines(const std::vector<std::string>& lines) {
    UpdateFile file;
    std::optional<Version> lastVersion;
    // Points into m_blocks, where a push_back may move the blocks; it is therefore set anew right
    // after each one. While it is null, lines before the first marker are dropped.
    UpdateBlock* current = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // The empty line put in for a comment keeps positions intact: entry k of a block's lines
        // is line markerLine + 1 + k of the file.
        if (line.find(kCommentMark) != std::string_view::npos) {
            if (current != nullptr)
                current->lines.emplace_back();
            continue;
        }
        if (const auto at = findNoCase(line, kVersionMarker); at != std::string_view::npos) {
            UpdateBlock block;
            block.markerLine = static_cast<int>(i);
            // If the marker ends the line, substr starts exactly at the end and returns an empty
            // view, which reads as no version.
            if (const auto version = readMarkerVersion(line.substr(at + kVersionMarker.size()))) {
                lastVersion = version;
                block.ownKey = true;
            }
            if (lastVersion) {
                block.major = lastVersion->major;
                block.minor = lastVersion->minor;
                block.build = lastVersion->build;
                block.key = versionKey(block.major, block.minor, block.build);
            }
            file.m_blocks.push_back(std::move(block));
            current = &file.m_blocks.back();
            continue;
        }
        if (findNoCase(line, kEndMarker) != std::string_view::npos) {
            file.m_hasEndMarker = true;
            break;
        }
        if (current != nullptr)
            current->lines.emplace_back(line);
    }
    return file;
}

const UpdateBlock* UpdateFile::nextBlock(std::string_view databaseKey) const {
    for (const UpdateBlock& block : m_blocks) {
        // An empty key is never greater than another text, so blocks without a version are passed
        // over. Of several blocks with the same key, the first in file order is returned.
        if (std::string_view(databaseKey) < std::string_view(block.key))
            return &block;
    }
    return nullptr;
}

std::vector<std::string> splitStatements(const std::vector<std::string>& lines) {
    std::vector<std::string> statements;
    std::vector<std::string_view> pending;
    bool routine = false;
    for (const std::string& line : lines) {
        // The kind of statement is decided once, on its first line that is not blank, and holds
        // until the statement ends. Blank lines are skipped only here; inside a statement they are
        // kept.
        if (pending.empty()) {
            if (isBlank(line))
                continue;
            routine = isRoutineHead(line);
        }
        pending.push_back(line);
        // In a routine, lines ending with ";" do not end the statement, so the body's own
        // statements stay together with its head until "END;".
        const bool ends =
            routine ? pending.size() > 1 && isRoutineEnd(line) : cnst::trimmedRightView(line).ends_with(';');
        if (ends) {
            statements.push_back(finishStatement(pending, true));
            pending.clear();
        }
    }
    if (!pending.empty())
        statements.push_back(finishStatement(pending, false));
    return statements;
}

bool isRoutineStatementHead(std::string_view firstLine) {
    return isRoutineHead(firstLine);
}

} // namespace ats::schema
