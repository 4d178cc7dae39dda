#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace ats::logs {

// The current local time of the computer.
std::tm SystemLocalTime();

// "dd.mm.yyyy hh:mm:ss", the form used until the collector hands in the exchange's date rules.
std::string DefaultDateTimeText(const std::tm& t);

// Where the logs take the time from and how they write it in front of a line.
// The collector points dateTimeText at its date/time rules (which the parser changes as it reads
// lines), so the form is asked for anew at every line; tests pin localTime.
struct LogClock {
    std::function<std::tm()> localTime = SystemLocalTime;
    std::function<std::string(const std::tm&)> dateTimeText = DefaultDateTimeText;

    std::tm now() const { return localTime(); }
    std::string stamp() const { return dateTimeText(localTime()); }
};

} // namespace ats::logs
