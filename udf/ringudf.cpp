/*
 * Exposes the helpers to the database engine as C functions that take their arguments by pointer.
 * Each entry point replaces null arguments with a default or passes the null back, calls the
 * matching helper, and copies text results into memory from the engine's allocator.
 */
#include "udf/ringudf.h"

#include "udf/CallCost.h"
#include "udf/TextBuffer.h"
#include "udf/TimeFunctions.h"

#include <ib_util.h>

#include <cstring>

using namespace ringudf;

namespace {

// Copies the text into memory the engine frees; null when the allocator fails.
char* toEngineString(std::string_view text) noexcept {
    if (text.size() > MaxText)
        text = text.substr(0, MaxText);
    auto* out = static_cast<char*>(ib_util_malloc(static_cast<long>(text.size() + 1)));
    if (out == nullptr)
        return nullptr;
    // An empty view may hold a null pointer, as the one from hourBand does, so the copy is skipped
    // and only the terminator is written.
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

template <typename T> T valueOr(const T* value, T fallback) noexcept {
    return value != nullptr ? *value : fallback;
}

} // namespace

extern "C" {

ISC_LONG TimeToSeconds(const ISC_TIME* time) {
    return static_cast<ISC_LONG>(totalSeconds(decodeTime(valueOr<ISC_TIME>(time, 0))));
}

ISC_LONG TimeToRoundMinutes(const ISC_TIME* time, const ISC_LONG* freeSeconds) {
    return static_cast<ISC_LONG>(
        roundedMinutes(decodeTime(valueOr<ISC_TIME>(time, 0)), valueOr<ISC_LONG>(freeSeconds, 0)));
}

char* SecondsToTimeString(const ISC_LONG* seconds) {
    // The temporary buffer lives until the end of the full expression, so its view is still valid
    // while it is copied.
    return toEngineString(secondsToTimeString(valueOr<ISC_LONG>(seconds, 0)).view());
}

char* TimeHourArray(const ISC_TIME* time) {
    return toEngineString(hourBand(valueOr<ISC_TIME>(time, 0)));
}

// Changes the caller's date in place and returns the same pointer, so nothing is allocated; null
// comes back as null.
ISC_DATE* DateToPeriodDate(ISC_DATE* date) {
    if (date != nullptr)
        *date = firstDayOfMonth(*date);
    return date;
}

ISC_LONG Sign(const double* value) {
    return sign(valueOr(value, 0.0));
}

char* FormatPhone(const char* digits) {
    // The length scan stops at MaxText, so longer input is cut there.
    const std::string_view text =
        digits != nullptr ? std::string_view(digits, strnlen(digits, MaxText)) : std::string_view();
    return toEngineString(formatPhone(text).view());
}

double SummaLog(const ISC_TIME* duration, const double* pricePerMinute, const double* connectionFee,
                const ISC_LONG* type, const ISC_LONG* freeSeconds) {
    // A null type becomes -1, which matches no tarification rule, so the talk costs nothing and
    // only the fee can remain.
    return callCost(valueOr<ISC_TIME>(duration, 0), valueOr(pricePerMinute, 0.0), valueOr(connectionFee, 0.0),
                    valueOr<ISC_LONG>(type, -1), valueOr<ISC_LONG>(freeSeconds, 0));
}

} // extern "C"
