/*
 * Checks the reading and writing of dates and times under configurable separators, formats and
 * AM/PM words. Each table row builds a question for DateTimeRules and holds the value it must
 * return, with nullopt for text that must be refused. The rules object carries the settings, while
 * the current year is handed in with each readDate call, so the results do not depend on the day
 * the tests run. The last tests cover conversions between times and seconds and the two-digit
 * year.
 */
#include "collector/formats/DateTimeRules.h"

#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ats::formats {
namespace {

struct DateCase {
    char separator;
    const char* format;
    const char* text;
    // Fills in a missing year and places the window for short ones. With 2026 the window runs from
    // 1976 to 2075, so 76 reads as 1976 and 75 as 2075; with 2000 it runs from 1950 to 2049.
    int currentYear;
    std::optional<Date> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DateCase; without it a failing row would be shown as raw bytes.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << "'" << c.text << "' with '" << c.separator << "' and \"" << c.format << "\" in " << c.currentYear;
}

class ReadDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ReadDate, ReadsTheDateByTheRulesInEffect) {
    const DateCase& c = GetParam();
    const DateTimeRules rules(c.separator, c.format, "hh:mm:ss");
    EXPECT_EQ(rules.readDate(c.text, c.currentYear), c.expected);
}

// Several rows work as pairs around a limit. The count of digits matters, not the value: 10
// becomes 2010 but 010 is the year 10. A format with none of the letters d, m and y reads as
// month, day, year, and letter case in the format is ignored. With two numbers the format still
// decides which is the month: 03/15 and 15/03 both give 15 March.
INSTANTIATE_TEST_SUITE_P(Dates, ReadDate,
                         ::testing::Values(
                             // Order of day, month and year from the first of d, m, y in the format.
                             DateCase{'.', "dd.mm.yy", "05.03.10", 2026, Date{2010, 3, 5}},
                             DateCase{'/', "mm/dd/yy", "05/03/10", 2026, Date{2010, 5, 3}},
                             DateCase{'/', "yy/mm/dd", "10/03/15", 2026, Date{2010, 3, 15}},
                             DateCase{'.', "YYYY.MM.DD", "2010.03.15", 2026, Date{2010, 3, 15}},
                             DateCase{'/', "", "03/15/10", 2026, Date{2010, 3, 15}},
                             DateCase{'/', "hh-ss", "03/15/10", 2026, Date{2010, 3, 15}},
                             // The separator of the settings, whatever the format shows.
                             DateCase{'/', "dd.mm.yy", "15/03/10", 2026, Date{2010, 3, 15}},
                             DateCase{'/', "dd.mm.yy", "15.03.10", 2026, std::nullopt},
                             // The hundred years that begin 50 years before the current year.
                             DateCase{'/', "mm/dd/yy", "03/15/76", 2026, Date{1976, 3, 15}},
                             DateCase{'/', "mm/dd/yy", "03/15/75", 2026, Date{2075, 3, 15}},
                             DateCase{'/', "mm/dd/yy", "03/15/00", 2026, Date{2000, 3, 15}},
                             DateCase{'/', "mm/dd/yy", "03/15/5", 2026, Date{2005, 3, 15}},
                             DateCase{'/', "mm/dd/yy", "03/15/49", 2000, Date{2049, 3, 15}},
                             DateCase{'/', "mm/dd/yy", "03/15/50", 2000, Date{1950, 3, 15}},
                             // Three and four digits are the year as written.
                             DateCase{'/', "mm/dd/yy", "03/15/2010", 2026, Date{2010, 3, 15}},
                             DateCase{'/', "mm/dd/yy", "03/15/010", 2026, Date{10, 3, 15}},
                             // Two numbers take the current year.
                             DateCase{'/', "mm/dd/yy", "03/15", 2026, Date{2026, 3, 15}},
                             DateCase{'/', "dd/mm/yy", "15/03", 2026, Date{2026, 3, 15}},
                             DateCase{'/', "yy/mm/dd", "03/15", 2026, Date{2026, 3, 15}},
                             // Blanks around numbers and separators, one separator after the last number.
                             DateCase{'/', "mm/dd/yy", " 03 / 15 / 10 / ", 2026, Date{2010, 3, 15}},
                             DateCase{'/', "mm/dd/yy", "03/15/", 2026, Date{2026, 3, 15}},
                             DateCase{'/', "mm/dd/yy", "03/15/10//", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "03/15//", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "03/15/ x", 2026, std::nullopt},
                             // The calendar decides.
                             DateCase{'/', "mm/dd/yy", "02/29/12", 2026, Date{2012, 2, 29}},
                             DateCase{'/', "mm/dd/yy", "02/29/10", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "02/29/00", 2026, Date{2000, 2, 29}},
                             DateCase{'/', "mm/dd/yyyy", "02/29/1900", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "13/01/10", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "04/31/10", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "00/10/10", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yyyy", "03/15/0000", 2026, std::nullopt},
                             // Not a date.
                             DateCase{'/', "mm/dd/yy", "", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "03", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "03-15-10", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "03/15/10x", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "12345/1/10", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "/03/15/10", 2026, std::nullopt},
                             DateCase{'/', "mm/dd/yy", "-3/15/10", 2026, std::nullopt}));

struct TimeCase {
    const char* text;
    std::optional<TimeOfDay> expected;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << "'" << c.text << "'";
}

class ReadTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ReadTime, ReadsTimesAndDurations) {
    // The format asks for AM/PM, yet times without a word must be read as well, since durations
    // such as 00:01:23 go through the same method.
    const DateTimeRules rules('/', "mm/dd/yy", "hh:mm AM/PM");
    EXPECT_EQ(rules.readTime(GetParam().text), GetParam().expected);
}

