/*
 * Keeps the collector's ini values in memory, grouped by the part of the program that uses them,
 * and writes changes back to the file. Each read at a stage of start-up goes through load() to
 * refresh the file's contents, then turns text keys into checked values through a short-lived
 * KeyReader. Setters validate first, then change the settings in memory, then the ini object, and
 * finish with save(). Failures to load or save the file and unusable values gather as lines in
 * m_problems until takeProblems() collects them. While m_ini is empty, reads of the file's keys
 * are skipped and save() only leaves a note.
 */
#include "collector/config/CollectorConfig.h"

#include "shared/cnst/AtsIni.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/Text.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace ats::config {

namespace {

// Appended straight to programFolder(), which already ends in "/", so this name must not begin
// with one.
constexpr std::string_view kImportFolderName = "ImportLog/";
// Reading a scrambled key rewrites a plain value and saves at once. When that save fails, the
// scrambled value still sits in memory, so reading again gets one key further; three Connect keys
// and the Telnet password bound the number of rounds.
constexpr int kMaxReadRounds = 8;

// Accepts a whole decimal number and nothing around it: "+25" gives 25, while "25s", an empty text
// and a number too large for int give nullopt. The sign is removed by hand because std::from_chars
// does not accept a leading "+".
std::optional<int> parseInt(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing end with the end of the text refuses trailing characters; from_chars alone would
    // report success for "25s" and return 25.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reads keys of the file; every value it cannot use becomes the default and a line
// in problems. An empty value counts as a missing one.
class KeyReader final {
public:
    // Both references are borrowed. A reader must be created after load() and dropped before the
    // next one, because load() may destroy the IniFile it points to.
    KeyReader(const cnst::IniFile& ini, std::vector<std::string>& problems)
        : m_ini(ini), m_problems(problems) {}

    // The common first step of the typed readers below. Nullopt covers both an absent key and
    // "key=", so those readers fall back to the default without adding a problem line.
    std::optional<std::string> raw(std::string_view section, std::string_view key) const {
        if (!m_ini.hasKey(section, key))
            return std::nullopt;
        std::string value = m_ini.readString(section, key);
        if (value.empty())
            return std::nullopt;
        return value;
    }

    // Text is returned as it stands, without trimming or a problem line; callers that need either
    // do it themselves.
    std::string text(std::string_view section, std::string_view key,
                     std::string_view defaultValue = {}) const {
        return raw(section, key).value_or(std::string(defaultValue));
    }

    // Both limits are included. The default is returned without being checked against them, so the
    // caller has to pass one that fits.
    int number(std::string_view section, std::string_view key, int defaultValue, int minimum, int maximum) {
        const auto value = raw(section, key);
        if (!value)
            return defaultValue;
        const auto parsed = parseInt(*value);
        // With limits 1 and 65535, "70000" parses but is too large and "abc" does not parse; both
        // end here with one problem line and the default.
        if (!parsed || *parsed < minimum || *parsed > maximum) {
            reject(section, key, *value,
                   "a number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
            return defaultValue;
        }
        return *parsed;
    }

    // Takes "true" and "false" in any letter case, then falls back to numbers, where 0 is false
    // and any other value is true, so "2" counts as on. A word such as "yes" is reported and gives
    // the default.
    bool flag(std::string_view section, std::string_view key, bool defaultValue) {
        const auto value = raw(section, key);
        if (!value)
            return defaultValue;
        if (cnst::equalsIgnoringAsciiCase(*value, "true"))
            return true;
        if (cnst::equalsIgnoringAsciiCase(*value, "false"))
            return false;
        const auto parsed = parseInt(*value);
        if (!parsed) {
            reject(section, key, *value, "1 or 0");
            return defaultValue;
        }
        return *parsed != 0;
    }

    // A folder, given a final "/"; missing: the default.
    std::string folder(std::string_view section, std::string_view key, std::string_view defaultValue) const {
        const auto value = raw(section, key);
        // Only a value from the file gets the slash added. The default is passed through
        // unchanged, so callers supply it complete, or empty where no folder is meant.
        return value ? cnst::folderWithFinalSlash(*value) : std::string(defaultValue);
    }

    // Only records the line; the caller must put the default in place itself. A port of 70000
    // yields "[ProgramSettings] psSMTPPort=70000 is not a number from 1 to 65535; the default is
    // used".
    void reject(std::string_view section, std::string_view key, std::string_view value,
                std::string_view expected) {
        m_problems.push_back("[" + std::string(section) + "] " + std::string(key) + "=" + std::string(value) +
                             " is not " + std::string(expected) + "; the default is used");
    }

private:
    const cnst::IniFile& m_ini;
    std::vector<std::string>& m_problems;
};

// The counterpart of KeyReader::number for values set from within the program: it throws instead
// of falling back, since the caller can still have the input corrected. Both limits are allowed.
void requireRange(std::string_view key, int value, int minimum, int maximum) {
    if (value < minimum || value > maximum)
        throw std::invalid_argument(std::string(key) + " must lie from " + std::to_string(minimum) + " to " +
                                    std::to_string(maximum) + ", not " + std::to_string(value));
}

// An ini value ends with its line, so the rest of a text with a break would land on a line of its
// own and could be taken for another key. Either "\r" or "\n" is enough to be refused.
void requireOneLine(std::string_view key, std::string_view value) {
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument(std::string(key) + " must not hold a line break");
}

// Trims before cutting, so " . " gives "." and a text of blanks gives an empty string. Taking one
// byte is taking one character, because the settings hold code page 1251 text.
std::string firstCharacter(std::string_view text) {
    const std::string value = cnst::trimmed(text);
    return value.empty() ? std::string() : value.substr(0, 1);
}

// The field of a menu switch, by the menu item's name (const or not, as the settings are).
template <typename Settings> auto switchField(Settings& s, std::string_view name) {
    if (name == kMenuSwitches[0])
        return &s.link.miAutoConnectATS_Checked;
    if (name == kMenuSwitches[1])
        return &s.parser.miIncludeIncomingCall_Checked;
    if (name == kMenuSwitches[2])
        return &s.parser.miIncludeNotAnsweredCall_Checked;
    if (name == kMenuSwitches[3])
        return &s.parser.miMakeBeep_Checked;
    if (name == kMenuSwitches[4])
        return &s.program.miScanImportDir_Checked;
    throw std::invalid_argument("\"" + std::string(name) + "\" is not a switch of the Settings menu");
}

} // namespace

// The identifier enters the service name twice: "ATS Log" with " 2 " gives the display name "ATS
// Log2" and the service name "ATSLog22". With an empty identifier both names come from
// ServiceNameLogger alone.
ServiceIdentity makeServiceIdentity(std::string_view serviceNameLogger, std::string_view serviceIdLogger) {
    ServiceIdentity identity;
    identity.ServiceIdLogger = cnst::trimmed(serviceIdLogger);
    identity.ServiceNameLogger = std::string(serviceNameLogger);
    identity.displayName = identity.ServiceNameLogger + identity.ServiceIdLogger;
    identity.serviceName = cnst::stripNameCharacters(identity.displayName) + identity.ServiceIdLogger;
    return identity;
}

// Fills in the defaults that depend on the program folder or the factory settings, then loads the
// file. The keys are not interpreted yet: until the readAt... methods run, settings() shows
// defaults even when the file holds other values.
CollectorConfig::CollectorConfig(std::filesystem::path programDir, std::string iniPath)
    : m_programDir(std::move(programDir)), m_iniPath(std::move(iniPath)) {
    try {
        // Has to come before the SQL user name and password are copied from m_factory below. If it
        // throws, m_factory keeps its built-in values and construction goes on.
        m_factory = collector::FactoryDefaults::load(m_programDir);
    } catch (const std::runtime_error& error) {
        note(std::string(error.what()) + "; the built-in factory settings are used");
    }
    // programFolder() supplies the separating slash: a program folder "C:/ats" gives
    // "C:/ats/ImportLog/".
    m_settings.program.psScanImportDir = programFolder() + std::string(kImportFolderName);
    m_settings.logs.psWrite_ATS_Log_Dir = programFolder();
    m_settings.connect.SQLUserName = m_factory.sqlUserName;
    m_settings.connect.SQLPassword = m_factory.sqlPassword;
    m_settings.mail.serviceDisplayName = m_settings.service.displayName;
    load();
}

std::string CollectorConfig::programFolder() const {
    // The settings keep it as they keep every folder: code page 1251 text.
    return cnst::folderWithFinalSlash(cnst::storedPath(m_programDir));
}

void CollectorConfig::note(std::string problem) {
    m_problems.push_back(std::move(problem));
}

std::vector<std::string> CollectorConfig::takeProblems() {
    // Hands out the collected lines and leaves an empty list in the same member, so a line is
    // delivered once.
    return std::exchange(m_problems, {});
}

// Reloads an existing IniFile or tries to open one again after an earlier failure, so a file that
// becomes readable is picked up at the next read. Callers must test m_ini afterwards, as a failure
// leaves it empty instead of throwing.
void CollectorConfig::load() {
    try {
        if (m_ini)
            m_ini->reload();
        else
            m_ini.emplace(m_iniPath);
        // A success arms the notice again, so a later failure is reported anew.
        m_unreadableNoted = false;
    } catch (const std::runtime_error& error) {
        // A file that cannot be read is never written either: that would replace what it holds.
        m_ini.reset();
        // Each stage calls load(), so without this flag one lasting failure would add the same
        // line at every read and every reconnect.
        if (!m_unreadableNoted)
            note(std::string(error.what()) + "; the defaults are used and the file is left alone");
        m_unreadableNoted = true;
    }
}

// Callers change m_settings before calling this, so a failed write does not undo the value in
// effect. It is called even when m_ini is empty, because the note about the unwritten change is
// made here.
void CollectorConfig::save() {
    if (!m_ini) {
        note("the ini file " + m_iniPath +
             " could not be read, so the change is not written to it; it holds "
             "for this run only");
        return;
    }
    try {
        m_ini->save(cnst::IniFile::Permissions::OwnerOnly);
    } catch (const std::runtime_error& error) {
        note(std::string(error.what()) + "; the change holds for this run only");
    }
}

// Runs a read that may itself save the file and repeats it after a std::runtime_error. If two
// plain keys fail to save, rounds 1 and 2 each add a note and round 3 returns the values. Other
// exception types pass straight through.
template <typename Read> auto CollectorConfig::readSaving(Read read) {
    for (int round = 1;; ++round) {
        try {
            return read();
        } catch (const std::runtime_error& error) {
            note(std::string(error.what()) + "; the value holds for this run only");
            // The count is tested after the note, so the last failure is recorded too before it is
            // passed on to the caller.
            if (round == kMaxReadRounds)
                throw;
        }
    }
}

void CollectorConfig::readAtProgramStart() {
    load();
    if (!m_ini)
        return; // the values in effect stay: the defaults, or what was changed in this run
    KeyReader keys(*m_ini, m_problems);
    m_settings.service = makeServiceIdentity(
        keys.text(kServiceSettings, "ServiceNameLogger", cnst::kDefaultServiceDisplayName),
        keys.text(kServiceSettings, "ServiceIdLogger"));
    // The mail settings hold their own copy of the display name, which must be refreshed whenever
    // the identity changes.
    m_settings.mail.serviceDisplayName = m_settings.service.displayName;
}

// Reads first and returns afterwards, so the connect step gets the values just taken from the
// file, or those already in effect when it cannot be read.
collector::ConnectionTimeSettings CollectorConfig::readConnectionTimeSettings() {
    readAtDatabaseConnection();
    return {m_settings.connect, m_settings.updater};
}

void CollectorConfig::readAtWindowCreation() {
    load();
    if (!m_ini)
        return; // the values in effect stay: the defaults, or what was changed in this run
    KeyReader keys(*m_ini, m_problems);
    CollectorSettings& s = m_settings;

    // The untrimmed text is kept for the message; the value used comes from firstCharacter().
    const std::string separator = keys.text(kAts, "DateSeparatorInLog");
    s.parser.DateSeparatorInLog = firstCharacter(separator);
    // A value such as "./" is still usable as ".", so this is a note of its own and not a
    // reject(), whose text would claim that the default is used.
    if (cnst::trimmed(separator).size() > 1)
        note("[ATS] DateSeparatorInLog=" + separator + " is longer than one character; only \"" +
             s.parser.DateSeparatorInLog + "\" is used");
    s.parser.DateFormatInLog = keys.text(kAts, "DateFormatInLog");
    s.parser.TimeFormatInLog = keys.text(kAts, "TimeFormatInLog");

    // The link reader appends to the same problem list, so its lines appear in order with those of
    // KeyReader.
    s.link = readSaving([&] { return links::readLinkSettings(*m_ini, &m_problems); });

    s.program.psWaitSecondsForStartFireBird =
        keys.number(kProgramSettings, "psWaitSecondsForStartFireBird", 5, 0, kMaxStartDelaySeconds);
    s.program.psProgramLanguage = keys.text(kProgramSettings, "psProgramLanguage", "English");
    if (s.program.psProgramLanguage.find_first_of("/\\") != std::string::npos) {
        // It names a file of the language folder; a path would lead out of it.
        keys.reject(kProgramSettings, "psProgramLanguage", s.program.psProgramLanguage,
                    "the name of a language file");
        // reject() has only written the problem line; the unusable name is still in the settings
        // until this assignment.
        s.program.psProgramLanguage = "English";
    }
    s.program.psMinLengthDialNumber =
        keys.number(kProgramSettings, "psMinLengthDialNumber", 0, 0, kMaxDialNumberLength);
    s.parser.psMinDurationCall = keys.number(kProgramSettings, "psMinDurationCall", 0, 0, kMaxCallSeconds);
    s.program.psShowTrayIcon = keys.flag(kProgramSettings, "psShowTrayIcon", true);
    s.updater.psDontClearSQLSource = keys.flag(kProgramSettings, "psDontClearSQLSource", false);

    s.mail.psSMTPServer = cnst::trimmed(keys.text(kProgramSettings, "psSMTPServer"));
    s.mail.psSMTPPort = keys.number(kProgramSettings, "psSMTPPort", 25, 1, 65535);
    s.mail.psEmail = cnst::trimmed(keys.text(kProgramSettings, "psEmail"));
    s.mail.serviceDisplayName = s.service.displayName;
    s.mail.psSMTPUser = cnst::trimmed(keys.text(kProgramSettings, "psSMTPUser"));
    s.mail.psSMTPStartTLS = keys.flag(kProgramSettings, "psSMTPStartTLS", false);
    // A plain password in the file is scrambled and saved during this read, which is why it runs
    // inside readSaving(). The rewritten flag is an output the call demands and is not needed
    // here.
    s.mail.psSMTPPassword = readSaving([&] {
        bool rewritten = false;
        return cnst::readScrambledKey(*m_ini, kProgramSettings, "psSMTPPassword", rewritten);
    });
}

// Runs again at each reconnect, so keys read here can be edited in the file while the collector is
// running. Keys read only at window creation keep their values until that read is repeated.
void CollectorConfig::readAtDatabaseConnection() {
    load();
    if (!m_ini)
        return; // the values in effect stay: the defaults, or what was changed in this run
    KeyReader keys(*m_ini, m_problems);
    CollectorSettings& s = m_settings;

    // The factory settings are passed along with the file to the reader of the connect keys. From
    // the link settings read next only the auto-connect switch is taken, so the other link values
    // in effect are not disturbed by a reconnect.
    s.connect = readSaving([&] { return collector::readConnectSettings(*m_ini, m_factory); });
    // The auto-connect switch belongs to the link's keys; their reader already reported the others.
    s.link.miAutoConnectATS_Checked =
        readSaving([&] { return links::readLinkSettings(*m_ini); }).miAutoConnectATS_Checked;

    // One key serves two groups. Reading it once keeps parser and logs in agreement and reports a
    // bad value a single time.
    const bool testWriteToDb = keys.flag(kProgramSettings, "psTest_WriteToDB", false);
    s.parser.psTest_WriteToDB = testWriteToDb;
    s.logs.psTest_WriteToDB = testWriteToDb;
    s.logs.Test_ComPort = keys.flag(kAts, "Test_ComPort", false);
    s.parser.Meridian_V2_Format1 = keys.flag(kAts, "Meridian_V2_Format1", false);
    s.parser.HiPath3000_Format1 = keys.flag(kAts, "HiPath3000_Format1", false);
    s.updater.psTryToExecuteScriptInsteadValidate =
        keys.flag(kProgramSettings, "psTryToExecuteScriptInsteadValidate", false);
    s.program.psDelayConnectToDataBase =
        keys.number(kProgramSettings, "psDelayConnectToDataBase", 0, 0, kMaxStartDelaySeconds);

    s.program.psScanImportDir =
        keys.folder(kProgramSettings, "psScanImportDir", programFolder() + std::string(kImportFolderName));
    // The default is empty, so a missing key leaves this folder unset instead of pointing at the
    // program folder.
    s.parser.psWriteEveryCallIntoUniqueFile =
        keys.folder(kProgramSettings, "psWriteEveryCallIntoUniqueFile", "");

    s.logs.psWrite_ATS_Log = keys.flag(kProgramSettings, "psWrite_ATS_Log", true);
    s.logs.psWrite_ATS_Log_Addition = cnst::trimmed(keys.text(kProgramSettings, "psWrite_ATS_Log_Addition"));
    // Formats count from 0, so with a kLogFormatCount of 4 the accepted values are 0 to 3.
    s.logs.psWrite_ATS_Log_Format =
        keys.number(kProgramSettings, "psWrite_ATS_Log_Format", 0, 0, kLogFormatCount - 1);
    s.logs.psWrite_ATS_Log_Dir = keys.folder(kProgramSettings, "psWrite_ATS_Log_Dir", programFolder());
    s.logs.psWrite_ATS_bad_Log = keys.flag(kProgramSettings, "psWrite_ATS_bad_Log", true);

    // These key names must match what setMenuSwitch() writes: the menu item's name followed by
    // "_Checked".
    s.parser.miIncludeIncomingCall_Checked = keys.flag(kTfMain, "miIncludeIncomingCall_Checked", true);
    s.parser.miIncludeNotAnsweredCall_Checked = keys.flag(kTfMain, "miIncludeNotAnsweredCall_Checked", true);
    s.parser.miMakeBeep_Checked = keys.flag(kTfMain, "miMakeBeep_Checked", false);
    s.program.miScanImportDir_Checked = keys.flag(kTfMain, "miScanImportDir_Checked", false);
}

// Belongs after readAtWindowCreation(), which assigns the whole link group and with it replaces
// comPort.
void CollectorConfig::readAtStartupEnd() {
    load();
    m_settings.link.comPort =
        m_ini ? links::readComPortSettings(*m_ini, &m_problems) : links::ComPortSettings{};
}

bool CollectorConfig::menuSwitch(std::string_view name) const {
    return *switchField(m_settings, name);
}

// switchField() throws for an unknown name before anything is changed or written. For "miMakeBeep"
// the key written is "miMakeBeep_Checked".
void CollectorConfig::setMenuSwitch(std::string_view name, bool checked) {
    *switchField(m_settings, name) = checked;
    if (m_ini)
        m_ini->writeBool(kTfMain, std::string(name) + "_Checked", checked);
    save();
}

void CollectorConfig::setProgramLanguage(const std::string& name) {
    requireOneLine("psProgramLanguage", name);
    m_settings.program.psProgramLanguage = name;
    if (m_ini)
        m_ini->writeString(kProgramSettings, "psProgramLanguage", name);
    save();
}

void CollectorConfig::applyComPortSettings(const links::ComPortSettings& settings) {
    // Checked ahead of the assignment, so settings refused here reach neither the values in effect
    // nor the file.
    links::checkComPortSettings(settings);
    m_settings.link.comPort = settings;
    if (m_ini)
        links::writeComPortSettings(*m_ini, settings);
    save();
}

// Looks at the contents already in memory without loading the file again. Unlike KeyReader::raw, a
// key that is present but empty gives an empty string, not nullopt.
std::optional<std::string> CollectorConfig::windowValue(std::string_view window, std::string_view key) const {
    if (!m_ini || !m_ini->hasKey(window, key))
        return std::nullopt;
    return m_ini->readString(window, key);
}

void CollectorConfig::setWindowValue(std::string_view window, std::string_view key, std::string_view value) {
    requireOneLine(key, value);
    if (m_ini)
        m_ini->writeString(window, key, value);
    save();
}

// Memory and file are cleared together; otherwise the next readAtWindowCreation() would bring the
// old formats back.
void CollectorConfig::resetDateFormats() {
    m_settings.parser.DateSeparatorInLog.clear();
    m_settings.parser.DateFormatInLog.clear();
    m_settings.parser.TimeFormatInLog.clear();
    if (m_ini) {
        m_ini->deleteKey(kAts, "DateSeparatorInLog");
        m_ini->deleteKey(kAts, "DateFormatInLog");
        m_ini->deleteKey(kAts, "TimeFormatInLog");
    }
    save();
}

// The checks come first, so a refused text leaves all three values as they were. The two formats
// are checked before trimming, so even a line break at their end is refused, while the separator
// is cut to one character first.
void CollectorConfig::writeDateFormats(const DateFormats& formats) {
    requireOneLine("DateFormatInLog", formats.DateFormatInLog);
    requireOneLine("TimeFormatInLog", formats.TimeFormatInLog);
    const std::string separator = firstCharacter(formats.DateSeparatorInLog);
    requireOneLine("DateSeparatorInLog", separator);
    m_settings.parser.DateSeparatorInLog = separator;
    m_settings.parser.DateFormatInLog = cnst::trimmed(formats.DateFormatInLog);
    m_settings.parser.TimeFormatInLog = cnst::trimmed(formats.TimeFormatInLog);
    if (m_ini) {
        // The cleaned values are written, not the caller's, so the next read returns what is in
        // effect now.
        m_ini->writeString(kAts, "DateSeparatorInLog", m_settings.parser.DateSeparatorInLog);
        m_ini->writeString(kAts, "DateFormatInLog", m_settings.parser.DateFormatInLog);
        m_ini->writeString(kAts, "TimeFormatInLog", m_settings.parser.TimeFormatInLog);
    }
    save();
}

// Built from memory without loading the file, so it also shows changes that could not be written.
// The Telnet password is handed out here as it is in effect, not in its scrambled form.
DialogSettings CollectorConfig::dialogSettings() const {
    const CollectorSettings& s = m_settings;
    DialogSettings d;
    d.psMinLengthDialNumber = s.program.psMinLengthDialNumber;
    d.psMinDurationCall = s.parser.psMinDurationCall;
    d.psReconnectToATSWhenDataAbsent = s.link.psReconnectToATSWhenDataAbsent;
    d.psReconnectToATSWhenDataAbsent_WriteInATSLog = s.link.psReconnectToATSWhenDataAbsent_WriteInATSLog;
    d.psReconnectToATSWhenDataAbsent_SendEmail = s.link.psReconnectToATSWhenDataAbsent_SendEmail;
    d.psSMTPServer = s.mail.psSMTPServer;
    d.psSMTPPort = s.mail.psSMTPPort;
    d.psEmail = s.mail.psEmail;
    d.psWrite_ATS_Log = s.logs.psWrite_ATS_Log;
    d.psWrite_ATS_Log_Addition = s.logs.psWrite_ATS_Log_Addition;
    d.psWrite_ATS_Log_Format = s.logs.psWrite_ATS_Log_Format;
    d.psWrite_ATS_Log_Dir = s.logs.psWrite_ATS_Log_Dir.empty() ? programFolder() : s.logs.psWrite_ATS_Log_Dir;
    d.psWrite_ATS_bad_Log = s.logs.psWrite_ATS_bad_Log;
    d.psScanImportDir = s.program.psScanImportDir;
    d.Host = s.link.telnet.Host;
    d.Port = s.link.telnet.Port;
    d.UserName = s.link.telnet.UserName;
    d.Password = s.link.telnet.Password;
    return d;
}

// Works in three steps: check everything, put the values in effect, then write them with a single
// save. No check may be moved below the first assignment, or an exception would leave the settings
// half changed.
void CollectorConfig::applyDialogSettings(const DialogSettings& d) {
    // The limits are the ones readAtWindowCreation() uses for this key, so a number accepted here
    // is not rejected when the file is read again.
    requireRange("psMinLengthDialNumber", d.psMinLengthDialNumber, 0, kMaxDialNumberLength);
    requireRange("psMinDurationCall", d.psMinDurationCall, 0, kMaxCallSeconds);
    requireRange("psReconnectToATSWhenDataAbsent", d.psReconnectToATSWhenDataAbsent, 0,
                 kMaxDataAbsentMinutes);
    requireRange("psSMTPPort", d.psSMTPPort, 1, 65535);
    requireRange("psWrite_ATS_Log_Format", d.psWrite_ATS_Log_Format, 0, kLogFormatCount - 1);
    requireRange("Port", d.Port, 1, 65535);
    // Pairs each key name with a pointer to its text, so the message can name the key. A new text
    // field of the dialog that goes to the file needs an entry here.
    const std::pair<std::string_view, const std::string*> texts[] = {
        {"psSMTPServer", &d.psSMTPServer},
        {"psEmail", &d.psEmail},
        {"psWrite_ATS_Log_Addition", &d.psWrite_ATS_Log_Addition},
        {"psWrite_ATS_Log_Dir", &d.psWrite_ATS_Log_Dir},
        {"psScanImportDir", &d.psScanImportDir},
        {"Host", &d.Host},
        {"UserName", &d.UserName},
        {"Password", &d.Password},
    };
    for (const auto& [key, value] : texts)
        requireOneLine(key, *value);

    CollectorSettings& s = m_settings;
    s.program.psMinLengthDialNumber = d.psMinLengthDialNumber;
    s.parser.psMinDurationCall = d.psMinDurationCall;
    s.link.psReconnectToATSWhenDataAbsent = d.psReconnectToATSWhenDataAbsent;
    s.link.psReconnectToATSWhenDataAbsent_WriteInATSLog = d.psReconnectToATSWhenDataAbsent_WriteInATSLog;
    s.link.psReconnectToATSWhenDataAbsent_SendEmail = d.psReconnectToATSWhenDataAbsent_SendEmail;
    s.mail.psSMTPServer = cnst::trimmed(d.psSMTPServer);
    s.mail.psSMTPPort = d.psSMTPPort;
    s.mail.psEmail = cnst::trimmed(d.psEmail);
    s.logs.psWrite_ATS_Log = d.psWrite_ATS_Log;
    s.logs.psWrite_ATS_Log_Addition = cnst::trimmed(d.psWrite_ATS_Log_Addition);
    s.logs.psWrite_ATS_Log_Format = d.psWrite_ATS_Log_Format;
    // The normalised folder is kept apart from the value in effect: if it is empty, the settings
    // get the program folder while the file gets the empty text, which KeyReader::folder() later
    // turns into the same default.
    const std::string logDir = cnst::folderWithFinalSlash(d.psWrite_ATS_Log_Dir);
    s.logs.psWrite_ATS_Log_Dir = logDir.empty() ? programFolder() : logDir;
    s.logs.psWrite_ATS_bad_Log = d.psWrite_ATS_bad_Log;
    const std::string importDir = cnst::folderWithFinalSlash(d.psScanImportDir);
    s.program.psScanImportDir =
        importDir.empty() ? programFolder() + std::string(kImportFolderName) : importDir;
    s.link.telnet.Host = cnst::trimmed(d.Host);
    s.link.telnet.Port = d.Port;
    // User name and password are taken exactly as entered, unlike the host, because blanks can be
    // part of them.
    s.link.telnet.UserName = d.UserName;
    s.link.telnet.Password = d.Password;

    if (m_ini) {
        cnst::IniFile& ini = *m_ini;
        ini.writeInt(kProgramSettings, "psMinLengthDialNumber", d.psMinLengthDialNumber);
        ini.writeInt(kProgramSettings, "psMinDurationCall", d.psMinDurationCall);
        ini.writeInt(kProgramSettings, "psReconnectToATSWhenDataAbsent", d.psReconnectToATSWhenDataAbsent);
        ini.writeBool(kProgramSettings, "psReconnectToATSWhenDataAbsent_WriteInATSLog",
                      d.psReconnectToATSWhenDataAbsent_WriteInATSLog);
        ini.writeBool(kProgramSettings, "psReconnectToATSWhenDataAbsent_SendEmail",
                      d.psReconnectToATSWhenDataAbsent_SendEmail);
        // Trimmed texts are written from s, not from d, so that file and memory agree.
        ini.writeString(kProgramSettings, "psSMTPServer", s.mail.psSMTPServer);
        ini.writeInt(kProgramSettings, "psSMTPPort", d.psSMTPPort);
        ini.writeString(kProgramSettings, "psEmail", s.mail.psEmail);
        ini.writeBool(kProgramSettings, "psWrite_ATS_Log", d.psWrite_ATS_Log);
        ini.writeString(kProgramSettings, "psWrite_ATS_Log_Addition", s.logs.psWrite_ATS_Log_Addition);
        ini.writeInt(kProgramSettings, "psWrite_ATS_Log_Format", d.psWrite_ATS_Log_Format);
        ini.writeString(kProgramSettings, "psWrite_ATS_Log_Dir", logDir);
        ini.writeBool(kProgramSettings, "psWrite_ATS_bad_Log", d.psWrite_ATS_bad_Log);
        // Same rule as for the log folder: an empty importDir is stored empty and stands for the
        // default "ImportLog/" folder at the next read.
        ini.writeString(kProgramSettings, "psScanImportDir", importDir);
        ini.writeString(kTelnet, "Host", s.link.telnet.Host);
        ini.writeInt(kTelnet, "Port", d.Port);
        ini.writeString(kTelnet, "UserName", d.UserName);
        // Only the file gets the scrambled form; s.link.telnet.Password keeps the plain text.
        cnst::writeScrambledKey(ini, kTelnet, "Password", d.Password);
    }
    save();
}

} // namespace ats::config
