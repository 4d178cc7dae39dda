/*
 * Checks how programs find, fill and read their ini files, with passwords kept scrambled behind a
 * "crypto!" prefix. A typical test writes a file into a TempFolder, runs a helper on an IniFile
 * and opens the path again with a second IniFile, so that the checks see the disk and not the
 * first object's memory. Reading a scrambled key can itself change the file: a plain value is
 * returned as it is, then stored scrambled with owner-only access, and the rewritten flag reports
 * it. The pair scrambler and the stream scrambler have separate helpers with different rules for
 * missing values.
 */
#include "shared/cnst/AtsIni.h"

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

// Returns the permission bits without the file type, so the result compares directly with values
// such as 0600. A failed stat throws, so a missing file is not taken for one with mode 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    return st.st_mode & 0777;
}

TEST(ProgramIniPath, LowerCaseNameBesideTheProgram) {
    // Just the file name is lowered: the folder "/opt/Ats" keeps its capital, which matters on a
    // case-sensitive file system. An ".exe" ending is dropped in either case, while another dot
    // stays part of the name, so "Ats.Harvester" gives "ats.harvester.ini".
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/ats/AtsHarvester", "/opt/ats/atsharvester.ini"},
        {"/opt/ats/AtsRingtally.EXE", "/opt/ats/atsringtally.ini"},
        {"/opt/ats/AtsRingtally.exe", "/opt/ats/atsringtally.ini"},
        {"/opt/Ats/Ats.Harvester", "/opt/Ats/ats.harvester.ini"},
    };
    for (const auto& [program, expected] : cases)
        EXPECT_EQ(programIniPath(program), expected) << program;
    // A path ending in a slash has no program name to build the ini name from.
    EXPECT_THROW(programIniPath("/opt/ats/"), std::invalid_argument);
}

TEST(SeedIniKeys, FillsOnlyMissingKeys) {
    TempFolder folder;
    const std::string path = folder.file("atsringtally.ini");
    // The file mixes the cases to tell apart: a key present but empty, keys with values of their
    // own, sections lacking some keys, and no Mail section.
    writeFile(path, "[Connect]\r\nDataBase=\r\n[Export]\r\nExport_Template=report.frf\r\n"
                    "[Log]\r\nMakeLogBackup=1\r\n");
    IniFile ini(path);
    EXPECT_TRUE(seedIniKeys(ini));

    // Nothing in this test calls save(), so finding the new keys here shows that seedIniKeys wrote
    // the file itself.
    const IniFile saved(path);
    EXPECT_EQ(saved.readString("Connect", "DataBase", "x"), ""); // existing empty key left alone
    EXPECT_EQ(saved.readString("Export", "Export_Template"), "report.frf");
    EXPECT_TRUE(saved.readBool("Log", "MakeLogBackup", false));
    EXPECT_TRUE(saved.hasKey("Log", "FileLogBackup"));
    // The default is the opposite of the expected result, so false must come from the seeded key
    // and not from a missing one.
    EXPECT_FALSE(saved.readBool("Export", "Export_FileNameAsDate", true));
    EXPECT_TRUE(saved.hasKey("Export", "Export_FileName"));
    // No Mail section before: all five keys now.
    EXPECT_EQ(saved.keys("Mail"), (std::vector<std::string>{"Mail_Host", "Mail_Port", "Mail_FromAddress",
                                                            "Mail_Subject", "Mail_Text"}));
    EXPECT_EQ(saved.readInt("Mail", "Mail_Port", 0), 25);

    // A second run has nothing to add.
    IniFile again(path);
    // The return value says whether keys were added; a complete file gives false.
    EXPECT_FALSE(seedIniKeys(again));
}

