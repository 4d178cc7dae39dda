/*
 * Rewrites fields printed as bare digits or as minutes and seconds into separated text, then lets
 * the date and time rules of the context read that text. Counts of units are the exception: they
 * are computed here without those rules. Input that does not fit gives an empty result, which
 * callers have to test.
 */
#include "collector/formats/FieldReaders.h"

#include "collector/formats/LineText.h"

#include <algorithm>

namespace ats::formats {

namespace {

constexpr long kSecondsPerDay = 24L * 3600;

} // namespace

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string digitPairs(std::string_view digits, char separator) {
    // The empty text doubles as the failure mark that the date and time readers below test for.
    if (!allDigits(digits) || digits.size() % 2 != 0)
        return {};
    std::string text;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            text += separator;
        text += digits.substr(i, 2);
    }
    return text;
}

std::string withCurrentYear(const FormatContext& ctx, std::string_view monthAndDay) {
    return std::string(monthAndDay) + ctx.rules().dateSeparator() + ctx.currentYear2();
}

std::optional<Date> readMonthDayDigits(const FormatContext& ctx, std::string_view digits) {
    // digitPairs takes any even length, so the length is fixed first; 0315 with the separator /
    // becomes 03/15 before the year is added.
    if (digits.size() != 4)
        return std::nullopt;
    const std::string pairs = digitPairs(digits, ctx.rules().dateSeparator());
    if (pairs.empty())
        return std::nullopt;
    return ctx.readDate(withCurrentYear(ctx, pairs));
}

std::optional<TimeOfDay> readTimeDigits(const FormatContext& ctx, std::string_view digits) {
    if (digits.size() != 4 && digits.size() != 6)
        return std::nullopt;
    const std::string pairs = digitPairs(digits, ':');
    if (pairs.empty())
        return std::nullopt;
    return ctx.readTime(pairs);
}

std::optional<TimeOfDay> readMinutesSeconds(const FormatContext& ctx, std::string_view text) {
    const std::string minutesSeconds = trimmed(text);
    if (minutesSeconds.empty())
        return std::nullopt;
    return ctx.readTime("00:" + minutesSeconds);
}

std::optional<TimeOfDay> countAsTime(std::string_view digits, int secondsPerUnit) {
    if (!allDigits(digits) || digits.size() > 9)
        return std::nullopt;
    long seconds = 0;
    for (const char c : digits)
        seconds = seconds * 10 + (c - '0');
    // With 6 seconds per unit, 125 gives 750 seconds, which is 0:12:30, while 14400 gives 86400
    // and is refused.
    seconds *= secondsPerUnit;
    if (seconds >= kSecondsPerDay)
        return std::nullopt;
    const int s = static_cast<int>(seconds);
    return TimeOfDay{s / 3600, s / 60 % 60, s % 60};
}

RingReading readMinutesSecondsRing(const FormatContext& ctx, std::string_view text) {
    // Blank is tested first because readMinutesSeconds gives nothing for it too, which would turn
    // an empty column into an invalid ring time.
    if (isBlank(text))
        return {};
    const std::optional<TimeOfDay> time = readMinutesSeconds(ctx, text);
    return RingReading{time.has_value(), time};
}

} // namespace ats::formats
