/*
 * Sends one informational message to syslog per call, opening and closing the log around it.
 */
#include "collector/service/EventLog.h"

#include <syslog.h>

namespace ats::collector {

void writeEventLog(const std::string& serviceName, const std::string& text) {
    ::openlog(serviceName.c_str(), LOG_PID, LOG_DAEMON);
    ::syslog(LOG_INFO, "%s", text.c_str());
    ::closelog();
}

} // namespace ats::collector
