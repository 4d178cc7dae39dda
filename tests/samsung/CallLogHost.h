#pragma once

// A parser host that answers the transfer look-up as the call log would: from the calls stored so far
// (the newest transferred call of the line), or with a configured answer. It records every look-up.

#include "RecordingHost.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ats::formats::test {

class CallLogHost final : public ParserHost {
public:
    void store(const CallRecord& record) override { m_recorder.store(record); }
    bool databaseConnected() const override { return m_recorder.databaseConnected(); }
    TransferredCall lastTransferredCall(std::string_view co) override {
        lookUps.emplace_back(co);
        if (answer)
            return *answer;
        const std::vector<CallRecord>& log = m_recorder.stored;
        for (auto call = log.rbegin(); call != log.rend(); ++call) {
            if (call->CO == co && call->FLAG_TRANSFER == 1)
                return TransferredCall{call->FLAG_DIRECTION, call->DIAL_NUMBER};
        }
        return {};
    }
    void diagnostic(std::string_view logName, std::string_view line) override {
        m_recorder.diagnostic(logName, line);
    }
    void warning(std::string_view text) override { m_recorder.warning(text); }
    void beep() override { m_recorder.beep(); }
    void processEvents() override { m_recorder.processEvents(); }

    const std::vector<CallRecord>& stored() const { return m_recorder.stored; }
    int beeps() const { return m_recorder.beeps; }

    // When set, every look-up answers this instead of searching the stored calls.
    std::optional<TransferredCall> answer;
    // The CO values asked for, in order.
    std::vector<std::string> lookUps;

private:
    RecordingHost m_recorder;
};

} // namespace ats::formats::test
