/*
 * Turns the ini file into the settings the client runs with, and the factory file into the
 * defaults for the database login. The defaults are a parameter of readClientSettings, so they
 * have to be loaded first. Reading can also write: plain credentials are stored back scrambled,
 * and the file's permissions are narrowed at the end.
 */
#include "client/core/ClientSettings.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/AtsIni.h"

#include <algorithm>
#include <stdexcept>

namespace ats::client {

ClientFactoryDefaults ClientFactoryDefaults::load(const std::filesystem::path& programDir) {
    ClientFactoryDefaults defaults;
    const cnst::IniFile file((programDir / kFileName).string());
    // The member's initial value is passed as the fallback, so without the key the user name stays
    // "sysdba" and the password below stays empty.
    defaults.sqlUserName = file.readString("Connect", "SQLUserName", defaults.sqlUserName);
    defaults.sqlPassword = file.readString("Connect", "SQLPassword", defaults.sqlPassword);
    return defaults;
}

void restrictToOwner(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code missing;
    // The overload with an error code does not throw for a missing file. Any failure to get the
    // status ends the function quietly, whereas a failure to change the mode below throws.
    const fs::file_status status = fs::status(path, missing);
    if (missing || !fs::exists(status))
        return;
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    // The mode is replaced only when group or others hold some right: 0644 becomes 0600, while
    // 0400 stays as it is and does not gain write access.
    if ((status.permissions() & others) != fs::perms::none)
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

ClientSettings readClientSettings(cnst::IniFile& ini, const std::filesystem::path& programDir,
                                  const ClientFactoryDefaults& defaults, SettingsProblems& problems) {
    ClientSettings s;
    bool rewritten = false;

    s.DataBase = ini.readString(ini::kConnect, "DataBase");
    s.SQLUserName =
        cnst::readScrambledKey(ini, ini::kConnect, "SQLUserName", rewritten, defaults.sqlUserName, "sysdba");
    // The factory password is given twice: as the fallback for a missing key and as the one value
    // that may stay in the file unscrambled.
    s.SQLPassword = cnst::readScrambledKey(ini, ini::kConnect, "SQLPassword", rewritten, defaults.sqlPassword,
                                           defaults.sqlPassword);
    // Testing for the key first keeps "no role" (no value) apart from a role that is present but
    // empty.
    if (ini.hasKey(ini::kConnect, "SQLRoleName"))
        s.SQLRoleName = cnst::readScrambledKey(ini, ini::kConnect, "SQLRoleName", rewritten);

    s.ReportLanguage = ini.readString("ReportSettings", "ReportLanguage");
    s.PathFrf = cnst::folderWithFinalSlash(
        ini.readString("ReportSettings", "PathFrf", (programDir / "Report.FRF").string()));

    s.FileLogBackup = ini.readString("Log", "FileLogBackup");
    s.MakeLogBackup = ini.readBool("Log", "MakeLogBackup", false);
    s.DeleteTempBaseAfterRestore = ini.readBool("Backup", "DeleteTempBaseAfterRestore", true);

    s.psProgramLanguage = ini.readString(ini::kProgramSettings, "psProgramLanguage", "English");
    s.psLoggedCalledNumbers = ini.readBool(ini::kProgramSettings, "psLoggedCalledNumbers", false);

    s.Export_FileName = ini.readString("Export", "Export_FileName");
    s.Export_FileNameAsDate = ini.readBool("Export", "Export_FileNameAsDate", false);
    s.Export_Template = ini.readString("Export", "Export_Template");

    s.Mail_Host = ini.readString("Mail", "Mail_Host");
    s.Mail_Port = ini.readInt("Mail", "Mail_Port", 25);
    s.Mail_FromAddress = ini.readString("Mail", "Mail_FromAddress");
    s.Mail_Subject = ini.readString("Mail", "Mail_Subject");
    s.Mail_Text = ini.readString("Mail", "Mail_Text");
    s.Export_TextInCp1251 = ini.readBool("Export", "Export_TextInCp1251", true);
    s.Mail_User = ini.readString("Mail", "Mail_User");
    s.Mail_Password = cnst::readScrambledKey(ini, "Mail", "Mail_Password", rewritten);
    s.Mail_StartTLS = ini.readBool("Mail", "Mail_StartTLS", false);
    // Keeps the limit between one second and one hour: 0 or a negative number becomes 1, and 5000
    // becomes 3600.
    s.Mail_Timeout = std::clamp(ini.readInt("Mail", "Mail_Timeout", 60), 1, 3600);

    // Only this key has its failure caught here, so a damaged auto-login password does not stop
    // the start. A runtime_error from the keys above goes to the caller, which ends the start-up.
    try {
        s.AutoLogin_Pass = cnst::readStreamScrambledKey(ini, ini::kAutoLogin, ini::kAutoLoginPass,
                                                        cnst::kStoredPasswordKey, rewritten);
    } catch (const std::runtime_error& error) {
        s.AutoLogin_Pass.clear();
        problems.text += QString::fromUtf8(error.what()) + QStringLiteral("\n");
    }

    s.cbShowTrayIcon_Checked = ini.readBool(ini::kTfMain, "cbShowTrayIcon_Checked", false);

    // The file holds credentials (at least the scrambled auto-login password): keep it private
    // also when it was written by hand or by an older version.
    restrictToOwner(ini.path());
    return s;
}

} // namespace ats::client
