/*
 * Checks that IniFile edits a settings file without disturbing what it does not understand. The
 * constructor loads the path, or starts empty if there is no file; reads and writes then work on
 * memory, and save() puts the text on disk. For that reason most tests save and then compare raw
 * bytes or open a second IniFile. Section and key names match without regard to case, yet keep the
 * spelling found in the file. Values are trimmed and lose a matching pair of outer quotes on
 * reading, so writing has to protect values that this would alter.
 */
#include "shared/cnst/IniFile.h"

#include "tests/cnst/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace ats::cnst {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

// Gathers what a rewrite could damage: a comment before the first section, blanks around "=" and
// at a line's end, a line without "=", blank lines between sections, bytes above 0x7F and a last
// section without keys. Several tests compare against this exact text, so a change here has to be
// carried into them.
const std::string kSample = "; collector settings\r\n"
                            "[Connect]\r\n"
                            "DataBase = localhost:/var/ats/ats.fdb \r\n"
                            "; the key below is written by hand\r\n"
                            "SQLUserName=crypto!xyz\r\n"
                            "this line means nothing\r\n"
                            "\r\n"
                            "[ATS]\r\n"
                            "ATS_NAME=\xCE\xF4\xE8\xF1\r\n" // "Офис" in cp1251
                            "Port=23\r\n"
                            "\r\n"
                            "[Empty]\r\n";

// Keeps the permission bits and drops the file type; a file that cannot be examined throws instead
// of passing for mode 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    return st.st_mode & 0777;
}

TEST(IniFile, UnchangedFileIsWrittenBackByteForByte) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    writeFile(path, kSample);
    IniFile ini(path);
    // The text in memory is compared first, which separates a loading error from one made while
    // saving.
    EXPECT_EQ(ini.text(), kSample);
    ini.save();
    EXPECT_EQ(readFile(path), kSample);
}

TEST(IniFile, ReadsValuesTrimmedAndIgnoresCase) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    writeFile(path, kSample);
    const IniFile ini(path);
    EXPECT_EQ(ini.readString("connect", "DATABASE"), "localhost:/var/ats/ats.fdb");
    EXPECT_EQ(ini.readString("ATS", "ATS_NAME"), "\xCE\xF4\xE8\xF1");
    EXPECT_EQ(ini.readInt("ats", "port", 0), 23);
    EXPECT_EQ(ini.readString("ATS", "Missing", "fallback"), "fallback");
    EXPECT_EQ(ini.readString("Nowhere", "Port", "x"), "x");
    EXPECT_TRUE(ini.hasSection("empty"));
    // A line without "=" stays in the file but counts as no key, so keys() leaves it out as well.
    EXPECT_FALSE(ini.hasKey("Connect", "this line means nothing"));
    EXPECT_EQ(ini.keys("Connect"), (std::vector<std::string>{"DataBase", "SQLUserName"}));
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Connect", "ATS", "Empty"}));
}

TEST(IniFile, RewritingKeepsCommentsOrderAndUnknownLines) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    writeFile(path, kSample);
    IniFile ini(path);
    // The name matches "Port" despite its case, so the line is replaced where it stands; a second
    // "port" line would leave two values for one key.
    ini.writeString("ATS", "port", "2300");         // changed in place, key keeps its spelling
    // The section's last line is the last one that is not blank. The key therefore goes under
    // "this line means nothing" and the blank line still separates [Connect] from [ATS].
    ini.writeString("Connect", "SQLRoleName", "R"); // new key: after the section's last line
    ini.writeInt("Telnet", "Port", 23);             // new section at the end
    // [Telnet] already follows [Empty] at this point, so the key must be inserted in the middle of
    // the file, not appended. A true value is stored as 1.
    ini.writeBool("Empty", "On", true);
    EXPECT_TRUE(ini.isModified());
    ini.save();
    // Saving clears the flag, so it tells whether memory holds changes that are not yet on disk.
    EXPECT_FALSE(ini.isModified());
    EXPECT_EQ(readFile(path), "; collector settings\r\n"
                              "[Connect]\r\n"
                              "DataBase = localhost:/var/ats/ats.fdb \r\n"
                              "; the key below is written by hand\r\n"
                              "SQLUserName=crypto!xyz\r\n"
                              "this line means nothing\r\n"
                              "SQLRoleName=R\r\n"
                              "\r\n"
                              "[ATS]\r\n"
                              "ATS_NAME=\xCE\xF4\xE8\xF1\r\n"
                              "Port=2300\r\n"
                              "\r\n"
                              "[Empty]\r\n"
                              "On=1\r\n"
                              "\r\n"
                              "[Telnet]\r\n"
                              "Port=23\r\n");
}

TEST(IniFile, DeletesKeysAndSections) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    writeFile(path, kSample);
    IniFile ini(path);
    ini.deleteKey("ATS", "ATS_NAME");
    // Erasing takes the heading and its keys, and matches the name without regard to case.
    ini.eraseSection("connect");
    ini.save();
    const IniFile again(path);
    EXPECT_FALSE(again.hasKey("ATS", "ATS_NAME"));
    EXPECT_FALSE(again.hasSection("Connect"));
    EXPECT_EQ(again.readInt("ATS", "Port", 0), 23);
    // The first 22 bytes are the opening comment and its line end. It stands before the first
    // heading, so it belongs to no section and outlives [Connect].
    EXPECT_EQ(readFile(path).substr(0, 22), "; collector settings\r\n");
}

