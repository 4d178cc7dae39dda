/*
 * Calls the library's functions through pointer arguments and checks what each kind of result owes
 * its caller. Numbers come back by value, the period date is written over its own argument, and
 * texts arrive in heap memory. EngineText takes each text as soon as it is returned, so it is
 * freed even when an assertion ends the test early.
 */
#include "udf/ringudf.h"

#include "UdfTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>

using udftest::EngineText;
using udftest::hms;
using udftest::textOf;

namespace {

TEST(EntryPoints, NumbersByValue) {
    const ISC_TIME endOfDay = hms(23, 59, 59, 9999);
    EXPECT_EQ(TimeToSeconds(&endOfDay), 86399);

    const ISC_TIME duration = hms(0, 1, 15);
    const ISC_LONG free = 10;
    // 1:15 has 15 seconds beyond its full minute, more than the 10 uncounted ones, so a second
    // minute is counted.
    EXPECT_EQ(TimeToRoundMinutes(&duration, &free), 2);

    const double negative = -0.5;
    EXPECT_EQ(Sign(&negative), -1);

    const double price = 1.5, fee = 0.25;
    const ISC_LONG perMinute = 0;
    const ISC_TIME call = hms(0, 2, 15);
    // 2:15 counts as three minutes; at 1.5 each they make 4.5, and the fee of 0.25 is added once.
    EXPECT_DOUBLE_EQ(SummaLog(&call, &price, &fee, &perMinute, &free), 4.75);
}

TEST(EntryPoints, PeriodDateOverwritesItsArgument) {
    ISC_DATE date = 53064; // 29 Feb 2004
    ISC_DATE* result = DateToPeriodDate(&date);
    EXPECT_EQ(result, &date);
    EXPECT_EQ(date, 53036);
    // At both ends of the integer range only the returned pointer is checked, not the resulting
    // day.
    for (ISC_DATE extreme : {INT_MIN, INT_MAX}) {
        EXPECT_EQ(DateToPeriodDate(&extreme), &extreme);
    }
}

// Texts come back in their own allocation, sized to the text, terminated, and released by
// the caller; under AddressSanitizer a wrong size or a double release shows up here.
TEST(EntryPoints, TextResultsAreOwnedByTheCaller) {
    struct Case {
        const char* name;
        EngineText text;
        const char* expected;
    };
    const ISC_LONG seconds = 3725;
    const ISC_LONG negative = INT_MIN;
    const ISC_TIME time = hms(13, 45, 10);
    // Read as 1/10000 seconds this is 119:18:16, an hour without a band: the text is empty, yet
    // still an allocation to free.
    const ISC_TIME pastDay = UINT_MAX;
    Case cases[] = {
        {"SecondsToTimeString", EngineText(SecondsToTimeString(&seconds)), "1:02:05"},
        {"SecondsToTimeString negative", EngineText(SecondsToTimeString(&negative)), "-596523:-14:-8"},
        {"TimeHourArray", EngineText(TimeHourArray(&time)), "13:00-14:00"},
        {"TimeHourArray past the day", EngineText(TimeHourArray(&pastDay)), ""},
        {"FormatPhone", EngineText(FormatPhone("80382123456")), "8-0382-12-34-56"},
        {"FormatPhone empty", EngineText(FormatPhone("")), "--"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.text, nullptr);
        EXPECT_EQ(textOf(c.text), c.expected);
        // Each call hands out fresh memory.
        c.text.reset();
    }
}

TEST(EntryPoints, LongPhoneTextIsCutAndNeverOverread) {
    // An unterminated run of digits longer than the limit: only the first 255 may be read.
    std::string digits(1000, '7');
    const EngineText text(FormatPhone(digits.c_str()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text.get()), 255u);
    // The dashes go in near the end of the number, so the first 200 characters must equal the
    // input.
    EXPECT_EQ(std::string(text.get()).substr(0, 200), digits.substr(0, 200));
}

// A null reads as zero or as an empty text, which is why a null time lands in the first hour band.
// The date function has no argument to overwrite and returns null.
TEST(EntryPoints, NullArgumentsAreHarmless) {
    EXPECT_EQ(TimeToSeconds(nullptr), 0);
    EXPECT_EQ(TimeToRoundMinutes(nullptr, nullptr), 0);
    EXPECT_EQ(Sign(nullptr), 0);
    EXPECT_EQ(DateToPeriodDate(nullptr), nullptr);
    EXPECT_EQ(SummaLog(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(textOf(EngineText(SecondsToTimeString(nullptr))), "0:00:00");
    EXPECT_EQ(textOf(EngineText(TimeHourArray(nullptr))), "00:00-01:00");
    EXPECT_EQ(textOf(EngineText(FormatPhone(nullptr))), "--");
}

} // namespace