TEST(SeedIniKeys, KeepsAnExistingMailPort) {
    TempFolder folder;
    const std::string path = folder.file("atsharvester.ini");
    writeFile(path, "[Mail]\r\nMail_Port=587\r\n");
    IniFile ini(path);
    seedIniKeys(ini);
    // Read from disk with default 0, so 587 is the user's own port, neither replaced by the seeded
    // 25 nor lost.
    EXPECT_EQ(IniFile(path).readInt("Mail", "Mail_Port", 0), 587);
}

TEST(SeedIniKeys, CreatesAMissingFile) {
    TempFolder folder;
    const std::string path = folder.file("atsharvester.ini");
    IniFile ini(path);
    EXPECT_TRUE(seedIniKeys(ini));
    // Sections appear in the order in which they are seeded, which also fixes the layout of a new
    // file.
    EXPECT_EQ(IniFile(path).sections(), (std::vector<std::string>{"Connect", "Log", "Export", "Mail"}));
}

TEST(ScrambledKey, PlainValueIsUsedAndWrittenBackScrambled) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    writeFile(path, "[Connect]\r\nSQLPassword=abc\r\n");
    // Opens the file to other users first, so that the 0600 found below must come from the rewrite
    // and not from the umask.
    std::filesystem::permissions(path, std::filesystem::perms(0644));

    IniFile ini(path);
    bool rewritten = false;
    EXPECT_EQ(readScrambledKey(ini, "Connect", "SQLPassword", rewritten), "abc");
    EXPECT_TRUE(rewritten);

    const std::string stored = IniFile(path).readString("Connect", "SQLPassword");
    EXPECT_TRUE(stored.starts_with("crypto!")) << stored;
    // The prefix has 7 characters and "abc" scrambles to 6, two for each letter: the stored value
    // is 13 long.
    EXPECT_EQ(stored.size(), 7u + 6u);
    EXPECT_EQ(modeOf(path), 0600u);

    IniFile next(path);
    // The flag is still true from the first read, so the false below shows that the call sets it
    // both ways. The prefix marks the value as scrambled, which keeps it from being scrambled
    // twice.
    EXPECT_EQ(readScrambledKey(next, "Connect", "SQLPassword", rewritten), "abc");
    EXPECT_FALSE(rewritten);
}

TEST(ScrambledKey, EveryCp1251CharacterSurvivesTheFile) {
    // Includes an apostrophe at the end, whose second half scrambles to a blank at the end of the value,
    // and the letter whose first half scrambles to a zero byte.
    std::string password;
    for (int c = 0x20; c <= 0xFF; ++c)
        password += static_cast<char>(c);
    // The 224 characters are cut into 100, 100 and 24, because unscrambling reads at most 255
    // characters and each plain one takes two.
    for (const std::string& plain : {password.substr(0, 100), password.substr(100, 100), password.substr(200),
                                     std::string("pass'"), std::string("\xF9\xF9")}) {
        TempFolder folder;
        const std::string path = folder.file("a.ini");
        IniFile ini(path);
        writeScrambledKey(ini, "Connect", "SQLPassword", plain);
        // Unlike the reading helper, which stores its rewrite itself, writing is followed here by
        // an explicit save, and the caller chooses the permissions.
        ini.save(IniFile::Permissions::OwnerOnly);
        IniFile again(path);
        bool rewritten = true;
        EXPECT_EQ(readScrambledKey(again, "Connect", "SQLPassword", rewritten), plain);
        EXPECT_FALSE(rewritten);
    }
}

