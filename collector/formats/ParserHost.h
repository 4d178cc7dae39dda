#pragma once

// What the exchange line parser needs from the collector around it. The collector's main object wires
// these to the store statement, the read query, the diagnostic logs and the window; tests record them.

#include "collector/formats/CallRecord.h"

#include <string>
#include <string_view>

namespace ats::formats {

// The newest earlier transferred call on one external line, as the call log holds it.
struct TransferredCall {
    int direction = 0;      // 0 when there is no such call
    std::string dialNumber; // empty when there is no such call
};

class ParserHost {
public:
    virtual ~ParserHost() = default;

    // Executes SP_INSERT_LOG with the twelve fields of the record. Database errors are not caught by the
    // parser: they reach the caller of ParseAtsLine.
    virtual void store(const CallRecord& record) = 0;
    // Some formats refuse lines while the database is not connected.
    virtual bool databaseConnected() const = 0;
    // The call log look-up behind the transfer records of two Samsung formats.
    virtual TransferredCall lastTransferredCall(std::string_view co) = 0;
    // Appends one line to the named diagnostic log in the program's folder ("test_before_writetodb1.log").
    virtual void diagnostic(std::string_view logName, std::string_view line) = 0;
    // A fault that leaves the line taken but should reach the operator (a per-call file not written).
    virtual void warning(std::string_view text) = 0;
    // The system's default beep, after each line taken or passed over when the beep switch is on.
    virtual void beep() = 0;
    // Lets pending window messages run, so the window stays responsive during long imports.
    virtual void processEvents() = 0;
};

} // namespace ats::formats
