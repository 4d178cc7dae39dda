/*
 * Supplies the time source and the date text that a LogClock uses when its creator sets neither.
 */
#include "collector/logs/LogClock.h"

#include <cstdio>

namespace ats::logs {

std::tm SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string DefaultDateTimeText(const std::tm& t) {
    char text[80];
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 110 print as 03 and 2010.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

} // namespace ats::logs
