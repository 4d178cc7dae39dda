/*
 * Converts engine times and dates to calendar and clock parts and back, and builds the short texts
 * derived from them. Times are first split into hours, minutes and seconds, which the other time
 * helpers take as input. Dates go through a day count in 400-year eras, with encodeDate as the
 * inverse of decodeDate. Texts are assembled in fixed buffers, so nothing is allocated.
 */
#include "udf/TimeFunctions.h"

#include "udf/ringconsts.h"

#include <charconv>
#include <limits>

namespace ringudf {

namespace {

constexpr std::int64_t SecondsPerMinute = 60;
constexpr std::int64_t SecondsPerHour = 3600;
// Day number of 1970-01-01, the origin of the civil conversion below.
constexpr std::int64_t UnixEpochDayNumber = 40587;

// Decimal text of a number, padded on the left with "0" to two characters.
void appendPadded(TextBuffer& out, std::int64_t value) noexcept {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    const std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    if (text.size() < 2)
        out.append("0");
    out.append(text);
}

// Rounds towards minus infinity for a positive divisor, where plain division would round towards
// zero: -1 by 400 gives -1, not 0. Dates before the era origin depend on this.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept {
    return (a >= 0 ? a : a - (b - 1)) / b;
}

} // namespace

// Works on whole seconds: 37259999 units are 3725 seconds, which gives 1 hour, 2 minutes and 5
// seconds.
DecodedTime decodeTime(ISC_TIME value) noexcept {
    const std::int64_t whole = value / TimeUnitsPerSecond;
    return {whole / SecondsPerHour, (whole / SecondsPerMinute) % 60, whole % SecondsPerMinute};
}

std::int64_t totalSeconds(const DecodedTime& time) noexcept {
    return SecondsPerHour * time.hours + SecondsPerMinute * time.minutes + time.seconds;
}

std::int64_t roundedMinutes(const DecodedTime& time, std::int64_t freeSeconds) noexcept {
    const bool started = time.seconds > freeSeconds || time.minutes != 0 || time.hours != 0;
    // Within the first hour, 2 minutes 5 seconds count as 3 minutes with 3 free seconds, but as 2
    // with 5, since the seconds must exceed the free ones.
    const bool countable = time.seconds - freeSeconds > 0 || time.minutes < 1;
    const std::int64_t minutes = time.minutes + ((started && countable) ? 1 : 0);
    const std::int64_t result = 60 * time.hours + minutes;
    return result < 0 ? 0 : result;
}

// 3725 seconds give 1:02:05; only minutes and seconds are padded.
TextBuffer secondsToTimeString(std::int32_t seconds) noexcept {
    const std::int64_t hours = seconds / SecondsPerHour;
    const std::int64_t rest = seconds % SecondsPerHour;
    TextBuffer out;
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), hours);
    out.append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    out.append(":");
    appendPadded(out, rest / SecondsPerMinute);
    out.append(":");
    appendPadded(out, rest % SecondsPerMinute);
    return out;
}

std::string_view hourBand(ISC_TIME value) noexcept {
    const std::int64_t hours = decodeTime(value).hours;
    // The table has entries for hours 0 to 23 only, so 24:00:00 and later must not reach the
    // lookup.
    if (hours >= ringconsts::HoursPerDay)
        return {};
    return ringconsts::HourBands[static_cast<std::size_t>(hours)];
}

CivilDate decodeDate(std::int64_t dayNumber) noexcept {
    // Days are counted in 400-year eras of 146097 days starting on 1 March of year 0.
    const std::int64_t z = dayNumber - UnixEpochDayNumber + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. For day number 40587 the day of the era is
    // 135080, which gives year 369 of era 4.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March on follow a regular pattern of 153 days per five months. Day 306 of the
    // year gives 10, which is January.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 is March
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February belong to the year that began the March before, so one is added: 369 +
    // 1600 + 1 is 1970.
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

std::int64_t encodeDate(const CivilDate& date) noexcept {
    // Counting January and February to the previous year puts the leap day at the very end of the
    // shifted year.
    const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = floorDiv(year, 400);
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned shiftedMonth = date.month > 2 ? date.month - 3 : date.month + 9;
    const unsigned dayOfYear = (153 * shiftedMonth + 2) / 5 + date.day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468 + UnixEpochDayNumber;
}

ISC_DATE firstDayOfMonth(ISC_DATE value) noexcept {
    CivilDate date = decodeDate(value);
    date.day = 1;
    const std::int64_t first = encodeDate(date);
    // Going back to day 1 can fall below the smallest ISC_DATE, so the range is checked before
    // narrowing.
    if (first < std::numeric_limits<ISC_DATE>::min() || first > std::numeric_limits<ISC_DATE>::max())
        return value;
    return static_cast<ISC_DATE>(first);
}

int sign(double value) noexcept {
    if (value < 0)
        return -1;
    if (value > 0)
        return 1;
    return 0;
}

TextBuffer formatPhone(std::string_view digits) noexcept {
    TextBuffer out(digits);
    // Reads the size afresh each time, so the second insertion already counts the first dash:
    // 1234567 becomes 12345-67, then 123-45-67.
    const auto length = [&out] { return static_cast<long long>(out.size()); };
    out.insertAt(length() - 1, '-');
    out.insertAt(length() - 4, '-');
    if (out.size() > 7 && out.view().front() == '8') {
        out.insertAt(2, '-');
        // The code after the leading 8 has four digits in the 0382 case and three otherwise, so
        // the dash goes one place further.
        out.insertAt(out.view().find("8-0382") != std::string_view::npos ? 7 : 6, '-');
    }
    // Up to four dashes can push a full-length text past MaxText.
    out.clip();
    return out;
}

} // namespace ringudf
