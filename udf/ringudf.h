#pragma once

#include <ibase.h>

// Entry points of the tariff function library as the Firebird engine calls them: C linkage,
// every argument by reference, numbers returned by value, texts in memory from ib_util_malloc
// that the engine frees. udf/ringudf.sql declares them to the database.

#define RINGUDF_EXPORT __attribute__((visibility("default")))

extern "C" {

// Whole seconds since midnight.
RINGUDF_EXPORT ISC_LONG TimeToSeconds(const ISC_TIME* time);
// Minutes of the time, the last started minute counted when its seconds exceed freeSeconds.
RINGUDF_EXPORT ISC_LONG TimeToRoundMinutes(const ISC_TIME* time, const ISC_LONG* freeSeconds);
// "h:mm:ss" of a count of seconds.
RINGUDF_EXPORT char* SecondsToTimeString(const ISC_LONG* seconds);
// "HH:00-HH:00" hour band of the time.
RINGUDF_EXPORT char* TimeHourArray(const ISC_TIME* time);
// Overwrites the date with the first day of its month and returns the same pointer.
RINGUDF_EXPORT ISC_DATE* DateToPeriodDate(ISC_DATE* date);
// -1, 0 or 1.
RINGUDF_EXPORT ISC_LONG Sign(const double* value);
// Phone number with dashes between its groups.
RINGUDF_EXPORT char* FormatPhone(const char* digits);
// Cost of one call under a price item.
RINGUDF_EXPORT double SummaLog(const ISC_TIME* duration, const double* pricePerMinute,
                               const double* connectionFee, const ISC_LONG* type,
                               const ISC_LONG* freeSeconds);
}
