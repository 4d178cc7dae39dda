/*
 * Prices a call from its duration, a price per minute, a connection fee and a tarification type.
 * The duration is decoded once, the talk is priced by the rule of its type, and the fee is added
 * before a final check turns negative or non-finite totals into 0. Stepped types look up their
 * billing step in a table shared by two ranges of types.
 */
#include "udf/CallCost.h"

#include "udf/TimeFunctions.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace ringudf {

namespace {

enum TarificationType : int {
    PerMinute = 0,
    PerSecond = 1,
    FirstStepped = 2,
    LastStepped = 11,
    FirstMinuteThenPerSecond = 12,
    FirstMinuteThenFirstStepped = 13,
    FirstMinuteThenLastStepped = 22,
    PerCall = 23,
};

// Steps of types 2..11; types 13..22 use the same steps in the same order.
constexpr std::array<int, 10> Steps = {2, 3, 4, 5, 6, 10, 12, 15, 20, 30};

// Rounds up to a whole number of steps: 61 seconds at step 10 become 70, while 60 stay 60. Zero
// and negative values pass through unchanged.
std::int64_t roundUpToStep(std::int64_t seconds, std::int64_t step) noexcept {
    if (seconds <= 0 || seconds % step == 0)
        return seconds;
    return (seconds / step + 1) * step;
}

double talkCost(const DecodedTime& time, double price, int type, std::int64_t freeSeconds) noexcept {
    const std::int64_t charged = totalSeconds(time) - freeSeconds;
    if (type == PerMinute)
        return static_cast<double>(roundedMinutes(time, freeSeconds)) * price;
    if (type == PerSecond)
        return (price / 60) * static_cast<double>(charged);
    if (type >= FirstStepped && type <= LastStepped) {
        const std::int64_t steps = roundUpToStep(charged, tarificationStep(type));
        // Nothing to charge; leaving here avoids dividing 60 by zero below.
        if (steps == 0)
            return 0;
        return price / (60 / static_cast<double>(steps));
    }
    if (type >= FirstMinuteThenPerSecond && type <= FirstMinuteThenLastStepped) {
        if (charged <= 0)
            return 0;
        if (charged <= 60)
            return price;
        // Type 12 has to be handled before the rounding, because its step is 0 and the remainder
        // would divide by zero.
        if (type == FirstMinuteThenPerSecond)
            return price + (price / 60) * static_cast<double>(charged - 60);
        // With type 18 the step is 10, so 75 charged seconds leave 15, rounded to 20: the price
        // plus a third of it.
        const std::int64_t rest = roundUpToStep(charged - 60, tarificationStep(type));
        return price + price / (60 / static_cast<double>(rest));
    }
    if (type == PerCall)
        return price;
    return 0;
}

} // namespace

int tarificationStep(int type) noexcept {
    if (type >= FirstStepped && type <= LastStepped)
        return Steps[static_cast<std::size_t>(type - FirstStepped)];
    if (type >= FirstMinuteThenFirstStepped && type <= FirstMinuteThenLastStepped)
        return Steps[static_cast<std::size_t>(type - FirstMinuteThenFirstStepped)];
    return 0;
}

double callCost(ISC_TIME duration, double pricePerMinute, double connectionFee, int type,
                int freeSeconds) noexcept {
    const DecodedTime time = decodeTime(duration);
    double total = talkCost(time, pricePerMinute, type, freeSeconds);
    // The fee depends on the full duration, not on what is left after the free seconds.
    if (connectionFee != 0 && totalSeconds(time) > 0)
        total += connectionFee;
    // A price or fee that is not a finite number prices nothing rather than poisoning the totals.
    if (!std::isfinite(total) || total < 0)
        return 0;
    return total;
}

} // namespace ringudf
