/*
 * Turns the text of dates and times into checked values and back under adjustable rules: a
 * separator, a date format whose first d, m or y sets the field order, and AM/PM words. Each read
 * runs a private cursor once from left to right, and gives a value only if the whole text is used
 * up and the fields are in range; otherwise it gives nullopt. The rules are member state, so they
 * must be set before the text they apply to is read. The helpers that turn seconds into times and
 * back depend on no rules.
 */
#include "collector/formats/DateTimeRules.h"

#include "collector/formats/LineText.h"

#include <cctype>
#include <ctime>
#include <utility>

namespace ats::formats {

namespace {

// A cursor over the text being read, with the scanning steps that dates and times share.
class Scanner final {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipBlanks() {
        while (!atEnd() && m_text[m_pos] == ' ')
            ++m_pos;
    }

    // Blanks, then up to four digits.
    bool number(int& value, int& digits) {
        skipBlanks();
        value = 0;
        digits = 0;
        // Stopping at four digits keeps the value at 9999 or less, so it cannot overflow; a fifth
        // digit stays unread and makes the caller's next step fail. The cast is needed because
        // isdigit is undefined for negative char values.
        while (!atEnd() && digits < 4 && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
            value = value * 10 + (m_text[m_pos] - '0');
            ++digits;
            ++m_pos;
        }
        return digits > 0;
    }

    // Blanks, then the character itself.
    bool character(char c) {
        skipBlanks();
        // On a mismatch only the blanks are consumed, so the caller can try something else at the
        // same place.
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    // Blanks, then the word in any letter case.
    bool word(std::string_view w) {
        skipBlanks();
        // An empty word is refused because it would match anywhere, and an empty AM word would
        // then turn every time into a morning one.
        if (w.empty() || m_text.size() - m_pos < w.size())
            return false;
        if (!cnst::equalsIgnoringCase(m_text.substr(m_pos, w.size()), w))
            return false;
        m_pos += w.size();
        return true;
    }

private:
    // A view, not a copy: the text must outlive the scanner.
    std::string_view m_text;
    // Never passes the end of the text, so the subtraction in word() cannot wrap around.
    std::size_t m_pos = 0;
};

std::string twoDigits(int value) {
    std::string text = std::to_string(value % 100);
    return text.size() < 2 ? "0" + text : text;
}

} // namespace

Date systemToday() {
    // The parser asks for every line; the calendar is consulted once per second of the clock.
    thread_local std::time_t askedAt = -1;
    // One copy per thread, like the time it was taken at, so no lock is needed.
    thread_local Date today;
    const std::time_t now = std::time(nullptr);
    if (now != askedAt) {
        std::tm local{};
        localtime_r(&now, &local);
        // tm counts years from 1900 and months from 0.
        today = Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
        askedAt = now;
    }
    return today;
}

DateTimeRules::DateTimeRules(char dateSeparator, std::string shortDateFormat, std::string shortTimeFormat)
    : m_dateSeparator(dateSeparator), m_shortDateFormat(std::move(shortDateFormat)),
      m_shortTimeFormat(std::move(shortTimeFormat)) {}

void DateTimeRules::setFormats(char dateSeparator, std::string_view shortDateFormat,
                               std::string_view shortTimeFormat) {
    // Set for every line, mostly to what they already are: assigning in place keeps their storage.
    m_dateSeparator = dateSeparator;
    if (m_shortDateFormat != shortDateFormat)
        m_shortDateFormat.assign(shortDateFormat);
    if (m_shortTimeFormat != shortTimeFormat)
        m_shortTimeFormat.assign(shortTimeFormat);
}

void DateTimeRules::setAmPmWords(std::string am, std::string pm) {
    m_amWord = std::move(am);
    m_pmWord = std::move(pm);
}

DateTimeRules::DateOrder DateTimeRules::dateOrder() const {
    for (const char c : m_shortDateFormat) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
        case 'd':
            return DateOrder::DayMonthYear;
        case 'm':
            return DateOrder::MonthDayYear;
        case 'y':
            return DateOrder::YearMonthDay;
        default:
            break;
        }
    }
    return DateOrder::MonthDayYear;
}

