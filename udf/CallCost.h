#pragma once

#include <ibase.h>

// Pricing of one call under the tarification types of a price item.
namespace ringudf {

// Highest tarification type; any other code charges nothing for the talk.
inline constexpr int LastTarificationType = 23;

// Billing step in seconds of a stepped type (2..11 and 13..22), 0 for every other type.
int tarificationStep(int type) noexcept;

// Money the call costs: talk by the type's rule from the duration less the uncounted seconds,
// plus the connection fee when the call lasted at all; never below zero.
double callCost(ISC_TIME duration, double pricePerMinute, double connectionFee, int type,
                int freeSeconds) noexcept;

} // namespace ringudf
