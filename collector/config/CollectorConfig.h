#pragma once

// The collector's own ini file and the values in effect that come from it.
//
// Keys are read in groups, each at the moment the collector needs them: the service identity at
// program start, most switches and texts when the main window is created, the database, log and
// filter keys at every database connection (so a reconnect after a schema update sees edits made in
// the file meanwhile), and the serial port at the end of start-up. Each group fills the settings
// structs that the other parts of the collector already use.
//
// Nothing here throws over a bad file: a missing or unreadable file, a value that is no number or
// lies out of range, a file that cannot be written: each gives the default (or keeps the change for
// this run only) and a line in problems() that the caller writes to the service log. All text is
// code page 1251 bytes.

#include "collector/formats/ParserSettings.h"
#include "collector/links/LinkSettings.h"
#include "collector/logs/LogSettings.h"
#include "collector/mail/AlarmMail.h"
#include "collector/startup/CollectorDatabase.h"
#include "collector/startup/DatabaseStartup.h"
#include "collector/updater/SchemaUpdater.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/IniFile.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ats::config {

inline constexpr std::string_view kConnect = "Connect";
inline constexpr std::string_view kAts = "ATS";
inline constexpr std::string_view kProgramSettings = "ProgramSettings";
inline constexpr std::string_view kTelnet = "Telnet";
inline constexpr std::string_view kTfMain = "TfMain";
inline constexpr std::string_view kServiceSettings = "ServiceSettings";

// The names the collector is known by as a service.
struct ServiceIdentity {
    // [ServiceSettings] ServiceIdLogger, trimmed: tells several collectors on one computer apart.
    std::string ServiceIdLogger;
    // [ServiceSettings] ServiceNameLogger: the display name before the identifier.
    std::string ServiceNameLogger = cnst::kDefaultServiceDisplayName;
    // ServiceNameLogger followed directly by the identifier.
    std::string displayName = cnst::kDefaultServiceDisplayName;
    // The display name without blanks, "-", "_", "(" and ")", followed once more by the identifier.
    std::string serviceName = cnst::kDefaultServiceName;
};

// serviceIdLogger is trimmed here.
ServiceIdentity makeServiceIdentity(std::string_view serviceNameLogger, std::string_view serviceIdLogger);

// The keys that no other part of the collector keeps a struct for.
struct ProgramSettings {
    // Read at window creation.
    int psWaitSecondsForStartFireBird = 5; // delay of the service's start-up sequence
    std::string psProgramLanguage = "English";
    int psMinLengthDialNumber = 0; // edited in the dialog; no stage of the collector applies it
    bool psShowTrayIcon = true;
    // Read at every database connection.
    int psDelayConnectToDataBase = 0; // seconds to wait before connecting
    std::string psScanImportDir;      // with a final "/"; default: the program folder + "ImportLog/"
    bool miScanImportDir_Checked = false;
};

// Every value in effect that comes from the ini file.
struct CollectorSettings {
    ServiceIdentity service;
    ProgramSettings program;
    formats::ParserSettings parser;
    logs::LogSettings logs;
    links::LinkSettings link;
    mail::AlarmMailSettings mail;
    collector::UpdaterSettings updater;
    collector::ConnectSettings connect;
};

// The date separator and the two formats of the exchange's lines ([ATS]).
struct DateFormats {
    std::string DateSeparatorInLog; // one character; empty: blank, the exchange's default
    std::string DateFormatInLog;    // empty: the exchange's default
    std::string TimeFormatInLog;    // empty: the exchange's default
};

// The ini values the settings dialog edits, written and put in effect together when it closes.
struct DialogSettings {
    int psMinLengthDialNumber = 0;
    int psMinDurationCall = 0;
    int psReconnectToATSWhenDataAbsent = 0;
    bool psReconnectToATSWhenDataAbsent_WriteInATSLog = true;
    bool psReconnectToATSWhenDataAbsent_SendEmail = false;
    std::string psSMTPServer;
    int psSMTPPort = 25;
    std::string psEmail;
    bool psWrite_ATS_Log = true;
    std::string psWrite_ATS_Log_Addition;
    int psWrite_ATS_Log_Format = 0;
    std::string psWrite_ATS_Log_Dir;
    bool psWrite_ATS_bad_Log = true;
    std::string psScanImportDir;
    std::string Host = "127.0.0.1";
    int Port = 23;
    std::string UserName;
    std::string Password; // never logged; written scrambled
};

