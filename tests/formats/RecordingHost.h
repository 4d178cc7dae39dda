/*
 * Turns the parser's callbacks into public fields that a test reads after the call, in the order
 * they came. Two switches work the other way: connected answers databaseConnected(), and failStore
 * makes store() throw. Around it, fixedClock gives the parser a today that does not move, and
 * describe flattens a record into the text the .expected files hold. Nothing is reset between
 * lines, so a test compares with an earlier count or makes a new host.
 */
#pragma once

// A parser host for the tests: records what the parser stores, logs and sounds.

#include "collector/formats/AtsLineParser.h"
#include "collector/formats/CallRecord.h"
#include "collector/formats/ParserHost.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ats::formats::test {

class RecordingHost final : public ParserHost {
public:
    void store(const CallRecord& record) override {
        // Throws before the record is kept, so a failed store leaves the list unchanged.
        if (failStore)
            throw std::runtime_error("store failed");
        stored.push_back(record);
    }
    bool databaseConnected() const override { return connected; }
    TransferredCall lastTransferredCall(std::string_view) override { return transferred; }
    void diagnostic(std::string_view logName, std::string_view line) override {
        diagnostics.emplace_back(std::string(logName), std::string(line));
    }
    void warning(std::string_view text) override { warnings.emplace_back(text); }
    void beep() override { ++beeps; }
    void processEvents() override { ++eventRuns; }

    bool connected = true;
    bool failStore = false;
    TransferredCall transferred;
    std::vector<CallRecord> stored;
    std::vector<std::pair<std::string, std::string>> diagnostics;
    std::vector<std::string> warnings;
    int beeps = 0;
    int eventRuns = 0;
};

inline Clock fixedClock(Date today) {
    // The date is captured by value, so the clock outlives the argument it was made from.
    return [today] { return today; };
}

inline std::string twoDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

inline std::string dateText(const Date& d) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buffer;
}

inline std::string timeText(const TimeOfDay& t) {
    return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

// The fields in the order of SP_INSERT_LOG, joined by "|"; a null ring time is "-".
inline std::string describe(const CallRecord& r) {
    // Flags are written as numbers, and the ring time is read only when it is set. Changing the
    // order or a separator here breaks every .expected line.
    return dateText(r.DATE_LOG) + "|" + timeText(r.TIME_LOG) + "|" + r.EXT + "|" + r.CO + "|" +
           r.DIAL_NUMBER + "|" + timeText(r.DURATION) + "|" + r.ACC_CODE + "|" + r.CD + "|" +
           (r.RING_TIME ? timeText(*r.RING_TIME) : "-") + "|" + std::to_string(r.FLAG_DIRECTION) + "|" +
           std::to_string(r.FLAG_TRANSFER) + "|" + std::to_string(r.FLAG_ANSWER);
}

} // namespace ats::formats::test
