#pragma once

#include "shared/cnst/IniFile.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace ats::client {

// Defaults that stand for the database server's factory settings. They are a deployment setting
// ("factory.ini" beside the program, shared with the collector), not literals in the code.
struct ClientFactoryDefaults {
    std::string sqlUserName = "sysdba";
    std::string sqlPassword;

    static constexpr const char* kFileName = "factory.ini";
    static ClientFactoryDefaults load(const std::filesystem::path& programDir);
};

// The client's ini values, read once at start-up and kept for the whole run. Text values are the
// ini file's bytes (code page 1251).
struct ClientSettings {
    // [Connect]
    std::string DataBase;
    std::string SQLUserName;
    std::string SQLPassword;                // never logged or shown
    std::optional<std::string> SQLRoleName; // only when the key exists
    // [ReportSettings]
    std::string ReportLanguage;
    std::string PathFrf; // ends with a path separator
    // [Log]
    std::string FileLogBackup;
    bool MakeLogBackup = false;
    // [Backup]
    bool DeleteTempBaseAfterRestore = true;
    // [ProgramSettings]
    std::string psProgramLanguage = "English";
    bool psLoggedCalledNumbers = false;
    // [Export]
    std::string Export_FileName;
    bool Export_FileNameAsDate = false;
    std::string Export_Template;
    bool Export_TextInCp1251 = true; // text and CSV exports in code page 1251 (0: UTF-8)
    // [Mail]
    std::string Mail_Host;
    int Mail_Port = 25;
    std::string Mail_FromAddress;
    std::string Mail_Subject;
    std::string Mail_Text;
    // Optional login and STARTTLS for servers that require them (off by default).
    std::string Mail_User;
    std::string Mail_Password; // kept "crypto!"-scrambled; never logged or shown
    bool Mail_StartTLS = false;
    int Mail_Timeout = 60; // seconds a mail session may take at most
    // [AutoLogin]
    std::string AutoLogin_Pass; // never logged or shown
    // [TfMain]
    bool cbShowTrayIcon_Checked = false;
};

// What reading the settings ran into without failing: values that could not be used.
struct SettingsProblems {
    QString text; // one line per problem; empty when there was none
};

namespace ini {
inline constexpr const char* kConnect = "Connect";
inline constexpr const char* kProgramSettings = "ProgramSettings";
inline constexpr const char* kAutoLogin = "AutoLogin";
inline constexpr const char* kAutoLoginPass = "AutoLogin_Pass";
inline constexpr const char* kTfMain = "TfMain";
} // namespace ini

// Reads the settings. Scrambled keys are unscrambled; plain ones are used as typed and written back
// scrambled at once (the user name unless it is "sysdba", the password unless it is the factory
// default); AutoLogin_Pass is always stored stream-scrambled. Whenever the file holds credentials it
// is left readable by its owner only. A stored value that cannot be unscrambled is reported in
// problems and read as empty (the file keeps it for the administrator to correct).
ClientSettings readClientSettings(cnst::IniFile& ini, const std::filesystem::path& programDir,
                                  const ClientFactoryDefaults& defaults, SettingsProblems& problems);

// Leaves the file readable and writable by its owner only (a no-op when it does not exist).
// Throws std::filesystem::filesystem_error when the mode cannot be changed.
void restrictToOwner(const std::string& path);

} // namespace ats::client
