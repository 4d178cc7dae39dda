/*
 * Checks how the collector's settings are read from an ini file, held in memory and written back.
 * A test usually prepares a temporary folder, reads the configuration in full, and then compares
 * three views: the settings in effect, the file's contents and the list of problems. A table that
 * turns each setting into text lets the tests of defaults and of foreign values share one way of
 * looking at them. Changes made through menu switches, dialog values and date formats are often
 * checked by a second configuration read from the same folder, which shows that they really
 * reached the file.
 */
#include "collector/config/CollectorConfig.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/IniFile.h"
#include "tests/config/ConfigFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace ats::config;
using ats::config::test::ConfigFolder;

namespace {

// Gives a bool the form the ini file uses, so expected values can be written as they would stand
// in the file.
std::string flag(bool value) {
    return value ? "1" : "0";
}

// Searches for a part of a message, so the tests depend on the key or path it names and not on its
// wording. An empty list gives false.
bool anyMentions(const std::vector<std::string>& problems, const std::string& text) {
    for (const std::string& problem : problems)
        if (problem.find(text) != std::string::npos)
            return true;
    return false;
}

// One key of the file and how the settings in effect show it.
struct KeyView {
    // The key name without its section; viewOf() looks entries up by it, so it has to be unique in
    // the table.
    const char* key;
    // Renders the setting as text whatever its type, which lets one loop compare strings, numbers
    // and switches alike.
    std::function<std::string(const CollectorSettings&)> value;
};

// Builds the table that connects key names with fields of the settings. A key added here also
// needs a default in the first test, which compares the sizes of the two lists.
std::vector<KeyView> keyViews() {
    using S = const CollectorSettings&;
    // Two entries differ from a plain rendering. psTest_WriteToDB is held by both the parser and
    // the log settings, so it shows two digits, "00" when both are off. SQLRoleName is optional
    // and shows "(none)" when absent, which keeps it apart from an empty role.
    return {
        {"DateSeparatorInLog", [](S s) { return s.parser.DateSeparatorInLog; }},
        {"DateFormatInLog", [](S s) { return s.parser.DateFormatInLog; }},
        {"TimeFormatInLog", [](S s) { return s.parser.TimeFormatInLog; }},
        {"Test_ComPort", [](S s) { return flag(s.logs.Test_ComPort); }},
        {"Meridian_V2_Format1", [](S s) { return flag(s.parser.Meridian_V2_Format1); }},
        {"HiPath3000_Format1", [](S s) { return flag(s.parser.HiPath3000_Format1); }},
        {"psWaitSecondsForStartFireBird",
         [](S s) { return std::to_string(s.program.psWaitSecondsForStartFireBird); }},
        {"psProgramLanguage", [](S s) { return s.program.psProgramLanguage; }},
        {"psMinLengthDialNumber", [](S s) { return std::to_string(s.program.psMinLengthDialNumber); }},
        {"psMinDurationCall", [](S s) { return std::to_string(s.parser.psMinDurationCall); }},
        {"psReconnectToATSWhenDataAbsent",
         [](S s) { return std::to_string(s.link.psReconnectToATSWhenDataAbsent); }},
        {"psReconnectToATSWhenDataAbsent_WriteInATSLog",
         [](S s) { return flag(s.link.psReconnectToATSWhenDataAbsent_WriteInATSLog); }},
        {"psReconnectToATSWhenDataAbsent_SendEmail",
         [](S s) { return flag(s.link.psReconnectToATSWhenDataAbsent_SendEmail); }},
        {"psSMTPServer", [](S s) { return s.mail.psSMTPServer; }},
        {"psSMTPPort", [](S s) { return std::to_string(s.mail.psSMTPPort); }},
        {"psEmail", [](S s) { return s.mail.psEmail; }},
        {"psTransmitChar", [](S s) { return flag(s.link.psTransmitChar); }},
        {"psDontClearSQLSource", [](S s) { return flag(s.updater.psDontClearSQLSource); }},
        {"psShowTrayIcon", [](S s) { return flag(s.program.psShowTrayIcon); }},
        {"psTest_WriteToDB",
         [](S s) { return flag(s.parser.psTest_WriteToDB) + flag(s.logs.psTest_WriteToDB); }},
        {"psTryToExecuteScriptInsteadValidate",
         [](S s) { return flag(s.updater.psTryToExecuteScriptInsteadValidate); }},
        {"psDelayConnectToDataBase", [](S s) { return std::to_string(s.program.psDelayConnectToDataBase); }},
        {"psScanImportDir", [](S s) { return s.program.psScanImportDir; }},
        {"psWriteEveryCallIntoUniqueFile", [](S s) { return s.parser.psWriteEveryCallIntoUniqueFile; }},
        {"psWrite_ATS_Log", [](S s) { return flag(s.logs.psWrite_ATS_Log); }},
        {"psWrite_ATS_Log_Addition", [](S s) { return s.logs.psWrite_ATS_Log_Addition; }},
        {"psWrite_ATS_Log_Format", [](S s) { return std::to_string(s.logs.psWrite_ATS_Log_Format); }},
        {"psWrite_ATS_Log_Dir", [](S s) { return s.logs.psWrite_ATS_Log_Dir; }},
        {"psWrite_ATS_bad_Log", [](S s) { return flag(s.logs.psWrite_ATS_bad_Log); }},
        {"Host", [](S s) { return s.link.telnet.Host; }},
        {"Port", [](S s) { return std::to_string(s.link.telnet.Port); }},
        {"UserName", [](S s) { return s.link.telnet.UserName; }},
        {"Password", [](S s) { return s.link.telnet.Password; }},
        {"miAutoConnectATS_Checked", [](S s) { return flag(s.link.miAutoConnectATS_Checked); }},
        {"miIncludeIncomingCall_Checked", [](S s) { return flag(s.parser.miIncludeIncomingCall_Checked); }},
        {"miIncludeNotAnsweredCall_Checked",
         [](S s) { return flag(s.parser.miIncludeNotAnsweredCall_Checked); }},
        {"miMakeBeep_Checked", [](S s) { return flag(s.parser.miMakeBeep_Checked); }},
        {"miScanImportDir_Checked", [](S s) { return flag(s.program.miScanImportDir_Checked); }},
        {"ServiceIdLogger", [](S s) { return s.service.ServiceIdLogger; }},
        {"ServiceNameLogger", [](S s) { return s.service.ServiceNameLogger; }},
        {"DataBase", [](S s) { return s.connect.DataBase; }},
        {"SQLUserName", [](S s) { return s.connect.SQLUserName; }},
        {"SQLPassword", [](S s) { return s.connect.SQLPassword; }},
        {"SQLRoleName", [](S s) { return s.connect.SQLRoleName.value_or("(none)"); }},
        {"ComPort", [](S s) { return s.link.comPort.Port; }},
    };
}

// The result refers to an element of the given vector, so the vector must outlive it; passing a
// temporary keyViews() and keeping the reference would leave it dangling.
const KeyView& viewOf(const std::vector<KeyView>& views, const std::string& key) {
    for (const KeyView& view : views)
        if (key == view.key)
            return view;
    // An unknown key throws, so a misspelled name fails the test with the name in the message.
    throw std::invalid_argument("no view of " + key);
}

} // namespace

