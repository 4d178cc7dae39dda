#pragma once

// Reasons and readers that every family of line layouts shares.

#include "collector/formats/CallRecord.h"
#include "collector/formats/ParseResult.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ats::formats {

class FormatContext;

// Date, time and duration of one record, read by the rules in effect for the line.
struct CallTiming {
    Date date;
    TimeOfDay time;
    TimeOfDay duration;
};

// A call of the timing; the family unit fills in the rest.
CallRecord callOf(const CallTiming& timing);

// Reads the three columns; on failure why names the column that does not convert.
std::optional<CallTiming> readTiming(const FormatContext& ctx, const std::string& date,
                                     const std::string& time, const std::string& duration, std::string& why);

// The refusal of a call that the incoming or the unanswered-call filter leaves out (the incoming one
// first); nothing when both let it through.
std::optional<ParseResult> filteredOut(const FormatContext& ctx, int direction, bool answered);

ParseResult incomingExcluded();
ParseResult notAnsweredExcluded();
ParseResult databaseNotConnected();
ParseResult notARecord();
ParseResult tooShort(std::size_t limit);
ParseResult tooShortCall(const FormatContext& ctx, const TimeOfDay& duration);
ParseResult doesNotConvert(const char* what, const std::string& text);

} // namespace ats::formats
