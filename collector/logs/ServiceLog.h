#pragma once

#include "collector/logs/LogClock.h"
#include "collector/logs/LogFile.h"

#include <string>
#include <string_view>

namespace ats::logs {

// The collector's journal of its own events, "service.log" in the program folder. Every message is
// appended with the current date and time in front; an empty message appends an empty line.
// Usable on its own before anything else is set up: ServiceLog log(programDir); log.write("text");
class ServiceLog final {
public:
    static constexpr std::string_view FileName = "service.log";

    explicit ServiceLog(std::string programDir, LogClock clock = {}, LogFailureHandler onFailure = {});

    // True when the line is in the file. A failure goes to the failure handler; nothing is thrown.
    bool write(std::string_view message) const;

    const std::string& path() const { return m_path; }

    void setClock(LogClock clock) { m_clock = std::move(clock); }
    void setFailureHandler(LogFailureHandler onFailure) { m_onFailure = std::move(onFailure); }

private:
    std::string m_path;
    LogClock m_clock;
    LogFailureHandler m_onFailure;
};

} // namespace ats::logs