TEST(CollectorConfigTest, AMissingIniFileGivesEveryDefault) {
    ConfigFolder folder;
    // No file has been written to the folder, so every value below comes from the defaults or from
    // the factory settings.
    const auto config = folder.readAll();
    // The folder defaults are built from the program folder, which differs from run to run. User
    // name and password are those of the factory settings, not empty strings.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DateSeparatorInLog", ""},
        {"DateFormatInLog", ""},
        {"TimeFormatInLog", ""},
        {"Test_ComPort", "0"},
        {"Meridian_V2_Format1", "0"},
        {"HiPath3000_Format1", "0"},
        {"psWaitSecondsForStartFireBird", "5"},
        {"psProgramLanguage", "English"},
        {"psMinLengthDialNumber", "0"},
        {"psMinDurationCall", "0"},
        {"psReconnectToATSWhenDataAbsent", "0"},
        {"psReconnectToATSWhenDataAbsent_WriteInATSLog", "1"},
        {"psReconnectToATSWhenDataAbsent_SendEmail", "0"},
        {"psSMTPServer", ""},
        {"psSMTPPort", "25"},
        {"psEmail", ""},
        {"psTransmitChar", "0"},
        {"psDontClearSQLSource", "0"},
        {"psShowTrayIcon", "1"},
        {"psTest_WriteToDB", "00"},
        {"psTryToExecuteScriptInsteadValidate", "0"},
        {"psDelayConnectToDataBase", "0"},
        {"psScanImportDir", folder.programFolder() + "ImportLog/"},
        {"psWriteEveryCallIntoUniqueFile", ""},
        {"psWrite_ATS_Log", "1"},
        {"psWrite_ATS_Log_Addition", ""},
        {"psWrite_ATS_Log_Format", "0"},
        {"psWrite_ATS_Log_Dir", folder.programFolder()},
        {"psWrite_ATS_bad_Log", "1"},
        {"Host", "127.0.0.1"},
        {"Port", "23"},
        {"UserName", ""},
        {"Password", ""},
        {"miAutoConnectATS_Checked", "0"},
        {"miIncludeIncomingCall_Checked", "1"},
        {"miIncludeNotAnsweredCall_Checked", "1"},
        {"miMakeBeep_Checked", "0"},
        {"miScanImportDir_Checked", "0"},
        {"ServiceIdLogger", ""},
        {"ServiceNameLogger", "ATS Ringtally - Logger (Telnet)"},
        {"DataBase", ""},
        {"SQLUserName", test::kFactoryUser},
        {"SQLPassword", test::kFactoryPassword},
        {"SQLRoleName", "(none)"},
        {"ComPort", "COM2"},
    };
    const auto views = keyViews();
    // Fatal, because the loop below goes through the expected list only: a view without a default
    // would otherwise go unnoticed.
    ASSERT_EQ(expected.size(), views.size()) << "every key the test knows has a default here";
    for (const auto& [key, value] : expected)
        EXPECT_EQ(viewOf(views, key).value(config->settings()), value) << key;
    // The service name is the display name with blanks and punctuation left out: "ATS Ringtally -
    // Logger (Telnet)" becomes "ATSRingtallyLoggerTelnet".
    EXPECT_EQ(config->settings().service.serviceName, "ATSRingtallyLoggerTelnet");
    EXPECT_EQ(config->settings().mail.serviceDisplayName, "ATS Ringtally - Logger (Telnet)");
    // A missing file is a normal first start and reports no problem, unlike the unreadable one in
    // the next test. The streamed front() is evaluated only on failure, when the list has an
    // element.
    EXPECT_TRUE(config->problems().empty()) << config->problems().front();
}

