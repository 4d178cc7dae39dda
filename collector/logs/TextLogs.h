#pragma once

#include "collector/logs/LogClock.h"
#include "collector/logs/LogFile.h"
#include "collector/logs/LogSettings.h"
#include "collector/logs/ServiceLog.h"

#include <ctime>
#include <set>
#include <string>
#include <string_view>

namespace ats::logs {

// Notices of the live link. The service log receives them as they stand; the ats log receives
// "===== " + date and time + notice.
inline constexpr std::string_view NoticeConnectOpen = " ===== Connect to ats open ! =====";
inline constexpr std::string_view NoticeConnectClose = " ===== Connect to ats close ! =====";
inline constexpr std::string_view NoticeConnectError = " ===== Error connect, ats not responding ! =====";

inline constexpr std::string_view BadLogFileName = "ats_bad.log";
inline constexpr std::string_view RawCaptureFileName = "test_comport.log";

// Name of the ats log for a naming scheme (psWrite_ATS_Log_Format) and a local date:
// 0 "ats.log", 1 "ats20100305.log", 2 "ats201003.log", 3 "ats2010.log"; empty for any other scheme.
std::string AtsLogFileName(int scheme, const std::tm& date);

// The collector's text files besides the database: the ats log with its additional copy, the
// bad-lines log, the service log, the raw capture and the parser diagnostics. Each writer appends one
// line (CR LF ended) and closes the file before it returns. A write that fails is reported to the
// failure handler and through the return value (false); it never throws, so intake goes on.
// All writers are called from one thread. The program folder and the names the writers report are
// file-system names (UTF-8); the places in the settings are code page 1251 text.
class TextLogs final {
public:
    explicit TextLogs(std::string programDir, LogSettings settings = {}, LogClock clock = {},
                      LogFailureHandler onFailure = {});

    // The settings in effect; the collector may change them at any time (the settings dialog, the
    // reconnect tick that swaps psWrite_ATS_Log for a while). They are read anew at every line.
    LogSettings& settings() { return m_settings; }
    const LogSettings& settings() const { return m_settings; }
    void setSettings(LogSettings settings) { m_settings = std::move(settings); }

    void setClock(LogClock clock);
    void setFailureHandler(LogFailureHandler onFailure);
    void setRecoveryHandler(LogRecoveryHandler onRecovery) { m_onRecovery = std::move(onRecovery); }

    const std::string& programDir() const { return m_programDir; }
    ServiceLog& serviceLog() { return m_serviceLog; }

    // Name of the current ats log file by the naming scheme and today's date; empty for an unknown scheme.
    std::string AtsLogFileName() const;

    // With psWrite_ATS_Log on: appends text to the current ats log file, then to the additional file
    // when psWrite_ATS_Log_Addition is set. An empty text appends an empty line. An empty
    // psWrite_ATS_Log_Dir is replaced by the program folder at the first write.
    bool WriteAtsLog(std::string_view text);

    // With psWrite_ATS_bad_Log on: appends text, untrimmed, to "ats_bad.log" in the program folder,
    // unless it is blank.
    bool WriteBadLog(std::string_view text);

    // Appends the current date and time, one blank and the message to "service.log"; an empty
    // message appends an empty line.
    bool WriteServiceLog(std::string_view message);

    // Appends text to the named file in the program folder. The name must be a plain file name.
    bool WriteTestLog(const std::string& fileName, std::string_view text);

    // With Test_ComPort on: appends a received chunk, as it came, to "test_comport.log".
    bool WriteRawCapture(std::string_view chunk);

    // A notice of the live link (NoticeConnectOpen and the like): into the ats log as
    // "===== " + date and time + notice when psWrite_ATS_Log is on, and always into the service log.
    bool WriteLinkNotice(std::string_view notice);

private:
    bool append(const std::string& file, std::string_view text) const;
    void report(LogWriteError error) const;

    std::string m_programDir;
    LogSettings m_settings;
    LogClock m_clock;
    LogFailureHandler m_onFailure;
    LogRecoveryHandler m_onRecovery;
    ServiceLog m_serviceLog;
    // Files whose last line failed; a success on one of them is a recovery.
    mutable std::set<std::string> m_failingFiles;
};

} // namespace ats::logs