TEST(IniFile, IntegersAndBooleans) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    writeFile(path, "[S]\nplus=+5\nminus=-7\nword=five\nmixed=5x\nempty=\n"
                    "one=1\nzero=0\ntrue=TRUE\nfalse=false\ntwo=2\n");
    const IniFile ini(path);
    // 99 occurs nowhere in the file, so getting it means the default was used. A sign is accepted,
    // but the whole value must be a number: "5x" is not read as 5.
    const std::pair<const char*, int> ints[] = {{"plus", 5},   {"minus", -7}, {"word", 99},
                                                {"mixed", 99}, {"empty", 99}, {"missing", 99}};
    for (const auto& [key, expected] : ints)
        EXPECT_EQ(ini.readInt("S", key, 99), expected) << key;

    struct BoolCase {
        const char* key;
        bool ifDefaultFalse;
        bool ifDefaultTrue;
    };
    // Each key is read with both defaults. Equal columns mean the file decided, as with "two",
    // where a number other than 0 counts as true. Differing columns mean the default came through,
    // for a missing key or for text that is neither a number nor true or false.
    const BoolCase bools[] = {{"one", true, true},     {"zero", false, false}, {"true", true, true},
                              {"false", false, false}, {"two", true, true},    {"word", false, true},
                              {"missing", false, true}};
    for (const BoolCase& c : bools) {
        EXPECT_EQ(ini.readBool("S", c.key, false), c.ifDefaultFalse) << c.key;
        EXPECT_EQ(ini.readBool("S", c.key, true), c.ifDefaultTrue) << c.key;
    }
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedOnSave) {
    TempFolder folder;
    const std::string path = folder.file("new.ini");
    IniFile ini(path);
    EXPECT_TRUE(ini.sections().empty());
    // Opening and reading must not create the file; that waits for save().
    EXPECT_FALSE(std::filesystem::exists(path));
    ini.writeString("Connect", "DataBase", "ats.fdb");
    ini.save();
    // A new file gets CRLF line ends, and its first section has no blank line above it.
    EXPECT_EQ(readFile(path), "[Connect]\r\nDataBase=ats.fdb\r\n");
}

TEST(IniFile, UnixLineEndsAndMissingFinalLineEndStay) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    writeFile(path, "[A]\nx=1");
    IniFile ini(path);
    ini.writeString("A", "y", "2");
    ini.save();
    // The added line takes the LF used by the file. The old last line had no line end, so one is
    // put before "y=2" and the file still ends without one.
    EXPECT_EQ(readFile(path), "[A]\nx=1\ny=2");
}

TEST(IniFile, SavePermissions) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    IniFile ini(path);
    ini.writeString("Connect", "SQLPassword", "crypto!x");
    // There is no file yet, so this covers creating one with owner-only access.
    ini.save(IniFile::Permissions::OwnerOnly);
    EXPECT_EQ(modeOf(path), 0600u);
    // A later ordinary save does not open the file up again.
    ini.writeString("Connect", "DataBase", "ats.fdb");
    ini.save();
    EXPECT_EQ(modeOf(path), 0600u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(IniFile, SaveFailureNamesThePath) {
    TempFolder folder;
    const std::string path = folder.file("no-such-folder/a.ini");
    // The missing folder goes unnoticed here, because a path that cannot be read counts as an
    // empty file. The error comes from save().
    IniFile ini(path);
    ini.writeString("A", "x", "1");
    try {
        ini.save();
        FAIL() << "saving into a missing folder succeeded";
    } catch (const std::runtime_error& e) {
        // The message has to contain the full path, so that a user can tell which file failed.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

TEST(IniFile, RefusesValuesThatWouldBreakTheFile) {
    TempFolder folder;
    IniFile ini(folder.file("a.ini"));
    // A line break would split the value into two lines, and a key with "=" would be cut at its
    // first "=" on reading: "x=y" would come back as key "x".
    EXPECT_THROW(ini.writeString("A", "x", "line\r\nbreak"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("A", "x=y", "1"), std::invalid_argument);
    EXPECT_THROW(ini.writeString("", "x", "1"), std::invalid_argument);
    // Arguments are checked before anything changes, so a refused write leaves nothing to save.
    EXPECT_FALSE(ini.isModified());
}

TEST(IniFile, EveryValueReadsBackAsWritten) {
    std::string allBytes;
    for (int i = 0; i < 256; ++i) {
        // Line breaks are left out because writeString refuses them. The other 254 byte values
        // must survive, the zero byte among them.
        if (i != '\r' && i != '\n')
            allBytes += static_cast<char>(i);
    }
    // Written as they are, the blanks at both ends would be trimmed and "quoted" would lose its
    // quotes. A lone or unpaired quote must not be mistaken for such a pair, and in "a=b;c" the
    // second "=" and the semicolon belong to the value.
    const std::string values[] = {
        allBytes, "  blanks at both ends ", "\tx", "\"quoted\"", "'single'", "\"", "'", "\"half", "",
        "a=b;c"};
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    IniFile ini(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        ini.writeString("A", "v" + std::to_string(i), values[i]);
    ini.save();
    const IniFile again(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(again.readString("A", "v" + std::to_string(i)), values[i]) << i;
}

TEST(IniFile, QuotesAroundAValueAreTakenOff) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    writeFile(path, "[A]\ndouble = \"  padded  \" \nsingle='x'\nmixed=\"x'\ninner=a\"b\"c\n");
    const IniFile ini(path);
    // The blank after the closing quote is trimmed first; otherwise the value would not end in a
    // quote and the pair would be missed. Blanks inside the quotes are kept.
    EXPECT_EQ(ini.readString("A", "double"), "  padded  ");
    EXPECT_EQ(ini.readString("A", "single"), "x");
    // Quotes come off only as an equal pair at both ends, so a mixed pair and quotes inside the
    // value stay.
    EXPECT_EQ(ini.readString("A", "mixed"), "\"x'");
    EXPECT_EQ(ini.readString("A", "inner"), "a\"b\"c");
}

} // namespace
} // namespace ats::cnst