TEST(CollectorConfigTest, AFileThatCannotBeReadGivesDefaultsAndIsNeverWritten) {
    ConfigFolder folder;
    // A directory under the file's name fails to open as a file whatever rights the test runs
    // with, which removing the read permission would not ensure for a privileged user.
    fs::create_directory(folder.iniPath()); // a folder where the file should be cannot be read as one
    const auto config = folder.readAll();

    EXPECT_FALSE(config->iniReadable());
    EXPECT_EQ(config->settings().connect.SQLUserName, test::kFactoryUser);
    EXPECT_EQ(config->settings().link.telnet.Port, 23);
    EXPECT_EQ(config->settings().program.psScanImportDir, folder.programFolder() + "ImportLog/");
    // A copy of the list, so it can be examined after the call; it must hold one message that
    // names the path.
    const auto problems = config->problems();
    ASSERT_EQ(problems.size(), 1u) << "reported once, not at every read";
    EXPECT_NE(problems.front().find(folder.iniPath()), std::string::npos) << problems.front();

    // Takes the read problem out of the list, so the message found further down must come from the
    // failed write.
    config->takeProblems();
    // The switch changes in memory although it cannot be stored. The caller learns of the failed
    // write from the problem list and not from an exception.
    config->setMenuSwitch("miMakeBeep", true);
    EXPECT_TRUE(config->settings().parser.miMakeBeep_Checked) << "the switch holds for this run";
    EXPECT_TRUE(anyMentions(config->takeProblems(), folder.iniPath()));
    // This group of keys includes miMakeBeep_Checked, so an ordinary reconnect takes it from the
    // file again. With an unreadable file that would put back the default 0 and undo the switch.
    config->readAtDatabaseConnection();
    EXPECT_TRUE(config->settings().parser.miMakeBeep_Checked) << "a reconnect keeps the run's change";
    // The directory is still in place, so the attempt to write did not replace it with a file.
    EXPECT_TRUE(fs::is_directory(folder.iniPath()));
}