// The five switches of the Settings menu, by the menu item's name; each is kept in [TfMain] under
// the name followed by "_Checked".
inline constexpr std::array<std::string_view, 5> kMenuSwitches = {
    "miAutoConnectATS", "miIncludeIncomingCall", "miIncludeNotAnsweredCall", "miMakeBeep", "miScanImportDir"};

// Value ranges the reader accepts; anything outside is reported and replaced by the default.
inline constexpr int kMaxStartDelaySeconds = 3600;
inline constexpr int kMaxDataAbsentMinutes = 35791; // the longest interval a millisecond timer holds
inline constexpr int kMaxCallSeconds = 86399;       // a duration is a time of day below 24 hours
inline constexpr int kMaxDialNumberLength = 40;     // the width of DIAL_NUMBER
inline constexpr int kLogFormatCount = 4;

class CollectorConfig final {
public:
    // programDir is the program's folder (defaults and "factory.ini"); iniPath the program's ini file
    // (cnst::programIniPath). Reads the file once; a file that cannot be read is noted in problems()
    // and left alone: nothing is ever written over it, and the values in effect (the defaults, and
    // what menu switches and the dialog change during the run) stay until it can be read again.
    CollectorConfig(std::filesystem::path programDir, std::string iniPath);

    // Each read first loads the file again from disk.
    void readAtProgramStart();       // [ServiceSettings]
    void readAtWindowCreation();     // dates, link, language, filters, mail, tray
    void readAtDatabaseConnection(); // [Connect] (scrambling plain values), logs, switches, folders
    // Reads the keys taken at every database connection and returns what the connect step needs.
    collector::ConnectionTimeSettings readConnectionTimeSettings();
    void readAtStartupEnd(); // [ComPort]

    const CollectorSettings& settings() const noexcept { return m_settings; }
    // The program folder with a final "/", as code page 1251 text like the other folders of the settings.
    std::string programFolder() const;
    const std::filesystem::path& programDir() const noexcept { return m_programDir; }
    const collector::FactoryDefaults& factoryDefaults() const noexcept { return m_factory; }
    const std::string& iniPath() const noexcept { return m_iniPath; }
    bool iniReadable() const noexcept { return m_ini.has_value(); }

    // A menu switch by item name ("miMakeBeep"): put in effect and written to [TfMain] at once.
    // Throws std::invalid_argument for a name that is not one of kMenuSwitches.
    bool menuSwitch(std::string_view name) const;
    void setMenuSwitch(std::string_view name, bool checked);

    // psProgramLanguage: written and in effect at once.
    void setProgramLanguage(const std::string& name);
    // [ComPort]: written and in effect at once; see links::writeComPortSettings.
    void applyComPortSettings(const links::ComPortSettings& settings);
    // A window's own layout (geometry, column widths) under a key of the section named after the
    // window ("TfSettingsSrv"); nullopt when the file has none. Written to the file at once.
    std::optional<std::string> windowValue(std::string_view window, std::string_view key) const;
    void setWindowValue(std::string_view window, std::string_view key, std::string_view value);

    // Removes the three date keys from [ATS] and blanks the values in effect, so the parser uses the
    // exchange type's defaults.
    void resetDateFormats();
    // Writes the three date keys and puts them in effect. The separator keeps its first character.
    void writeDateFormats(const DateFormats& formats);

    // The dialog's values as they are in effect (the log folder is the program folder when none is set).
    DialogSettings dialogSettings() const;
    // Writes the dialog's values (folders with a final "/", the additional log path trimmed, the
    // Telnet password scrambled) and puts them in effect. Throws std::invalid_argument, before
    // anything changes, for a number out of its range or a text with a line break.
    void applyDialogSettings(const DialogSettings& values);

    // What went wrong since the last call, one line each, in order; the list is emptied.
    std::vector<std::string> takeProblems();
    const std::vector<std::string>& problems() const noexcept { return m_problems; }

private:
    void load();
    void note(std::string problem);
    // Saves the file owner-only (it holds the database credentials); a failure is noted.
    void save();
    template <typename Read> auto readSaving(Read read);

    std::filesystem::path m_programDir;
    std::string m_iniPath;
    collector::FactoryDefaults m_factory;
    std::optional<cnst::IniFile> m_ini; // empty while the file cannot be read
    CollectorSettings m_settings;
    std::vector<std::string> m_problems;
    bool m_unreadableNoted = false;
};

} // namespace ats::config
