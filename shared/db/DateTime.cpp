/*
 * Converts calendar dates and times of day to and from the server's integer encodings and formats
 * them as text. The encoders and formatters don't check their input, so values that may be out of
 * range go through isValid first.
 */
#include "shared/db/DateTime.h"

#include <chrono>
#include <cstdio>

namespace ats::db {

namespace {

constexpr std::chrono::sys_days kEpoch{std::chrono::year{1858} / std::chrono::November / 17};
constexpr std::uint32_t kUnitsPerSecond = 10000;

} // namespace

bool isValid(const Date& date) {
    const std::chrono::year_month_day ymd{std::chrono::year{date.year},
                                          std::chrono::month{static_cast<unsigned>(date.month)},
                                          std::chrono::day{static_cast<unsigned>(date.day)}};
    // The int comparisons reject negatives, which the unsigned casts above could disguise; ok()
    // knows month lengths and leap years, so 2023-02-29 fails and 2024-02-29 passes.
    return date.month >= 1 && date.day >= 1 && ymd.ok();
}

bool isValid(const Time& time) {
    return time.hour >= 0 && time.hour < 24 && time.minute >= 0 && time.minute < 60 && time.second >= 0 &&
           time.second < 60 && time.frac10000 >= 0 && time.frac10000 < static_cast<int>(kUnitsPerSecond);
}

std::int32_t encodeDate(const Date& date) {
    const std::chrono::sys_days day{std::chrono::year{date.year} /
                                    std::chrono::month{static_cast<unsigned>(date.month)} /
                                    std::chrono::day{static_cast<unsigned>(date.day)}};
    // Days before the epoch come out negative: 1858-11-16 gives -1, 2000-01-01 gives 51544.
    return static_cast<std::int32_t>((day - kEpoch).count());
}

Date decodeDate(std::int32_t days) {
    const std::chrono::year_month_day ymd{kEpoch + std::chrono::days{days}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::uint32_t encodeTime(const Time& time) {
    const auto seconds = static_cast<std::uint32_t>(time.hour * 3600 + time.minute * 60 + time.second);
    // 01:02:03.0004 is 3723 seconds and becomes 37230004; the largest valid time gives 863999999,
    // well within 32 bits.
    return seconds * kUnitsPerSecond + static_cast<std::uint32_t>(time.frac10000);
}

Time decodeTime(std::uint32_t units) {
    const std::uint32_t seconds = units / kUnitsPerSecond;
    // Hours are not wrapped: 864000000 units decode to hour 24, which isValid rejects.
    return {static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
            static_cast<int>(seconds % 60), static_cast<int>(units % kUnitsPerSecond)};
}

std::string toString(const Date& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string toString(const Time& time) {
    char text[32];
    // The fraction needs its leading zeros: 5 units must read .0005, not .5.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%04d", time.hour, time.minute, time.second,
                  time.frac10000);
    return text;
}

std::string toString(const Timestamp& timestamp) {
    return toString(timestamp.date) + ' ' + toString(timestamp.time);
}

} // namespace ats::db