TEST(CollectorConfigTest, ForeignValuesFallBackToTheDefaultWithAProblemNamingTheKey) {
    // One bad line for the file, the name under which keyViews() shows the setting, and the text
    // expected there after reading.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* viewKey;
        std::string inEffect;
    };
    // The values fail in different ways: not a number, a fraction, a negative, or a number out of
    // range, such as 70000 for a port that ends at 65535. Switches take neither "yes" nor "on".
    // The separator "./" is the exception to falling back: its first character is kept, and the
    // problem is still reported.
    const Case cases[] = {
        {"ProgramSettings", "psSMTPPort", "twenty-five", "psSMTPPort", "25"},
        {"ProgramSettings", "psSMTPPort", "70000", "psSMTPPort", "25"},
        {"ProgramSettings", "psWrite_ATS_Log_Format", "4", "psWrite_ATS_Log_Format", "0"},
        {"ProgramSettings", "psWaitSecondsForStartFireBird", "-3", "psWaitSecondsForStartFireBird", "5"},
        {"ProgramSettings", "psMinDurationCall", "1.5", "psMinDurationCall", "0"},
        {"ProgramSettings", "psDelayConnectToDataBase", "soon", "psDelayConnectToDataBase", "0"},
        {"ProgramSettings", "psWrite_ATS_Log", "perhaps", "psWrite_ATS_Log", "1"},
        {"ProgramSettings", "psShowTrayIcon", "yes", "psShowTrayIcon", "1"},
        {"TfMain", "miMakeBeep_Checked", "on", "miMakeBeep_Checked", "0"},
        {"ProgramSettings", "psProgramLanguage", "../../etc/passwd", "psProgramLanguage", "English"},
        {"ATS", "DateSeparatorInLog", "./", "DateSeparatorInLog", "."},
        {"Telnet", "Port", "0", "Port", "23"},
    };
    const auto views = keyViews();
    for (const Case& c : cases) {
        // Each case gets a folder of its own, so the problem found can come only from the one key
        // written there.
        ConfigFolder folder;
        folder.writeIni(std::string("[") + c.section + "]\r\n" + c.key + "=" + c.value + "\r\n");
        const auto config = folder.readAll();
        EXPECT_EQ(viewOf(views, c.viewKey).value(config->settings()), c.inEffect) << c.key << "=" << c.value;
        // The key must be named even where the default equals what the operator may have meant, as
        // with psShowTrayIcon=yes, which ends up as 1 either way.
        EXPECT_TRUE(anyMentions(config->problems(), c.key)) << c.key << "=" << c.value;
    }
}

TEST(CollectorConfigTest, KeysAreReadWhenTheirGroupIsRead) {
    ConfigFolder folder;
    CollectorConfig config(folder.programDir(), folder.iniPath());
    // The three groups are read one by one here, where other tests use readAll(), because the test
    // needs to change the file between two reads.
    config.readAtProgramStart();
    config.readAtWindowCreation();
    config.readAtDatabaseConnection();

    // An edit of the file meanwhile reaches the keys read at every connection, and only those.
    folder.writeIni("[ProgramSettings]\r\npsMinDurationCall=30\r\npsWrite_ATS_Log_Format=2\r\n"
                    "[TfMain]\r\nmiMakeBeep_Checked=1\r\n");
    // Repeats only the database connection step, as a reconnect would. The log format and the beep
    // follow the file, while the minimal duration stays 0 although the file says 30.
    config.readAtDatabaseConnection();
    EXPECT_EQ(config.settings().logs.psWrite_ATS_Log_Format, 2);
    EXPECT_TRUE(config.settings().parser.miMakeBeep_Checked);
    EXPECT_EQ(config.settings().parser.psMinDurationCall, 0) << "read at window creation only";
}

