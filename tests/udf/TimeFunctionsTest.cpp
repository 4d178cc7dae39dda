/*
 * Checks the time, date, sign and phone functions directly, with plain values in place of the
 * pointers the exported entry points take. Nearly every test walks a table of inputs and expected
 * results, with SCOPED_TRACE naming the failing row. Times go through decodeTime before they are
 * rounded or totalled, and dates convert between day numbers and civil dates in both directions.
 * The date conversion is also compared with the engine's own, day by day.
 */
#include "udf/TimeFunctions.h"
#include "udf/ringconsts.h"

#include "UdfTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>

using namespace ringudf;
using udftest::hms;

namespace {

// The last TIME value inside a day, 863999999; one unit more is 24:00:00.
constexpr ISC_TIME EndOfDay = hms(23, 59, 59, 9999);

// The fraction is cut, never rounded up: 0.9999 s decodes to zero seconds. UINT_MAX holds 429496
// whole seconds, which is 119 h (428400 s) and 1096 s, or 18 min 16 s.
TEST(TimeFunctions, DecodeDropsFractionAndSplitsTime) {
    struct Case {
        ISC_TIME value;
        std::int64_t hours, minutes, seconds, total;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {hms(0, 0, 0, 9999), 0, 0, 0, 0},
        {hms(1, 2, 3, 5000), 1, 2, 3, 3723},
        {EndOfDay, 23, 59, 59, 86399},
        // Past the day: the engine never sends these, but they must decode without harm.
        {UINT_MAX, 119, 18, 16, 429496},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const DecodedTime t = decodeTime(c.value);
        EXPECT_EQ(t.hours, c.hours);
        EXPECT_EQ(t.minutes, c.minutes);
        EXPECT_EQ(t.seconds, c.seconds);
        EXPECT_EQ(totalSeconds(t), c.total);
    }
}

// Only the seconds part is held against the uncounted seconds, not the whole duration. With 10
// uncounted, 1:05 stays at one minute because 5 is not above 10, while 1:15 becomes two. A limit
// of INT_MAX therefore drops the started minute but keeps the full ones: 2:30 gives 2.
TEST(TimeFunctions, RoundedMinutes) {
    struct Case {
        ISC_TIME time;
        std::int64_t free;
        std::int64_t expected;
    };
    const Case cases[] = {
        {hms(0, 0, 8), 10, 0},  // within the uncounted seconds
        {hms(0, 0, 10), 10, 0}, // exactly the uncounted seconds
        {hms(0, 0, 11), 10, 1},       {hms(0, 0, 15), 10, 1},      {hms(0, 1, 5), 10, 1},
        {hms(0, 1, 15), 10, 2},       {hms(0, 2, 5), 10, 2},       {hms(0, 2, 15), 10, 3},
        {hms(0, 0, 0), 0, 0},         {hms(0, 0, 1), 0, 1},        {hms(0, 1, 0), 0, 1},
        {hms(0, 1, 1), 0, 2},         {hms(1, 0, 0), 0, 61}, // a whole hour counts one started minute more
        {hms(2, 0, 0, 9999), 0, 121}, {hms(1, 30, 0), 0, 90},      {hms(23, 59, 59), 0, 1440},
        {hms(0, 0, 0), -5, 1}, // negative uncounted seconds count every call
        {hms(0, 2, 30), INT_MAX, 2},  {hms(0, 0, 30), INT_MAX, 0}, {hms(0, 2, 30), INT_MIN, 3},
        {UINT_MAX, 0, 60 * 119 + 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " free " << c.free);
        EXPECT_EQ(roundedMinutes(decodeTime(c.time), c.free), c.expected);
    }
}

// Division truncates toward zero, so each part takes the sign of the count: -65 splits into -1
// minute and -5 seconds. Minutes and seconds are padded to two characters, hours are not, and
// hours run past 24 without wrapping: 90000 s is 25:00:00.
TEST(TimeFunctions, SecondsToTimeString) {
    struct Case {
        std::int32_t seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0:00:00"},
        {59, "0:00:59"},
        {60, "0:01:00"},
        {3725, "1:02:05"},
        {86399, "23:59:59"},
        {90000, "25:00:00"},
        {360000, "100:00:00"},
        {INT_MAX, "596523:14:07"},
        // Negative counts keep the sign in every part; "-5" is two characters and not padded.
        {-5, "0:00:-5"},
        {-65, "0:-1:-5"},
        {-600, "0:-10:00"},
        {-3725, "-1:-2:-5"},
        {INT_MIN, "-596523:-14:-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const TextBuffer text = secondsToTimeString(c.seconds);
        EXPECT_EQ(text.view(), c.expected);
    }
}

TEST(TimeFunctions, HourBandTable) {
    // A fatal check, because the loop below indexes 24 entries.
    ASSERT_EQ(ringconsts::HourBands.size(), 24u);
    for (int k = 0; k < 24; ++k) {
        char expected[16];
        std::snprintf(expected, sizeof(expected), "%02d:00-%02d:00", k, k + 1);
        EXPECT_EQ(ringconsts::HourBands[static_cast<std::size_t>(k)], expected);
    }
}

TEST(TimeFunctions, HourBandOfTime) {
    struct Case {
        ISC_TIME time;
        const char* expected;
    };
    const Case cases[] = {
        {hms(0, 0, 0), "00:00-01:00"},
        {hms(0, 59, 59, 9999), "00:00-01:00"},
        {hms(13, 45, 10), "13:00-14:00"},
        {hms(23, 59, 59), "23:00-24:00"},
        {EndOfDay, "23:00-24:00"},
        {hms(24, 0, 0), ""},
        {UINT_MAX, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(hourBand(c.time), c.expected);
    }
}

// Day 0 is 17 Nov 1858. Each row is checked both ways, so decodeDate and encodeDate must stay
// exact inverses, also for the negative numbers before that day.
TEST(TimeFunctions, CivilDateKnownDays) {
    struct Case {
        std::int64_t dayNumber;
        CivilDate date;
    };
    const Case cases[] = {
        {0, {1858, 11, 17}},    {-678575, {1, 1, 1}},   {40587, {1970, 1, 1}}, {51544, {2000, 1, 1}},
        {51603, {2000, 2, 29}}, {53064, {2004, 2, 29}}, {53065, {2004, 3, 1}}, {2973483, {9999, 12, 31}},
        {15020, {1900, 1, 1}},  {15079, {1900, 3, 1}}, // 1900 is not a leap year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dayNumber);
        EXPECT_EQ(decodeDate(c.dayNumber), c.date);
        EXPECT_EQ(encodeDate(c.date), c.dayNumber);
    }
}

// The engine's own conversion over the whole range of DATE values it accepts.
TEST(TimeFunctions, CivilDateMatchesEngineConversion) {
    for (ISC_DATE day = -678575; day <= 2973483; ++day) {
        std::tm engine{};
        isc_decode_sql_date(&day, &engine);
        const CivilDate ours = decodeDate(day);
        // struct tm counts years from 1900 and months from 0, hence the added 1900 and 1. The loop
        // covers 3652059 days, and FAIL ends it at the first mismatch.
        if (ours.year != engine.tm_year + 1900 || ours.month != static_cast<unsigned>(engine.tm_mon + 1) ||
            ours.day != static_cast<unsigned>(engine.tm_mday)) {
            FAIL() << "day " << day << ": " << ours.year << "-" << ours.month << "-" << ours.day
                   << ", engine " << engine.tm_year + 1900 << "-" << engine.tm_mon + 1 << "-"
                   << engine.tm_mday;
        }
    }
}

// The result is the day number less the day of the month plus one: 53064 is the 29th, so 53064 -
// 28 = 53036.
TEST(TimeFunctions, FirstDayOfMonth) {
    struct Case {
        ISC_DATE date;
        ISC_DATE expected;
    };
    const Case cases[] = {
        {53064, 53036},     // 29 Feb 2004 -> 1 Feb 2004
        {53005, 53005},     // 1 Jan 2004 stays
        {53004, 52974},     // 31 Dec 2003 -> 1 Dec 2003
        {0, -16},           // 17 Nov 1858 -> 1 Nov 1858
        {-678575, -678575}, // 1 Jan 0001
        {2973483, 2973453}, // 31 Dec 9999 -> 1 Dec 9999
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(firstDayOfMonth(c.date), c.expected);
    }
}

// Here no exact day is expected, only limits: the result is not after the date and at most 30 days
// before it. The date itself may come back whatever its day of the month, but a different result
// must be the first of a month.
TEST(TimeFunctions, FirstDayOfMonthOutsideEngineRange) {
    for (const ISC_DATE date : {INT_MIN, INT_MIN + 1, -678576, 2973484, INT_MAX}) {
        SCOPED_TRACE(date);
        const ISC_DATE first = firstDayOfMonth(date);
        EXPECT_LE(first, date);
        // Widened to 64 bits because INT_MIN - 31 would overflow the 32-bit type.
        EXPECT_GT(first, std::int64_t{date} - 31);
        if (first != date) {
            EXPECT_EQ(decodeDate(first).day, 1u);
        }
    }
}

// No tolerance around zero: the smallest denormal already has a sign. Negative zero equals zero,
// and NaN, which compares false with everything, also gives 0.
TEST(TimeFunctions, Sign) {
    struct Case {
        double value;
        int expected;
    };
    const Case cases[] = {
        {-0.5, -1},
        {0.0, 0},
        {-0.0, 0},
        {2.0, 1},
        {std::numeric_limits<double>::denorm_min(), 1},
        {-std::numeric_limits<double>::denorm_min(), -1},
        {std::numeric_limits<double>::infinity(), 1},
        {-std::numeric_limits<double>::infinity(), -1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(sign(c.value), c.expected);
    }
}

// Without a leading 8 the number is split from the end into two pairs, and the rest stays one
// group: 4951234567 gives 495123-45-67. Both dashes remain when digits run out, so 5 gives --5.
// With a leading 8, eleven digits split as 8-382-212-34-56 or, in the 80382 case, with a
// four-digit group and a pair, 8-0382-12-34-56.
TEST(TimeFunctions, FormatPhone) {
    struct Case {
        const char* digits;
        const char* expected;
    };
    const Case cases[] = {
        {"1234567", "123-45-67"},
        {"2123456", "212-34-56"},
        {"4951234567", "495123-45-67"},
        {"83822123456", "8-382-212-34-56"},
        {"80382123456", "8-0382-12-34-56"},
        {"84951234567", "8-495-123-45-67"},
        {"812345", "8-1-2-3-45"},
        {"8123456", "8-12--34-56"}, // the leading-8 rule also hits a seven-digit number
        {"123456", "12-34-56"},
        {"12", "--12"},
        {"5", "--5"},
        {"", "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        const TextBuffer text = formatPhone(c.digits);
        EXPECT_EQ(text.view(), c.expected);
    }
}

TEST(TimeFunctions, FormatPhoneKeepsToTheTextLimit) {
    // Dashes make the result longer than the input, so even MaxText - 1 digits overflow the limit
    // and must be cut. The two first characters reach both ways of splitting.
    for (const std::size_t length : {MaxText - 1, MaxText, MaxText + 1, std::size_t{1000}}) {
        for (const char first : {'1', '8'}) {
            SCOPED_TRACE(testing::Message() << length << " characters starting with " << first);
            std::string digits(length, '1');
            digits[0] = first;
            const TextBuffer text = formatPhone(digits);
            const std::string_view result = text.view();
            EXPECT_LE(result.size(), MaxText);
            EXPECT_EQ(result.front(), first);
        }
    }
}

} // namespace
