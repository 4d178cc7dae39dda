/*
 * Checks callCost(), which prices a call from its duration, price, fee, tarification type and
 * uncounted seconds. Tables of expected figures cover the types 0 to 23 and codes outside them;
 * further tests fix the order of the floating-point operations and the results for extreme
 * arguments. In these figures type 0 charges by the minute, 1 by the second, 2 to 11 in steps of 2
 * to 30 seconds, 12 to 22 the first minute whole and the rest as 1 to 11 do, and 23 a price per
 * call.
 */
#include "udf/CallCost.h"

#include "UdfTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>

using namespace ringudf;
using udftest::hms;

namespace {

// Absorbs the rounding of decimal figures such as 1.22. It is no help to large results: doubles
// near 86400 lie about 1.5e-11 apart, so that case has to match exactly.
constexpr double Tolerance = 1e-12;
constexpr ISC_TIME EndOfDay = hms(23, 59, 59, 9999);
// The types run from 0 to 23. When this grows, each scenario needs a further value, because a
// missing one is filled with 0 without an error, and 24 has to leave the list of unknown codes.
constexpr int TypeCount = 24;

// One call priced under every tarification type, and under codes outside the table.
struct Scenario {
    const char* name;
    ISC_TIME duration;
    double price;
    double fee;
    // Seconds that are not charged. 2:10 less 10 leaves 120 s, which is 2.4 at 1.2 a minute. With
    // only 5 s talked, -5 s remain, and types 1 to 11 take 0.1 off the fee of 0.5.
    int free;
    // Indexed by type. For 61 s at 1.2 a minute, type 7 raises the call to 70 s and gives 1.4;
    // type 18 charges 1.2 for the first minute and 10 s for the second left over, also 1.4.
    std::array<double, TypeCount> byType;
    // A code outside the table leaves only the fee, and an empty call not even that.
    double unknownType;
};

// clang-format off
const Scenario Scenarios[] = {
    {"61 seconds", hms(0, 1, 1), 1.2, 0, 0,
     {2.4,  1.22, 1.24, 1.26, 1.28, 1.30, 1.32, 1.40, 1.44, 1.50, 1.60, 1.80,
      1.22, 1.24, 1.26, 1.28, 1.30, 1.32, 1.40, 1.44, 1.50, 1.60, 1.80, 1.2},
     0},
    {"30 seconds, steps that divide it are not raised", hms(0, 0, 30), 1.2, 0, 0,
     {1.2, 0.6, 0.6, 0.6, 0.64, 0.6, 0.6, 0.6, 0.72, 0.6, 0.8, 0.6,
      1.2, 1.2, 1.2, 1.2, 1.2,  1.2, 1.2, 1.2, 1.2,  1.2, 1.2, 1.2},
     0},
    {"uncounted seconds come off the whole call", hms(0, 2, 10), 1.2, 0, 10,
     {2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4,
      2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 2.4, 1.2},
     0},
    {"call within the uncounted seconds, with a fee", hms(0, 0, 5), 1.2, 0.5, 10,
     {0.5, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4,
      0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.7},
     0.5},
    {"empty call takes no fee", hms(0, 0, 0), 1.2, 0.5, 0,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.2},
     0},
    {"negative price never gives a negative cost", hms(0, 1, 1), -1.2, 0.5, 0,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     0.5},
};
// clang-format on

TEST(CallCost, EveryTarificationType) {
    for (const Scenario& s : Scenarios) {
        for (int type = 0; type < TypeCount; ++type) {
            SCOPED_TRACE(testing::Message() << s.name << ", type " << type);
            EXPECT_NEAR(callCost(s.duration, s.price, s.fee, type, s.free),
                        s.byType[static_cast<std::size_t>(type)], Tolerance);
        }
        // -1 and 24 lie just outside the table; the limits are the farthest codes an int can hold.
        for (const int type : {-1, 24, 25, 100, INT_MIN, INT_MAX}) {
            SCOPED_TRACE(testing::Message() << s.name << ", type " << type);
            EXPECT_NEAR(callCost(s.duration, s.price, s.fee, type, s.free), s.unknownType, Tolerance);
        }
    }
}