std::optional<Date> DateTimeRules::readDate(std::string_view text, int currentYear) const {
    Scanner s(text);
    int n1 = 0, n2 = 0, n3 = 0;
    int l1 = 0, l2 = 0, l3 = 0;
    if (!(s.number(n1, l1) && s.character(m_dateSeparator) && s.number(n2, l2)))
        return std::nullopt;

    const DateOrder order = dateOrder();
    int year = 0, month = 0, day = 0;
    // Whether this separator is a trailing one is known only after trying for a third number: in
    // "12.05." nothing follows it, so the flag stays set and no further separator is accepted at
    // the end.
    bool trailingSeparator = s.character(m_dateSeparator);
    if (trailingSeparator && s.number(n3, l3)) {
        trailingSeparator = false;
        int yearDigits = 0;
        switch (order) {
        case DateOrder::MonthDayYear:
            year = n3, yearDigits = l3, month = n1, day = n2;
            break;
        case DateOrder::DayMonthYear:
            year = n3, yearDigits = l3, month = n2, day = n1;
            break;
        case DateOrder::YearMonthDay:
            year = n1, yearDigits = l1, month = n2, day = n3;
            break;
        }
        // With 2024 as the current year the window starts at 1974 and the century is 1900: 74
        // becomes 1974, while 73 gives 1973, falls below the start and moves to 2073. Years of
        // three or four digits are taken as they are.
        if (yearDigits <= 2) {
            const int centuryBase = currentYear - 50;
            year += centuryBase / 100 * 100;
            if (year < centuryBase)
                year += 100;
        }
    } else {
        year = currentYear;
        // Without a year, year-month-day order also reads the month first.
        if (order == DateOrder::DayMonthYear)
            day = n1, month = n2;
        else
            month = n1, day = n2;
    }
    if (!trailingSeparator)
        s.character(m_dateSeparator);
    s.skipBlanks();
    if (!s.atEnd() || !isValidDate(year, month, day))
        return std::nullopt;
    return Date{year, month, day};
}

std::optional<TimeOfDay> DateTimeRules::readTime(std::string_view text) const {
    Scanner s(text);
    // -1 means that no AM/PM word was found and the hour is on the 24-hour clock; otherwise this
    // is the number of hours to add.
    int baseHour = -1;
    const auto scanAmPm = [&] {
        if (s.word(m_amWord) || s.word("AM"))
            baseHour = 0;
        else if (s.word(m_pmWord) || s.word("PM"))
            baseHour = 12;
    };
    scanAmPm();

    int hour = 0, minute = 0, second = 0, millis = 0, digits = 0;
    if (!s.number(hour, digits) || !s.character(':') || !s.number(minute, digits))
        return std::nullopt;
    if (s.character(':')) {
        if (!s.number(second, digits))
            return std::nullopt;
        // The fraction is read only to move past it, as the result holds whole seconds. A decimal
        // separator with no digits after it rejects the text.
        if (s.character(m_decimalSeparator) && !s.number(millis, digits))
            return std::nullopt;
    }
    // Looked for at the end only if none stood in front, so in "AM 10:00 PM" the second word is
    // left over and the text is rejected.
    if (baseHour < 0)
        scanAmPm();
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12)
            return std::nullopt;
        // Twelve counts as zero before the base is added: 12:30 AM becomes 0:30, 12:30 PM becomes
        // 12:30 and 1:30 PM becomes 13:30.
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    s.skipBlanks();
    if (!s.atEnd() || hour >= 24 || minute >= 60 || second >= 60)
        return std::nullopt;
    return TimeOfDay{hour, minute, second};
}

std::string DateTimeRules::formatDate(const Date& date) const {
    std::string out;
    const std::string& f = m_shortDateFormat;
    std::size_t i = 0;
    while (i < f.size()) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        // Equal letters are taken together, in either case, since their count picks the form: for
        // 7 March 2024 and the separator '.', "d/mm/yy" gives "7.03.24". A run of three or more y
        // prints the full year.
        std::size_t run = 1;
        while (i + run < f.size() && std::tolower(static_cast<unsigned char>(f[i + run])) == lower)
            ++run;
        if (lower == 'd') {
            out += run >= 2 ? twoDigits(date.day) : std::to_string(date.day);
        } else if (lower == 'm') {
            out += run >= 2 ? twoDigits(date.month) : std::to_string(date.month);
        } else if (lower == 'y') {
            out += run <= 2 ? twoDigits(date.year) : std::to_string(date.year);
        } else if (f[i] == '/') {
            out.append(run, m_dateSeparator);
        } else {
            out.append(f, i, run);
        }
        i += run;
    }
    return out;
}

bool isValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    // The month is checked above, before it serves as an index here.
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = kDays[month - 1] + ((month == 2 && leap) ? 1 : 0);
    return day <= last;
}

int TimeToSecs(const TimeOfDay& time) {
    return time.hour * 3600 + time.minute * 60 + time.second;
}

TimeOfDay SecsToTime(std::uint16_t seconds) {
    // The largest argument, 65535, gives 18:12:15, so the hour always fits a day.
    return TimeOfDay{seconds / 3600, (seconds / 60) % 60, seconds % 60};
}

TimeOfDay DurationOfSeconds(long long seconds) {
    constexpr long long kLongest = 24 * 3600 - 1;
    // Limited while still a long long, so the casts below cannot lose anything; 3725 gives
    // 1:02:05.
    const long long s = seconds < 0 ? 0 : (seconds > kLongest ? kLongest : seconds);
    return TimeOfDay{static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
}

std::string CurrentYear2(const Date& today) {
    return twoDigits(today.year);
}

} // namespace ats::formats
