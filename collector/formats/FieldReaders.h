#pragma once

// Field readers for the exchanges that print dates, times and durations as bare digit groups (0315,
// 102531), as counts of seconds or tenths of a minute, or as minutes and seconds only.

#include "collector/formats/CallRecord.h"
#include "collector/formats/FormatContext.h"

#include <optional>
#include <string>
#include <string_view>

namespace ats::formats {

// True for a text of decimal digits only, at least one.
bool allDigits(std::string_view text);

// The digits in pairs joined by the separator ("102531" and ':' give "10:25:31"); an empty text unless
// the group is an even number of decimal digits.
std::string digitPairs(std::string_view digits, char separator);

// Month and day (or day and month, as printed) completed with the date separator in effect and the
// current year, so that the date rules read it in the order they are set to.
std::string withCurrentYear(const FormatContext& ctx, std::string_view monthAndDay);

// A date printed as the digit group mmdd, in the current year.
std::optional<Date> readMonthDayDigits(const FormatContext& ctx, std::string_view digits);
// A time printed as the digit group hhmm or hhmmss.
std::optional<TimeOfDay> readTimeDigits(const FormatContext& ctx, std::string_view digits);

// A duration printed as minutes and seconds (mm:ss), read as "00:" followed by the text.
std::optional<TimeOfDay> readMinutesSeconds(const FormatContext& ctx, std::string_view text);

// A whole number of units (seconds, or 6 for tenths of a minute) as a time of day. Nothing when the
// text is not a plain decimal number or the time would reach a full day, which a time of day cannot hold.
std::optional<TimeOfDay> countAsTime(std::string_view digits, int secondsPerUnit);

// A ring column printed as minutes and seconds: no ring time when blank, else "00:" and the trimmed text
// must read as a time (valid is false when it does not).
RingReading readMinutesSecondsRing(const FormatContext& ctx, std::string_view text);

} // namespace ats::formats
