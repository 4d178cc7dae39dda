#pragma once

// The answer of the parser for one line: taken (stored, or kept as a piece of a record spanning several
// lines) or not taken, with the reason.

#include "collector/formats/CallRecord.h"

#include <string>
#include <utility>
#include <vector>

namespace ats::formats {

struct ParseResult {
    enum class Outcome {
        Stored,     // one or more calls were stored
        Kept,       // a piece of a record that spans several lines
        PassedOver, // not a call record (a header, a separator, text)
        Rejected,   // a record that failed a check or was removed by a filter
    };

    Outcome outcome = Outcome::Rejected;
    std::string reason;              // why the line was not taken
    std::vector<CallRecord> records; // what the line stored

    bool taken() const { return outcome == Outcome::Stored || outcome == Outcome::Kept; }
    // The branch ended normally (the beep sounds); a rejection ends it early and silently.
    bool endedNormally() const { return outcome != Outcome::Rejected; }

    static ParseResult stored() { return ParseResult{Outcome::Stored, {}, {}}; }
    static ParseResult kept() { return ParseResult{Outcome::Kept, {}, {}}; }
    static ParseResult passedOver(std::string why) {
        return ParseResult{Outcome::PassedOver, std::move(why), {}};
    }
    static ParseResult rejected(std::string why) {
        return ParseResult{Outcome::Rejected, std::move(why), {}};
    }
};

} // namespace ats::formats
