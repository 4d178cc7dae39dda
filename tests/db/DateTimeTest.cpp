/*
 * Pins down how dates and times turn into the server's integers and into text. Table-driven cases
 * compare a date with its day number in both directions, and plain tests cover the time of day,
 * the validity checks and the timestamp text.
 */
#include "shared/db/DateTime.h"

#include <gtest/gtest.h>

namespace ats::db {
namespace {

struct DateCase {
    Date date;
    std::int32_t days;
};

void PrintTo(const DateCase& c, std::ostream* out) {
    *out << toString(c.date);
}

class DateEncoding : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateEncoding, MatchesTheServersDayNumber) {
    EXPECT_EQ(encodeDate(GetParam().date), GetParam().days);
    EXPECT_EQ(decodeDate(GetParam().days), GetParam().date);
}

// Day 0 is 1858-11-17, so the day before it is -1 and earlier dates are negative. A leap day is
// included.
INSTANTIATE_TEST_SUITE_P(Days, DateEncoding,
                         ::testing::Values(DateCase{{1858, 11, 17}, 0}, DateCase{{1858, 11, 16}, -1},
                                           DateCase{{1900, 1, 1}, 15020}, DateCase{{2000, 1, 1}, 51544},
                                           DateCase{{2000, 2, 29}, 51603}, DateCase{{2024, 3, 1}, 60370},
                                           DateCase{{1, 1, 1}, -678575}, DateCase{{9999, 12, 31}, 2973483}));

TEST(TimeEncoding, CountsTenThousandthsSinceMidnight) {
    EXPECT_EQ(encodeTime({0, 0, 0, 0}), 0u);
    EXPECT_EQ(encodeTime({0, 0, 1, 0}), 10000u);
    // The last value of a day: (23 * 3600 + 59 * 60 + 59) * 10000 + 9999 = 863999999.
    EXPECT_EQ(encodeTime({23, 59, 59, 9999}), 863999999u);
    EXPECT_EQ(decodeTime(encodeTime({13, 5, 7, 42})), (Time{13, 5, 7, 42}));
}

TEST(DateTimeValidity, RejectsDaysAndTimesThatDoNotExist) {
    EXPECT_TRUE(isValid(Date{2024, 2, 29}));
    EXPECT_FALSE(isValid(Date{2023, 2, 29}));
    EXPECT_FALSE(isValid(Date{2023, 13, 1}));
    EXPECT_FALSE(isValid(Date{2023, 0, 1}));
    EXPECT_TRUE(isValid(Time{23, 59, 59, 9999}));
    EXPECT_FALSE(isValid(Time{24, 0, 0, 0}));
    EXPECT_FALSE(isValid(Time{0, 60, 0, 0}));
    EXPECT_FALSE(isValid(Time{0, 0, 0, 10000}));
}

TEST(DateTimeText, UsesTheServersFormat) {
    // The fraction is padded to four digits, so 900 ten-thousandths print as .0900.
    EXPECT_EQ(toString(Timestamp{{2023, 4, 5}, {6, 7, 8, 900}}), "2023-04-05 06:07:08.0900");
}

} // namespace
} // namespace ats::db