TEST(CallCost, SingleCalls) {
    struct Case {
        const char* name;
        ISC_TIME duration;
        double price;
        double fee;
        int type;
        int free;
        // By the minute with 10 uncounted seconds, 2:05 stays at two minutes and costs 3, while
        // 2:15 starts a third and costs 4.5. In 30-second steps the longest day loses its
        // fraction, is raised from 86399 to 86400 s and costs 1 for each.
        double expected;
    };
    const Case cases[] = {
        {"per minute, seconds within the uncounted ones", hms(0, 2, 5), 1.5, 0, 0, 10, 3},
        {"per minute, seconds past the uncounted ones", hms(0, 2, 15), 1.5, 0, 0, 10, 4.5},
        {"per minute, short call", hms(0, 0, 8), 1.5, 0, 0, 10, 0},
        {"per minute, whole hour", hms(1, 0, 0), 1, 0, 0, 0, 61},
        {"per minute, whole minute", hms(0, 1, 0), 1, 0, 0, 0, 1},
        {"per minute, empty call", hms(0, 0, 0), 1, 0, 0, 0, 0},
        {"per minute, empty call with fee", hms(0, 0, 0), 1, 0.5, 0, 0, 0},
        {"per second", hms(0, 1, 30), 1.2, 0, 1, 0, 1.8},
        {"per second drops the fraction", hms(0, 0, 59, 9999), 60, 0, 1, 0, 59},
        {"per second below the uncounted seconds", hms(0, 0, 5), 1.2, 0.5, 1, 10, 0.4},
        {"5-second steps", hms(0, 1, 1), 1.2, 0, 5, 0, 1.3}, // 13 steps of 5 s
        {"30-second steps, longest day", EndOfDay, 60, 0, 11, 0, 86400},
        {"first minute whole, short call", hms(0, 0, 30), 1.2, 0, 12, 0, 1.2},
        {"first minute whole, then per second", hms(0, 1, 30), 1.2, 0, 12, 0, 1.8},
        {"first minute whole, exactly a minute", hms(0, 1, 0), 1.2, 0, 13, 0, 1.2},
        {"first minute whole, then 2-second steps", hms(0, 1, 1), 1.2, 0, 13, 0, 1.24},
        {"first minute whole, then 6-second steps", hms(0, 1, 1), 1.2, 0, 17, 0, 1.32},
        {"first minute whole, call within the uncounted seconds", hms(0, 1, 5), 1.2, 0.3, 17, 70, 0.3},
        {"per call, empty call", hms(0, 0, 0), 1.2, 0.5, 23, 0, 1.2},
        {"per call with fee", hms(0, 0, 1), 1.2, 0.5, 23, 0, 1.7},
        {"per call ignores length", EndOfDay, 1.2, 0, 23, 0, 1.2},
        {"unknown type keeps the fee", hms(0, 0, 1), 1.2, 0.5, 24, 0, 0.5},
        {"negative type keeps the fee", hms(0, 5, 0), 1.2, 0.5, -1, 0, 0.5},
        {"negative fee", hms(0, 1, 0), 1.2, -0.5, 0, 0, 0.7},
        {"negative fee above the talk", hms(0, 1, 0), 1.2, -5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(callCost(c.duration, c.price, c.fee, c.type, c.free), c.expected, Tolerance);
    }
}

// Totals of many calls are compared with figures computed the same way elsewhere, so the
// order of the floating-point operations is part of the result. The expected doubles were worked
// out apart from this code (in Python, whose floats are the same IEEE doubles), in the order the
// pricing rules give: the price of a second times the seconds, the price divided by the share of
// the minute. The plain product 0.7 * 47 / 60 would give 0.5483333333333333 instead.
TEST(CallCost, OperationOrder) {
    // The results are compared exactly, because a changed order moves only the last digits and the
    // tolerance would hide it.
    const double price = 0.7;
    EXPECT_EQ(callCost(hms(0, 0, 47), price, 0, 1, 0), 0.5483333333333332);   // (0.7 / 60) * 47
    EXPECT_EQ(callCost(hms(0, 0, 47), price, 0, 9, 0), 0.7);                  // 0.7 / (60 / 60)
    // Steps of 6 s raise 47 s to 48, as the 12-second steps of type 19 do below with the 47 s
    // after the first minute.
    EXPECT_EQ(callCost(hms(0, 0, 47), price, 0, 6, 0), 0.5599999999999999);   // 0.7 / (60 / 48)
    EXPECT_EQ(callCost(hms(0, 1, 47), price, 0, 12, 0), 1.248333333333333);   // 0.7 + (0.7 / 60) * 47
    EXPECT_EQ(callCost(hms(0, 1, 47), price, 0, 19, 0), 1.2599999999999998);  // 0.7 + 0.7 / (60 / 48)
    EXPECT_EQ(callCost(hms(0, 0, 47), price, 0.1, 6, 0), 0.6599999999999999); // 0.7 / (60 / 48) + 0.1
}

TEST(CallCost, AnyArgumentsGiveAFiniteNonNegativeCost) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // UINT_MAX is no time of day; a duration past EndOfDay still has to give a usable cost.
    const ISC_TIME durations[] = {0, hms(0, 0, 1), EndOfDay, UINT_MAX};
    // 1e308 is finite itself but exceeds the range of a double once it is multiplied by two
    // minutes.
    const double prices[] = {nan, inf, -inf, 1e308, -1e308, 0, 1.2};
    const double fees[] = {nan, inf, -inf, 0, 0.5};
    const int frees[] = {INT_MIN, -1, 0, 10, INT_MAX};
    // Holds the types on both sides of each change of rule: 0 and 1, 11 and 12, 22 and 23, and the
    // borders of the table.
    const int types[] = {INT_MIN, -1, 0, 1, 5, 11, 12, 13, 22, 23, 24, INT_MAX};
    for (const ISC_TIME duration : durations)
        for (const double price : prices)
            for (const double fee : fees)
                for (const int free : frees)
                    for (const int type : types) {
                        const double cost = callCost(duration, price, fee, type, free);
                        // Stops at the first bad combination, so a fault does not print thousands
                        // of failures.
                        ASSERT_TRUE(std::isfinite(cost) && cost >= 0)
                            << cost << " for duration " << duration << ", price " << price << ", fee " << fee
                            << ", type " << type << ", free " << free;
                    }
}

// At 60 a minute a second costs 1, so the expected cost equals the charged seconds. Doubles near
// 2147483648 lie about 5e-7 apart, hence the wider tolerance.
TEST(CallCost, UncountedSecondsAtTheIntegerLimits) {
    // The charged seconds of a huge negative allowance exceed the integer range.
    EXPECT_NEAR(callCost(hms(0, 0, 0), 60, 0, 1, INT_MIN), 2147483648.0, 1e-3);
    // 2147483648 is even, so steps of 2 s leave it as it is.
    EXPECT_NEAR(callCost(hms(0, 0, 0), 60, 0, 2, INT_MIN), 2147483648.0, 1e-3);
    // 1 s less INT_MIN is 2147483649 s, raised to the next multiple of 5.
    EXPECT_NEAR(callCost(hms(0, 0, 1), 60, 0, 5, INT_MIN), 2147483650.0, 1e-3);
    // More seconds are uncounted than a day holds and there is no fee, so nothing is left to pay.
    EXPECT_EQ(callCost(EndOfDay, 60, 0, 12, INT_MAX), 0);
}

} // namespace
