#pragma once

#include <array>
#include <string_view>

// Read-only tables of the tariff function library.
namespace ringconsts {

inline constexpr int HoursPerDay = 24;

// Hour band of each hour of the day, "00:00-01:00" up to "23:00-24:00".
extern const std::array<std::string_view, HoursPerDay> HourBands;

} // namespace ringconsts