// A word before or after the time, but not on both sides, switches to the twelve-hour clock: the
// hour must then be 1 to 12, so 13:05 PM and 0:30AM are refused. 12 counts as 0 before PM adds 12,
// which makes 12:00AM 0:00 and 12:30PM 12:30. Seconds may be left out and a fraction is dropped,
// but a trailing colon is refused, and so is anything past 23:59:59.
INSTANTIATE_TEST_SUITE_P(
    Times, ReadTime,
    ::testing::Values(TimeCase{"10:25AM", TimeOfDay{10, 25, 0}}, TimeCase{"1:05PM", TimeOfDay{13, 5, 0}},
                      TimeCase{"13:05 PM", std::nullopt}, TimeCase{"12:00AM", TimeOfDay{0, 0, 0}},
                      TimeCase{"12:30PM", TimeOfDay{12, 30, 0}}, TimeCase{"0:30AM", std::nullopt},
                      TimeCase{"PM 1:05", TimeOfDay{13, 5, 0}}, TimeCase{"pm1:05", TimeOfDay{13, 5, 0}},
                      TimeCase{"11:59 pm", TimeOfDay{23, 59, 0}}, TimeCase{"10:25", TimeOfDay{10, 25, 0}},
                      TimeCase{"00:01:23", TimeOfDay{0, 1, 23}}, TimeCase{" 1 : 05 ", TimeOfDay{1, 5, 0}},
                      TimeCase{"10:25:30.500", TimeOfDay{10, 25, 30}},
                      TimeCase{"23:59:59", TimeOfDay{23, 59, 59}}, TimeCase{"10", std::nullopt},
                      TimeCase{"10:", std::nullopt}, TimeCase{"10:25:", std::nullopt},
                      TimeCase{"24:00", std::nullopt}, TimeCase{"23:60", std::nullopt},
                      TimeCase{"23:59:60", std::nullopt}, TimeCase{"10:25AMx", std::nullopt},
                      TimeCase{"AM 10:25 PM", std::nullopt}, TimeCase{"00:01'23", std::nullopt},
                      TimeCase{"", std::nullopt}));

TEST(ReadTime, AcceptsTheSystemsOwnAmPmWordsInAnyCase) {
    DateTimeRules rules('/', "mm/dd/yy", "hh:mm AM/PM");
    // The words are bytes of code page 1251, where the small letter \xEF matches the capital \xCF,
    // so ignoring case has to reach beyond ASCII. The English words keep working beside the ones
    // set here: 02:40PM is still 14:40.
    rules.setAmPmWords("\xC4\xCF", "\xCF\xCF"); // ДП, ПП
    EXPECT_EQ(rules.readTime("02:40\xCF\xCF"), (TimeOfDay{14, 40, 0}));
    EXPECT_EQ(rules.readTime("02:40\xEF\xEF"), (TimeOfDay{14, 40, 0})); // пп
    EXPECT_EQ(rules.readTime("02:40\xC4\xCF"), (TimeOfDay{2, 40, 0}));
    EXPECT_EQ(rules.readTime("02:40PM"), (TimeOfDay{14, 40, 0}));
}

// A slash in the format stands for the separator in effect, so d/m/yy with '-' gives 5-3-10. A dot
// is copied as it is, even when the separator is '/'. This differs from readDate, which goes by
// the separator whatever the format shows. A single d or m writes no leading zero.
TEST(FormatDate, WritesTheShortDateFormWithTheSeparatorInEffect) {
    const Date date{2010, 3, 5};
    EXPECT_EQ(DateTimeRules('/', "mm/dd/yy", "").formatDate(date), "03/05/10");
    EXPECT_EQ(DateTimeRules('.', "dd.mm.yyyy", "").formatDate(date), "05.03.2010");
    EXPECT_EQ(DateTimeRules('-', "d/m/yy", "").formatDate(date), "5-3-10");
    EXPECT_EQ(DateTimeRules('/', "dd.mm.yy", "").formatDate(date), "05.03.10");
    EXPECT_EQ(DateTimeRules('/', "yy/mm/dd", "").formatDate(date), "10/03/05");
}

TEST(TimeConversions, SecondsAndTimesOfDay) {
    struct Case {
        TimeOfDay time;
        int seconds;
    };
    for (const Case& c : {Case{{0, 0, 0}, 0}, Case{{0, 1, 23}, 83}, Case{{1, 0, 0}, 3600},
                          Case{{18, 12, 15}, 65535}, Case{{23, 59, 59}, 86399}}) {
        EXPECT_EQ(TimeToSecs(c.time), c.seconds);
        // SecsToTime takes 16 bits, so the way back is tested only up to 65535, which is 18:12:15
        // (64800 + 720 + 15). The cast would turn 86399 into 20863, or 5:47:43.
        if (c.seconds <= 65535) {
            EXPECT_EQ(SecsToTime(static_cast<std::uint16_t>(c.seconds)), c.time);
        }
    }
}

// The century is dropped and the result stays two characters wide, so 2007 gives "07" and 2100
// gives "00".
TEST(CurrentYear2, LastTwoDigitsWithLeadingZero) {
    EXPECT_EQ(CurrentYear2(Date{2026, 1, 1}), "26");
    EXPECT_EQ(CurrentYear2(Date{2007, 6, 1}), "07");
    EXPECT_EQ(CurrentYear2(Date{2100, 6, 1}), "00");
}

} // namespace
} // namespace ats::formats