TEST(ScrambledKey, MissingEmptyAndExemptValuesAreLeftAlone) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    const std::string content = "[Connect]\r\nSQLUserName=sysdba\r\nSQLRoleName=\r\n";
    writeFile(path, content);
    IniFile ini(path);
    bool rewritten = true;
    // The last two arguments are the default and the exempt value. A stored value equal to the
    // exempt one stays readable in the file.
    EXPECT_EQ(readScrambledKey(ini, "Connect", "SQLUserName", rewritten, "sysdba", "sysdba"), "sysdba");
    EXPECT_FALSE(rewritten);
    EXPECT_EQ(readScrambledKey(ini, "Connect", "SQLRoleName", rewritten), "");
    EXPECT_FALSE(rewritten);
    // A missing key yields the default, but the default is not written to the file.
    EXPECT_EQ(readScrambledKey(ini, "Connect", "SQLPassword", rewritten, "default"), "default");
    EXPECT_FALSE(rewritten);
    // Comparing the whole file shows that the three reads changed no byte.
    EXPECT_EQ(readFile(path), content);

    // Without the exemption the default user name is scrambled too.
    EXPECT_EQ(readScrambledKey(ini, "Connect", "SQLUserName", rewritten, "sysdba"), "sysdba");
    EXPECT_TRUE(rewritten);
    EXPECT_TRUE(IniFile(path).readString("Connect", "SQLUserName").starts_with("crypto!"));
}

TEST(StreamScrambledKey, AlwaysStoredScrambled) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    writeFile(path, "[Connect]\r\nDataBase=ats.fdb\r\n");

    // Missing: becomes just the prefix, and the section is created.
    IniFile ini(path);
    bool rewritten = false;
    // Here a missing key is written, unlike with readScrambledKey. The bare prefix stands for an
    // empty password, so the next read finds it scrambled and leaves the file alone.
    EXPECT_EQ(readStreamScrambledKey(ini, "AutoLogin", "AutoLogin_Pass", kStoredPasswordKey, rewritten), "");
    EXPECT_TRUE(rewritten);
    EXPECT_EQ(IniFile(path).readString("AutoLogin", "AutoLogin_Pass"), "crypto!");
    EXPECT_EQ(modeOf(path), 0600u);

    IniFile second(path);
    EXPECT_EQ(readStreamScrambledKey(second, "AutoLogin", "AutoLogin_Pass", kStoredPasswordKey, rewritten),
              "");
    EXPECT_FALSE(rewritten);

    // Plain, with characters whose cipher could be a line break.
    const std::string plain = "\xCF\xE0\xF0\xEE\xEB\xFC\r\n=;";
    // Puts a plain value over the scrambled one, as if edited by hand; lacking the prefix, it is
    // taken as typed and scrambled on the next read.
    second.writeString("AutoLogin", "AutoLogin_Pass", "typed");
    second.save();
    IniFile third(path);
    EXPECT_EQ(readStreamScrambledKey(third, "AutoLogin", "AutoLogin_Pass", kStoredPasswordKey, rewritten),
              "typed");
    EXPECT_TRUE(rewritten);
    writeStreamScrambledKey(third, "AutoLogin", "AutoLogin_Pass", plain, kStoredPasswordKey);
    third.save(IniFile::Permissions::OwnerOnly);

    IniFile fourth(path);
    EXPECT_EQ(readStreamScrambledKey(fourth, "AutoLogin", "AutoLogin_Pass", kStoredPasswordKey, rewritten),
              plain);
    EXPECT_FALSE(rewritten);
    // Rewriting one section must leave the others as they were.
    EXPECT_EQ(fourth.readString("Connect", "DataBase"), "ats.fdb");
}

TEST(StreamScrambledKey, BrokenValueIsReported) {
    TempFolder folder;
    const std::string path = folder.file("a.ini");
    // Both values carry the prefix but cannot be unscrambled. They must raise an error; taking
    // them for plain text would return a wrong password and scramble it over the stored value.
    for (const char* broken : {"crypto!ABC", "crypto!zz"}) {
        writeFile(path, std::string("[AutoLogin]\r\nAutoLogin_Pass=") + broken + "\r\n");
        IniFile ini(path);
        bool rewritten = false;
        EXPECT_THROW(
            readStreamScrambledKey(ini, "AutoLogin", "AutoLogin_Pass", kStoredPasswordKey, rewritten),
            std::runtime_error)
            << broken;
    }
}

} // namespace
} // namespace ats::cnst
