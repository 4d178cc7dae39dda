#pragma once

// Reading of dates and times from exchange lines, and the short date form that the collector's
// service log follows. The rules in effect (separator, date order, AM/PM words) are set anew by the
// parser for every line from the installation's settings or the exchange type's fallbacks.

#include "collector/formats/CallRecord.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ats::formats {

// Today's date; injectable so that the year window and CurrentYear2 can be tested.
using Clock = std::function<Date()>;
Date systemToday();

class DateTimeRules final {
public:
    enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

    DateTimeRules() = default;
    DateTimeRules(char dateSeparator, std::string shortDateFormat, std::string shortTimeFormat);

    char dateSeparator() const { return m_dateSeparator; }
    const std::string& shortDateFormat() const { return m_shortDateFormat; }
    const std::string& shortTimeFormat() const { return m_shortTimeFormat; }
    // The order of the first of the letters d, m, y in the date format; month-day-year without any.
    DateOrder dateOrder() const;

    // The separator and the formats of the line being read; the AM/PM words stay.
    void setFormats(char dateSeparator, std::string_view shortDateFormat, std::string_view shortTimeFormat);
    // The system's own AM/PM words, accepted besides "AM" and "PM".
    void setAmPmWords(std::string am, std::string pm);

    // Two or three numbers of at most four digits separated by the date separator, blanks allowed
    // around them, an optional separator at the end. Years of one or two digits fall into the
    // hundred years that begin 50 years before the current year; two numbers take the current year.
    std::optional<Date> readDate(std::string_view text, int currentYear) const;
    // hh:mm[:ss[.zzz]] with an optional AM/PM before or after; the hour alone does not convert.
    std::optional<TimeOfDay> readTime(std::string_view text) const;
    // The date in the short date format ("/" in the format stands for the date separator).
    std::string formatDate(const Date& date) const;

private:
    char m_dateSeparator = '.';
    std::string m_shortDateFormat = "dd.mm.yyyy";
    std::string m_shortTimeFormat = "hh:mm:ss";
    std::string m_amWord = "AM";
    std::string m_pmWord = "PM";
    char m_decimalSeparator = '.';
};

bool isValidDate(int year, int month, int day);

// Hours * 3600 + minutes * 60 + seconds.
int TimeToSecs(const TimeOfDay& time);
// An unsigned 16-bit count of seconds as a time of day.
TimeOfDay SecsToTime(std::uint16_t seconds);
// The length of a call in seconds as the stored duration; a length that does not fit a time of day is
// kept as 23:59:59, a negative one as 00:00:00.
TimeOfDay DurationOfSeconds(long long seconds);
// The last two digits of the year, with a leading zero where needed ("07").
std::string CurrentYear2(const Date& today);

} // namespace ats::formats