TEST(CollectorConfigTest, ConnectKeysAndTheTelnetPasswordAreScrambledInTheFile) {
    ConfigFolder folder;
    // All values are written in plain text, as an operator editing the file by hand would leave
    // them.
    folder.writeIni("[Connect]\r\nDataBase=pbxhost:/data/ats.fdb\r\nSQLUserName=sysdba\r\n"
                    "SQLPassword=db-secret\r\nSQLRoleName=COLLECTOR\r\n[Telnet]\r\nPassword=pbx-secret\r\n");
    // Reading does two things here: it returns the plain values, and it rewrites the file with the
    // secrets scrambled. The checks on the file below depend on this call having run.
    const auto config = folder.readAll();
    const CollectorSettings& s = config->settings();
    EXPECT_EQ(s.connect.DataBase, "pbxhost:/data/ats.fdb");
    EXPECT_EQ(s.connect.SQLUserName, "sysdba");
    EXPECT_EQ(s.connect.SQLPassword, "db-secret");
    EXPECT_EQ(s.connect.SQLRoleName.value_or(""), "COLLECTOR");
    EXPECT_EQ(s.link.telnet.Password, "pbx-secret");

    // Opened after readAll(), so it sees the rewritten file. DataBase is not among the keys
    // checked for the prefix.
    const ats::cnst::IniFile file(folder.iniPath());
    for (const auto& [section, key] :
         std::vector<std::pair<std::string, std::string>>{{"Connect", "SQLUserName"},
                                                          {"Connect", "SQLPassword"},
                                                          {"Connect", "SQLRoleName"},
                                                          {"Telnet", "Password"}})
        EXPECT_TRUE(file.readString(section, key).starts_with("crypto!")) << key;
    // Searches the raw text as well, so a plain copy left anywhere in the file, such as an old
    // line beside the new one, would be found.
    const std::string text = folder.iniText();
    for (const char* secret : {"sysdba", "db-secret", "COLLECTOR", "pbx-secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // Read and write for the owner and nothing for group or others. It is checked again after the
    // dialog's write, since rewriting a file can change its mode.
    EXPECT_EQ(folder.iniMode(), 0600u);

    // The settings dialog writes a new Telnet password scrambled as well; both read back.
    DialogSettings values = config->dialogSettings();
    values.Password = "new-pbx-secret";
    config->applyDialogSettings(values);
    EXPECT_EQ(folder.iniText().find("new-pbx-secret"), std::string::npos);
    EXPECT_EQ(folder.iniMode(), 0600u);
    // A new configuration has no memory of the typed password, so it must have been recovered from
    // the scrambled form in the file.
    const auto again = folder.readAll();
    EXPECT_EQ(again->settings().link.telnet.Password, "new-pbx-secret");
    // The database password was scrambled by the first read and must still be readable after the
    // dialog has rewritten the file.
    EXPECT_EQ(again->settings().connect.SQLPassword, "db-secret");
    EXPECT_TRUE(again->problems().empty());
}

TEST(CollectorConfigTest, MenuSwitchesAreInEffectAndWrittenAtOnce) {
    // Pairs the menu item's name with the field it controls, so a switch wired to the wrong field
    // fails.
    struct Case {
        const char* name;
        std::function<bool(const CollectorSettings&)> inEffect;
    };
    const Case cases[] = {
        {"miAutoConnectATS", [](const CollectorSettings& s) { return s.link.miAutoConnectATS_Checked; }},
        {"miIncludeIncomingCall",
         [](const CollectorSettings& s) { return s.parser.miIncludeIncomingCall_Checked; }},
        {"miIncludeNotAnsweredCall",
         [](const CollectorSettings& s) { return s.parser.miIncludeNotAnsweredCall_Checked; }},
        {"miMakeBeep", [](const CollectorSettings& s) { return s.parser.miMakeBeep_Checked; }},
        {"miScanImportDir", [](const CollectorSettings& s) { return s.program.miScanImportDir_Checked; }},
    };
    for (const Case& c : cases) {
        // Both states are needed because the defaults differ: the two include switches start at 1
        // and the others at 0. With a single state, a switch that did nothing would pass for some
        // of them.
        for (const bool checked : {true, false}) {
            ConfigFolder folder;
            const auto config = folder.readAll();
            config->setMenuSwitch(c.name, checked);
            EXPECT_EQ(c.inEffect(config->settings()), checked) << c.name;
            EXPECT_EQ(config->menuSwitch(c.name), checked) << c.name;
            // The key in the file is the item's name with "_Checked" added, so miMakeBeep is
            // stored as miMakeBeep_Checked in the TfMain section.
            EXPECT_EQ(
                ats::cnst::IniFile(folder.iniPath()).readString("TfMain", std::string(c.name) + "_Checked"),
                checked ? "1" : "0")
                << c.name;
            // Reads the file into a second configuration, which shows that the value survives a
            // restart and not only that the text was written.
            EXPECT_EQ(c.inEffect(folder.readAll()->settings()), checked) << c.name;
        }
    }
    ConfigFolder folder;
    // A name that is not one of the switches is a programming error and throws, where a failed
    // write is only recorded as a problem.
    EXPECT_THROW(folder.readAll()->setMenuSwitch("miExit", true), std::invalid_argument);
}

TEST(CollectorConfigTest, FoldersAreKeptWithAFinalSlash) {
    ConfigFolder folder;
    // The three folders are given without a final slash, and the additional log, which is a file,
    // has blanks around it.
    folder.writeIni(
        "[ProgramSettings]\r\npsScanImportDir=/srv/import\r\npsWrite_ATS_Log_Dir=/var/log/ats\r\n"
        "psWriteEveryCallIntoUniqueFile=/srv/calls\r\npsWrite_ATS_Log_Addition=  /srv/copy.log  \r\n");
    const auto config = folder.readAll();
    EXPECT_EQ(config->settings().program.psScanImportDir, "/srv/import/");
    EXPECT_EQ(config->settings().logs.psWrite_ATS_Log_Dir, "/var/log/ats/");
    EXPECT_EQ(config->settings().parser.psWriteEveryCallIntoUniqueFile, "/srv/calls/");
    // This setting names a file, so it is trimmed but gets no slash; "/srv/copy.log/" would be a
    // folder.
    EXPECT_EQ(config->settings().logs.psWrite_ATS_Log_Addition, "/srv/copy.log");

    // The same rules must hold for values typed into the dialog, which do not pass through the
    // reading of the file.
    DialogSettings values = config->dialogSettings();
    // Blanks go first and the slash comes after, so " /srv/other " becomes "/srv/other/". In the
    // reverse order the slash would follow the trailing blank.
    values.psScanImportDir = " /srv/other ";
    values.psWrite_ATS_Log_Dir = "/var/log/other";
    values.psWrite_ATS_Log_Addition = " /srv/second.log ";
    config->applyDialogSettings(values);
    // Opened after the values were applied. The file has to hold the normalised form and not the
    // text as typed, and the settings in effect must match it.
    const ats::cnst::IniFile file(folder.iniPath());
    EXPECT_EQ(file.readString("ProgramSettings", "psScanImportDir"), "/srv/other/");
    EXPECT_EQ(file.readString("ProgramSettings", "psWrite_ATS_Log_Dir"), "/var/log/other/");
    EXPECT_EQ(file.readString("ProgramSettings", "psWrite_ATS_Log_Addition"), "/srv/second.log");
    EXPECT_EQ(config->settings().program.psScanImportDir, "/srv/other/");
    EXPECT_EQ(config->settings().logs.psWrite_ATS_Log_Dir, "/var/log/other/");
}

TEST(CollectorConfigTest, DialogValuesOutOfRangeChangeNothing) {
    ConfigFolder folder;
    const auto config = folder.readAll();
    const std::string before = folder.iniText();
    DialogSettings values = config->dialogSettings();
    // A valid change sent along with the bad one. It must not take effect either, which shows that
    // all values are checked before the first is applied.
    values.psMinDurationCall = 20;
    // Format 4 is refused here with an exception, while the same number read from a file falls
    // back to 0 with a problem.
    values.psWrite_ATS_Log_Format = 4;
    EXPECT_THROW(config->applyDialogSettings(values), std::invalid_argument);
    // Put back to a valid format, so the second refusal can be due only to the e-mail address.
    values.psWrite_ATS_Log_Format = 0;
    // A line break inside the address could start a further header in a mail built from it, so
    // such a value must be refused and not stored.
    values.psEmail = "ops@office\r\nBcc: other@example";
    EXPECT_THROW(config->applyDialogSettings(values), std::invalid_argument);
    // Still the default 0 and not 20, after two refused attempts that both carried the valid 20.
    EXPECT_EQ(config->settings().parser.psMinDurationCall, 0);
    EXPECT_EQ(folder.iniText(), before);
}

TEST(CollectorConfigTest, DateFormatsAreWrittenAndRemovedTogether) {
    ConfigFolder folder;
    const auto config = folder.readAll();
    // The separator is given as ". " and kept as ".": it is one character, both in effect and in
    // the file.
    config->writeDateFormats({". ", "dd.mm.yyyy", "hh:nn:ss"});
    EXPECT_EQ(config->settings().parser.DateSeparatorInLog, ".");
    // Read into a separate configuration, so the three values come from the file and not from the
    // memory of the one that wrote them.
    const auto reread = folder.readAll();
    EXPECT_EQ(reread->settings().parser.DateSeparatorInLog, ".");
    EXPECT_EQ(reread->settings().parser.DateFormatInLog, "dd.mm.yyyy");
    EXPECT_EQ(reread->settings().parser.TimeFormatInLog, "hh:nn:ss");

    // Removes the keys instead of writing empty values. hasKey() below can tell the two apart,
    // where reading the value could not.
    config->resetDateFormats();
    const ats::cnst::IniFile file(folder.iniPath());
    for (const char* key : {"DateSeparatorInLog", "DateFormatInLog", "TimeFormatInLog"})
        EXPECT_FALSE(file.hasKey("ATS", key)) << key;
    // The settings in effect are cleared in the same call and return to the empty strings that a
    // missing file gives.
    EXPECT_EQ(config->settings().parser.DateSeparatorInLog, "");
    EXPECT_EQ(config->settings().parser.DateFormatInLog, "");
}

TEST(ServiceIdentityTest, NamesFollowTheDisplayNameAndTheIdentifier) {
    // The lines for the ServiceSettings section and the two names that must follow from them.
    struct Case {
        const char* ini;
        const char* displayName;
        const char* serviceName;
    };
    // The identifier is added to the display name, and the service name is that result reduced to
    // letters and digits with the identifier added once more. With 2, "ATS Ringtally - Logger
    // (Telnet)2" gives "ATSRingtallyLoggerTelnet22". Blanks around the identifier are dropped, the
    // underscore in "PBX_Logger" is left out too, and an empty name counts as no name.
    const Case cases[] = {
        {"", "ATS Ringtally - Logger (Telnet)", "ATSRingtallyLoggerTelnet"},
        {"ServiceIdLogger=2\r\n", "ATS Ringtally - Logger (Telnet)2", "ATSRingtallyLoggerTelnet22"},
        {"ServiceIdLogger=  7 \r\n", "ATS Ringtally - Logger (Telnet)7", "ATSRingtallyLoggerTelnet77"},
        {"ServiceNameLogger=Office PBX_Logger (Main)\r\nServiceIdLogger=B\r\n", "Office PBX_Logger (Main)B",
         "OfficePBXLoggerMainBB"},
        {"ServiceNameLogger=\r\n", "ATS Ringtally - Logger (Telnet)", "ATSRingtallyLoggerTelnet"},
    };
    for (const Case& c : cases) {
        ConfigFolder folder;
        folder.writeIni(std::string("[ServiceSettings]\r\n") + c.ini);
        CollectorConfig config(folder.programDir(), folder.iniPath());
        // The names must be complete after these two steps, without the group that is read at a
        // database connection.
        config.readAtProgramStart();
        config.readAtWindowCreation();
        EXPECT_EQ(config.settings().service.displayName, c.displayName) << c.ini;
        EXPECT_EQ(config.settings().service.serviceName, c.serviceName) << c.ini;
        // Mail carries its own copy of the display name, which has to include the identifier as
        // well, so that messages from several services can be told apart.
        EXPECT_EQ(config.settings().mail.serviceDisplayName, c.displayName) << c.ini;
    }
}
