#pragma once

#include "udf/TextBuffer.h"

#include <ibase.h>

#include <cstdint>
#include <string_view>

// Time, date, number and phone helpers behind the library's entry points. All of them are pure.
namespace ringudf {

// Engine TIME values count 1/10000 seconds since midnight.
inline constexpr ISC_TIME TimeUnitsPerSecond = 10000;

struct DecodedTime {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
};

// Whole seconds of the value (the fraction is dropped) split into hours, minutes and seconds.
DecodedTime decodeTime(ISC_TIME value) noexcept;
std::int64_t totalSeconds(const DecodedTime& time) noexcept;
// Minutes of the time where the last started minute counts once its seconds exceed the
// uncounted seconds; never negative.
std::int64_t roundedMinutes(const DecodedTime& time, std::int64_t freeSeconds) noexcept;

// "h:mm:ss" of a signed count of seconds; hours are not limited to a day.
TextBuffer secondsToTimeString(std::int32_t seconds) noexcept;
// "HH:00-HH:00" band of the hour of the time; empty for a value past the end of the day.
std::string_view hourBand(ISC_TIME value) noexcept;

struct CivilDate {
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;

    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Engine DATE values are Modified Julian Day numbers (day 0 is 17 November 1858),
// converted here on the proleptic Gregorian calendar.
CivilDate decodeDate(std::int64_t dayNumber) noexcept;
std::int64_t encodeDate(const CivilDate& date) noexcept;
// First day of the date's month; a result that does not fit the engine's DATE leaves the value as is.
ISC_DATE firstDayOfMonth(ISC_DATE value) noexcept;

// -1, 0 or 1 by the sign of the value; NaN gives 0.
int sign(double value) noexcept;

// Dashes a digit string into groups: 1234567 gives 123-45-67, 83822123456 gives 8-382-212-34-56.
TextBuffer formatPhone(std::string_view digits) noexcept;

} // namespace ringudf
