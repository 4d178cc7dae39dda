/*
 * Checks how the client's settings are seeded, read and written back, using a temporary program
 * folder with an ini file and no database. A test plants values with write, calls start, and
 * compares the settings of the new data module with what the file then holds. Because start
 * discards the previous module, a second start shows that values survive in the file itself.
 * Passwords planted as plain text are used at once and scrambled in the file behind the prefix
 * crypto!, with a few exceptions that stay plain.
 */
#include "client/core/ClientSettings.h"
#include "client/core/DataModule.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/IniFile.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace ats;
namespace fs = std::filesystem;

using ats::test::readFile;

// A program folder without any database: the ini file alone.
class ClientSettingsTest : public testing::Test {
protected:
    void SetUp() override { test::prepareClientTestEnvironment(); }

    // Made on first use and kept until start discards it; references taken from it, such as
    // settings(), do not outlive the next start.
    client::DataModule& module() {
        if (!m_module)
            m_module = std::make_unique<client::DataModule>(m_dir.path() / "AtsRingtally",
                                                            client::ClientCommandLine(), m_ui);
        return *m_module;
    }
    // Seeds and reads as a start of the program does; a new data module each time.
    client::SettingsProblems start() {
        // Without the reset, module() would return the old object with the values it has already
        // read.
        m_module.reset();
        module().seedIni();
        return module().readSettings();
    }
    std::string iniPath() const { return (m_dir.path() / "atsringtally.ini").string(); }
    void write(const char* section, const char* key, const std::string& value) {
        cnst::IniFile ini(iniPath());
        ini.writeString(section, key, value);
        ini.save();
    }
    std::string stored(const char* section, const char* key) const {
        return cnst::IniFile(iniPath()).readString(section, key);
    }
    fs::perms permissions() const { return fs::status(iniPath()).permissions() & fs::perms::all; }

    test::TempDir m_dir;
    test::RecordingUi m_ui;
    // Declared last and so destroyed first, while the message recorder handed to it and the folder
    // still exist.
    std::unique_ptr<client::DataModule> m_module;
};

