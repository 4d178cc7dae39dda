/*
 * Routes each kind of log text to its file. The writers check their switch or input, build a path
 * and pass the line to append, which remembers failing files so that a later success can be told
 * as a recovery. The service log goes through its own object instead: it shares the clock and the
 * failure handler but stays out of that memory. A writer that is switched off returns true, so
 * false stands for a failure and not for a skipped line.
 */
#include "collector/logs/TextLogs.h"

#include "shared/cnst/Codepage.h"
#include "shared/cnst/Text.h"

#include <cstdio>

namespace ats::logs {

namespace {

// A diagnostic file lives in the program folder; a name that would lead elsewhere is refused.
bool IsPlainFileName(const std::string& name) {
    // "." and ".." need their own tests because they hold no separator; "../x.log" and "sub/x.log"
    // are caught by the search.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

} // namespace

std::string AtsLogFileName(int scheme, const std::tm& date) {
    char name[80];
    const int year = date.tm_year + 1900;
    const int month = date.tm_mon + 1;
    switch (scheme) {
    case 0:
        return "ats.log";
    case 1:
        std::snprintf(name, sizeof name, "ats%04d%02d%02d.log", year, month, date.tm_mday);
        return name;
    case 2:
        std::snprintf(name, sizeof name, "ats%04d%02d.log", year, month);
        return name;
    case 3:
        std::snprintf(name, sizeof name, "ats%04d.log", year);
        return name;
    default:
        // The empty name makes WriteAtsLog report the scheme instead of opening a file.
        return {};
    }
}

// m_serviceLog is built from the members, not the parameters, which have been moved from by then.
// This relies on the class declaring m_serviceLog after the three members it copies.
TextLogs::TextLogs(std::string programDir, LogSettings settings, LogClock clock, LogFailureHandler onFailure)
    : m_programDir(std::move(programDir)), m_settings(std::move(settings)), m_clock(std::move(clock)),
      m_onFailure(std::move(onFailure)), m_serviceLog(m_programDir, m_clock, m_onFailure) {}

void TextLogs::setClock(LogClock clock) {
    m_clock = std::move(clock);
    // The service log keeps its own copy of the clock, so a change must be handed on or its stamps
    // would keep the old form.
    m_serviceLog.setClock(m_clock);
}

void TextLogs::setFailureHandler(LogFailureHandler onFailure) {
    m_onFailure = std::move(onFailure);
    m_serviceLog.setFailureHandler(m_onFailure);
}

std::string TextLogs::AtsLogFileName() const {
    // The qualifier picks the free function; the bare name would find this member, which takes no
    // arguments.
    return logs::AtsLogFileName(m_settings.psWrite_ATS_Log_Format, m_clock.now());
}

bool TextLogs::WriteAtsLog(std::string_view text) {
    if (!m_settings.psWrite_ATS_Log)
        return true;

    // The settings name their places in code page 1251 (the program folder too, once taken); the files
    // are opened by their file-system names.
    if (m_settings.psWrite_ATS_Log_Dir.empty())
        m_settings.psWrite_ATS_Log_Dir = cnst::storedPath(JoinLogPath(m_programDir, {}));
    // Converted at every call, because the settings may change between two lines.
    const std::string folder = cnst::fileSystemPath(m_settings.psWrite_ATS_Log_Dir).native();

    bool ok = true;
    const std::string name = AtsLogFileName();
    if (name.empty()) {
        // The additional copy below still gets the line, so a bad scheme in the ini loses nothing there.
        report({folder, "ats log naming scheme psWrite_ATS_Log_Format=" +
                            std::to_string(m_settings.psWrite_ATS_Log_Format) + " is not one of 0 to 3"});
        ok = false;
    } else {
        ok = append(JoinLogPath(folder, name), text);
    }

    if (!m_settings.psWrite_ATS_Log_Addition.empty()) {
        const std::string addition = cnst::fileSystemPath(m_settings.psWrite_ATS_Log_Addition).native();
        // A relative path means the same file whatever folder the collector was started from.
        const std::string file = addition.front() == '/' ? addition : JoinLogPath(m_programDir, addition);
        // append stands first so that the copy is written even when the main file failed; with ok
        // in front, && would skip it.
        ok = append(file, text) && ok;
    }
    return ok;
}

bool TextLogs::WriteBadLog(std::string_view text) {
    if (!m_settings.psWrite_ATS_bad_Log || cnst::isBlank(text))
        return true;
    return append(JoinLogPath(m_programDir, std::string(BadLogFileName)), text);
}

bool TextLogs::WriteServiceLog(std::string_view message) {
    return m_serviceLog.write(message);
}

bool TextLogs::WriteTestLog(const std::string& fileName, std::string_view text) {
    if (!IsPlainFileName(fileName)) {
        report({fileName, "not a plain file name for the program folder"});
        return false;
    }
    return append(JoinLogPath(m_programDir, fileName), text);
}

bool TextLogs::WriteRawCapture(std::string_view chunk) {
    if (!m_settings.Test_ComPort)
        return true;
    // The chunk's bytes are kept, but CR LF follows each chunk, so a line received in two pieces
    // shows as two lines.
    return WriteTestLog(std::string(RawCaptureFileName), chunk);
}

bool TextLogs::WriteLinkNotice(std::string_view notice) {
    bool ok = true;
    if (m_settings.psWrite_ATS_Log) {
        std::string line = "===== " + m_clock.stamp();
        // The notices begin with a blank, so none is added: "===== 05.03.2010 14:07:09 =====
        // Connect to ats open ! =====".
        line += notice;
        ok = WriteAtsLog(line);
    }
    // The service log is written before ok is looked at, so a failed ats log cannot keep the
    // notice out of it.
    return WriteServiceLog(notice) && ok;
}

bool TextLogs::append(const std::string& file, std::string_view text) const {
    auto failure = AppendLogLine(file, text);
    if (failure) {
        m_failingFiles.insert(file);
        report(std::move(*failure));
        return false;
    }
    // erase returns 1 only for a file whose last line failed, so three failures followed by two
    // successes call the handler once.
    if (m_failingFiles.erase(file) > 0 && m_onRecovery)
        m_onRecovery(file);
    return true;
}

void TextLogs::report(LogWriteError error) const {
    if (m_onFailure)
        m_onFailure(error);
}

} // namespace ats::logs
