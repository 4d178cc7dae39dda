#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace ats::db {

// Plain calendar values as the database stores them; no time zone is implied.
struct Date {
    int year = 1858;
    int month = 11;
    int day = 17;

    friend auto operator<=>(const Date&, const Date&) = default;
};

// A time of day; frac10000 counts ten-thousandths of a second (the server's resolution).
struct Time {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int frac10000 = 0;

    friend auto operator<=>(const Time&, const Time&) = default;
};

struct Timestamp {
    Date date;
    Time time;

    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// Server encodings: days since 1858-11-17, and ten-thousandths of a second since midnight.
std::int32_t encodeDate(const Date& date);
Date decodeDate(std::int32_t days);
std::uint32_t encodeTime(const Time& time);
Time decodeTime(std::uint32_t units);

// True for a real calendar day / a time of day below 24 hours.
bool isValid(const Date& date);
bool isValid(const Time& time);

// "YYYY-MM-DD", "HH:MM:SS.FFFF", "YYYY-MM-DD HH:MM:SS.FFFF" (the server's own text forms).
std::string toString(const Date& date);
std::string toString(const Time& time);
std::string toString(const Timestamp& timestamp);

} // namespace ats::db
