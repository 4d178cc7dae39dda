#pragma once

#include <string>

namespace ats::collector {

// The system's event log for the service's start and stop: syslog under the service name.
void writeEventLog(const std::string& serviceName, const std::string& text);

} // namespace ats::collector
