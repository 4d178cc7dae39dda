#pragma once

// One call as the collector stores it: the twelve parameters of SP_INSERT_LOG, in their order.
// Texts are single-byte code page 1251 bytes, exactly as cut from the exchange's line.

#include <compare>
#include <optional>
#include <string>

namespace ats::formats {

// A calendar date (day precision). The parser only produces dates that exist.
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// A time of day to the second; also the shape of durations and ring times (00:01:23 is 83 seconds).
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;
};

// FLAG_DIRECTION values.
inline constexpr int kDirectionOutgoing = 0;
inline constexpr int kDirectionIncoming = 1;
inline constexpr int kDirectionInternal = 2;
inline constexpr int kDirectionTransit = 3;

struct CallRecord {
    Date DATE_LOG;
    TimeOfDay TIME_LOG;
    std::string EXT;
    std::string CO;
    std::string DIAL_NUMBER;
    TimeOfDay DURATION;
    std::string ACC_CODE;
    std::string CD;
    std::optional<TimeOfDay> RING_TIME;
    int FLAG_DIRECTION = kDirectionOutgoing;
    int FLAG_TRANSFER = 0;
    int FLAG_ANSWER = 1;
    friend bool operator==(const CallRecord&, const CallRecord&) = default;
};

} // namespace ats::formats