TEST_F(ClientSettingsTest, NewFileIsSeededOnceAndKeptPrivate) {
    start();
    const cnst::IniFile first(iniPath());
    for (const auto& [section, key] :
         std::vector<std::pair<const char*, const char*>>{{"Connect", "DataBase"},
                                                          {"Log", "FileLogBackup"},
                                                          {"Log", "MakeLogBackup"},
                                                          {"Export", "Export_FileName"},
                                                          {"Export", "Export_FileNameAsDate"},
                                                          {"Export", "Export_Template"},
                                                          {"Mail", "Mail_Host"},
                                                          {"Mail", "Mail_Port"},
                                                          {"Mail", "Mail_FromAddress"},
                                                          {"Mail", "Mail_Subject"},
                                                          {"Mail", "Mail_Text"}})
        EXPECT_TRUE(first.hasKey(section, key)) << section << "/" << key;
    // An empty password is stored as the bare prefix, which reads back as empty.
    EXPECT_EQ(stored("AutoLogin", "AutoLogin_Pass"), "crypto!");
    EXPECT_EQ(permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // A second start must not add, reorder or scramble anything again: the file stays the same
    // byte for byte.
    const std::string before = readFile(iniPath());
    start();
    EXPECT_EQ(readFile(iniPath()), before);
    EXPECT_TRUE(m_ui.boxes.empty());
}

TEST_F(ClientSettingsTest, DefaultsOfAbsentKeys) {
    start();
    const client::ClientSettings& s = module().settings();
    EXPECT_EQ(s.SQLUserName, "sysdba");
    EXPECT_FALSE(s.SQLRoleName.has_value());
    EXPECT_EQ(s.psProgramLanguage, "English");
    EXPECT_FALSE(s.psLoggedCalledNumbers);
    EXPECT_EQ(s.Mail_Port, 25);
    EXPECT_TRUE(s.DeleteTempBaseAfterRestore);
    EXPECT_EQ(s.PathFrf, (m_dir.path() / "Report.FRF").string() + "/");
    EXPECT_TRUE(s.AutoLogin_Pass.empty());
    EXPECT_EQ(module().effectiveDatabase(), (m_dir.path() / "ats.fdb").string());
}

TEST_F(ClientSettingsTest, PlainPasswordIsUsedThenStoredScrambled) {
    write("Connect", "SQLPassword", "s3cr3t");
    start();
    EXPECT_EQ(module().settings().SQLPassword, "s3cr3t");
    const std::string scrambled = stored("Connect", "SQLPassword");
    EXPECT_TRUE(scrambled.starts_with("crypto!")) << scrambled;
    EXPECT_EQ(scrambled.find("s3cr3t"), std::string::npos);

    // The second start reads the scrambled form. It must give the same password and leave the
    // stored text as it is, or the value would be scrambled twice.
    start();
    EXPECT_EQ(module().settings().SQLPassword, "s3cr3t");
    EXPECT_EQ(stored("Connect", "SQLPassword"), scrambled);
}

struct KeepPlainCase {
    const char* name;
    const char* key;
    const char* value;
    bool staysPlain;
};

// Googletest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const KeepPlainCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectKeyScrambling : public ClientSettingsTest, public testing::WithParamInterface<KeepPlainCase> {};

// factory.ini is written before start reads it; the stream is a temporary, so the file is flushed
// and closed at the end of that statement. A password equal to the one given there stays plain,
// and so does the user name sysdba; the role is scrambled.
TEST_P(ConnectKeyScrambling, ClientExceptionsStayPlain) {
    // The server's factory password is a deployment setting beside the program.
    std::ofstream(m_dir.path() / "factory.ini") << "[Connect]\nSQLUserName=sysdba\nSQLPassword=masterkey\n";
    const KeepPlainCase& c = GetParam();
    write("Connect", c.key, c.value);
    start();
    const std::string after = stored("Connect", c.key);
    if (c.staysPlain)
        EXPECT_EQ(after, c.value);
    else
        EXPECT_TRUE(after.starts_with("crypto!")) << after;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectKeyScrambling,
                         testing::Values(KeepPlainCase{"user_sysdba", "SQLUserName", "sysdba", true},
                                         KeepPlainCase{"user_other", "SQLUserName", "clerk", false},
                                         KeepPlainCase{"password_default", "SQLPassword", "masterkey", true},
                                         KeepPlainCase{"password_other", "SQLPassword", "other", false},
                                         KeepPlainCase{"role", "SQLRoleName", "RDB$ADMIN", false}),
                         [](const testing::TestParamInfo<KeepPlainCase>& info) {
                             // The names become part of the test names, so they may hold letters,
                             // digits and underscores alone and must differ.
                             return std::string(info.param.name);
                         });

TEST_F(ClientSettingsTest, RoleIsReadOnlyWhenPresent) {
    write("Connect", "SQLRoleName", "ACCOUNTING");
    start();
    ASSERT_TRUE(module().settings().SQLRoleName.has_value());
    EXPECT_EQ(*module().settings().SQLRoleName, "ACCOUNTING");
    // This time the role comes from the scrambled text that the first start left behind.
    start();
    EXPECT_EQ(*module().settings().SQLRoleName, "ACCOUNTING");
}

TEST_F(ClientSettingsTest, AutoLoginPasswordRoundTrip) {
    write("AutoLogin", "AutoLogin_Pass", "Mixed Case 1");
    start();
    EXPECT_EQ(module().settings().AutoLogin_Pass, "Mixed Case 1");
    const std::string scrambled = stored("AutoLogin", "AutoLogin_Pass");
    EXPECT_TRUE(scrambled.starts_with("crypto!"));
    EXPECT_EQ(scrambled.find("Mixed"), std::string::npos);
    start();
    EXPECT_EQ(module().settings().AutoLogin_Pass, "Mixed Case 1");
}

TEST_F(ClientSettingsTest, CorruptScrambledValueIsReportedNotUsed) {
    write("AutoLogin", "AutoLogin_Pass", "crypto!not hex at all");
    // The prefix marks the value as scrambled, but the rest cannot be decoded: the password stays
    // empty, the key is named among the problems, and start still completes.
    const client::SettingsProblems problems = start();
    EXPECT_TRUE(module().settings().AutoLogin_Pass.empty());
    EXPECT_TRUE(problems.text.contains(QStringLiteral("AutoLogin_Pass"))) << problems.text.toStdString();
    // Left for the administrator to correct.
    EXPECT_EQ(stored("AutoLogin", "AutoLogin_Pass"), "crypto!not hex at all");
}

// Text that is no number or no truth value yields the default, 25 and false, while 1 is accepted
// as true.
TEST_F(ClientSettingsTest, ForeignValuesFallBackToDefaults) {
    write("Mail", "Mail_Port", "smtp");
    write("Log", "MakeLogBackup", "maybe");
    write("ProgramSettings", "psLoggedCalledNumbers", "1");
    start();
    EXPECT_EQ(module().settings().Mail_Port, 25);
    EXPECT_FALSE(module().settings().MakeLogBackup);
    EXPECT_TRUE(module().settings().psLoggedCalledNumbers);
}

TEST_F(ClientSettingsTest, ReadableFileIsMadePrivate) {
    write("Connect", "DataBase", "server:/data/ats.fdb");
    // Widened after write, so that start finds an existing file that others can read and narrows
    // it to its owner.
    fs::permissions(iniPath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    start();
    EXPECT_EQ(permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(module().effectiveDatabase(), "server:/data/ats.fdb");
}

} // namespace
