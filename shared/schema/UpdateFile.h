#pragma once

// The schema update file "upd.def": blocks of SQL, one per schema version, as the collector's updater
// applies them. The file on disk is stream-scrambled; unscrambled it is code page 1251 text, one
// statement or marker per line:
//   - a line holding "%%" anywhere is a comment and counts as an empty line;
//   - a line holding "%VERSION-ID" (any case) opens a block; after the marker come, each after one
//     blank, the major, minor and build numbers and a blank after the build number. A marker that
//     does not read that way yields no key of its own: its block carries the previous marker's key
//     (or none);
//   - a line holding "%D.O.A." (any case) ends the last block and the file;
//   - every other line belongs to the block above it.

#include <string>
#include <string_view>
#include <vector>

namespace ats::schema {

// The version key: the three numbers in decimal, joined without separators (1.3.1 gives "131").
std::string versionKey(int major, int minor, int build);

struct UpdateBlock {
    int major = 0;
    int minor = 0;
    int build = 0;
    std::string key;                // empty when neither this marker nor one before it carried a version
    bool ownKey = false;            // false when the marker line yielded no version of its own
    int markerLine = 0;             // 0-based line of the marker in the file
    std::vector<std::string> lines; // the block's lines, comment lines as empty lines
};

class UpdateFile final {
public:
    // Unscrambled text (cp1251 bytes); lines end with CR LF, LF or CR.
    static UpdateFile fromText(std::string_view text);
    static UpdateFile fromLines(const std::vector<std::string>& lines);
    // The file as it lies on disk.
    static UpdateFile fromScrambled(std::string_view bytes);

    const std::vector<UpdateBlock>& blocks() const noexcept { return m_blocks; }
    bool hasEndMarker() const noexcept { return m_hasEndMarker; }

    // The block that the updater applies next to a database whose version key is databaseKey: the
    // first block whose key is greater as text (ordinal comparison), or nullptr when none is.
    const UpdateBlock* nextBlock(std::string_view databaseKey) const;

private:
    std::vector<UpdateBlock> m_blocks;
    bool m_hasEndMarker = false;
};

// Cuts unscrambled text into lines (CR LF, LF or CR end a line; a last line without an end counts).
std::vector<std::string> splitLines(std::string_view text);

// Cuts a block's lines into statements, each returned without its terminating ";" and without
// leading empty lines or trailing blanks:
//   - an ordinary statement runs up to the first line that ends with ";" (trailing blanks ignored);
//   - a routine statement, whose first line begins with CREATE, ALTER, RECREATE or CREATE OR ALTER
//     followed by PROCEDURE, TRIGGER or FUNCTION, or with EXECUTE BLOCK, and does not itself end
//     with ";", runs up to the first later line that reads "END;" from the first column (any case,
//     trailing blanks ignored).
// A last statement without its end is returned as it stands.
std::vector<std::string> splitStatements(const std::vector<std::string>& lines);

// True when a statement's first line opens a routine statement in the sense above.
bool isRoutineStatementHead(std::string_view firstLine);

} // namespace ats::schema
