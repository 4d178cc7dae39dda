/*
 * Puts the clock's stamp before a message and appends it to a path fixed at construction, telling
 * both the handler and the caller about a failure.
 */
#include "collector/logs/ServiceLog.h"

namespace ats::logs {

ServiceLog::ServiceLog(std::string programDir, LogClock clock, LogFailureHandler onFailure)
    : m_path(JoinLogPath(programDir, std::string(FileName))), m_clock(std::move(clock)),
      m_onFailure(std::move(onFailure)) {}

bool ServiceLog::write(std::string_view message) const {
    std::string line;
    // Without a message the stamp is left out too, so only CR LF is written.
    if (!message.empty()) {
        line = m_clock.stamp();
        line += ' ';
        line += message;
    }
    const auto failure = AppendLogLine(m_path, line);
    if (failure && m_onFailure)
        m_onFailure(*failure);
    return !failure;
}

} // namespace ats::logs
