/*
 * Gives the line layouts one wording for their common refusals and one reader for date, time and
 * duration. Mind the two optionals: an empty one from readTiming means failure, while an empty one
 * from filteredOut means the call may go on.
 */
#include "collector/formats/CommonOutcomes.h"

#include "collector/formats/DateTimeRules.h"
#include "collector/formats/FormatContext.h"

namespace ats::formats {

// Stops at the first column that fails, so a line with a bad date and a bad time reports the date.
// On success why is left untouched.
std::optional<CallTiming> readTiming(const FormatContext& ctx, const std::string& date,
                                     const std::string& time, const std::string& duration, std::string& why) {
    const std::optional<Date> d = ctx.readDate(date);
    if (!d) {
        why = "the date '" + date + "' does not convert";
        return std::nullopt;
    }
    const std::optional<TimeOfDay> t = ctx.readTime(time);
    if (!t) {
        why = "the time '" + time + "' does not convert";
        return std::nullopt;
    }
    const std::optional<TimeOfDay> length = ctx.readTime(duration);
    if (!length) {
        why = "the duration '" + duration + "' does not convert";
        return std::nullopt;
    }
    return CallTiming{*d, *t, *length};
}

// The other fields keep the CallRecord defaults: outgoing, answered, not transferred, no ring
// time.
CallRecord callOf(const CallTiming& timing) {
    CallRecord call;
    call.DATE_LOG = timing.date;
    call.TIME_LOG = timing.time;
    call.DURATION = timing.duration;
    return call;
}

// Internal and transit calls skip the first test but not the second: an unanswered transit call is
// still refused when unanswered calls are excluded.
std::optional<ParseResult> filteredOut(const FormatContext& ctx, int direction, bool answered) {
    if (direction == kDirectionIncoming && !ctx.includeIncoming())
        return incomingExcluded();
    if (!answered && !ctx.includeNotAnswered())
        return notAnsweredExcluded();
    return std::nullopt;
}

ParseResult incomingExcluded() {
    return ParseResult::rejected("incoming call while incoming calls are not stored");
}

ParseResult notAnsweredExcluded() {
    return ParseResult::rejected("unanswered call while unanswered calls are not stored");
}

ParseResult databaseNotConnected() {
    return ParseResult::rejected("the database is not connected");
}

ParseResult notARecord() {
    return ParseResult::passedOver("not a call record (the line does not begin with a digit)");
}

// Makes the text only; the caller compares the length.
ParseResult tooShort(std::size_t limit) {
    return ParseResult::rejected("the trimmed line is shorter than " + std::to_string(limit) + " characters");
}

// Call it after belowMinimumDuration has said yes. With 00:01:05 and a minimum of 90 the text
// names 65 s and 90 s.
ParseResult tooShortCall(const FormatContext& ctx, const TimeOfDay& duration) {
    return ParseResult::rejected("the call of " + std::to_string(TimeToSecs(duration)) +
                                 " s is shorter than the minimum of " +
                                 std::to_string(ctx.settings().psMinDurationCall) + " s");
}

// The quotes keep a blank or empty column visible in the reason.
ParseResult doesNotConvert(const char* what, const std::string& text) {
    return ParseResult::rejected(std::string("the ") + what + " '" + text + "' does not convert");
}

} // namespace ats::formats
