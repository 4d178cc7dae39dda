#pragma once

// What a format sees while it reads one line: the settings, the date and time rules of the line, the
// filters, the store and the state that multi-line records keep between lines. Every format family uses
// only this and the helpers of LineText.h and DateTimeRules.h.

#include "collector/formats/CallRecord.h"
#include "collector/formats/DateTimeRules.h"
#include "collector/formats/ParseResult.h"
#include "collector/formats/ParserHost.h"
#include "collector/formats/ParserSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ats::formats {

// Kept between lines for the formats whose records span several lines.
struct MultiLineState {
    struct AccountCodeRow {
        std::string CO;
        std::string ACCOUNTCODE;
        std::string EXT;
    };
    std::string RecordBuffer;
    int RecordBufferLines = 0;
    std::vector<AccountCodeRow> memData;
};

// A ring time column: valid when blank or readable; time is set only when it was not blank.
struct RingReading {
    bool valid = true;
    std::optional<TimeOfDay> time;
};

// Names of the diagnostic logs.
inline constexpr std::string_view kLogBeforeWrite1 = "test_before_writetodb1.log";
inline constexpr std::string_view kLogBeforeWrite2 = "test_before_writetodb2.log";
inline constexpr std::string_view kLogAfterWrite = "test_after_writetodb.log";

class FormatContext final {
public:
    FormatContext(int atsType, bool fromFile, const ParserSettings& settings, ParserHost& host,
                  DateTimeRules& rules, const Date& today, MultiLineState& multiLine);
    FormatContext(const FormatContext&) = delete;
    FormatContext& operator=(const FormatContext&) = delete;

    int atsType() const { return m_atsType; }
    bool fromFile() const { return m_fromFile; }
    const ParserSettings& settings() const { return m_settings; }
    const Date& today() const { return m_today; }

    // Makes the configured separator, date and time formats the rules of this line, each falling back to
    // the exchange type's own where the setting is blank.
    void setUpDateTime();
    void setUpDateTime(char fallbackSeparator, std::string_view fallbackDateFormat,
                       std::string_view fallbackTimeFormat);
    const DateTimeRules& rules() const { return m_rules; }
    std::optional<Date> readDate(std::string_view text) const;
    std::optional<TimeOfDay> readTime(std::string_view text) const;
    std::string currentYear2() const { return CurrentYear2(m_today); }

    bool includeIncoming() const { return m_settings.miIncludeIncomingCall_Checked; }
    bool includeNotAnswered() const { return m_settings.miIncludeNotAnsweredCall_Checked; }
    bool belowMinimumDuration(const TimeOfDay& duration) const;
    // Ring times printed like 0'12: when the column is not blank the position becomes ":" in the line, the
    // column must read as a time and the ring time is read from "00:0" followed by the trimmed column.
    RingReading readRing(std::string& line, int from, int to, int colon) const;

    bool databaseConnected() const { return m_host.databaseConnected(); }
    TransferredCall lastTransferredCall(std::string_view co) { return m_host.lastTransferredCall(co); }

    // Appends to the named diagnostic log when test logging is on.
    void testLog(std::string_view logName, std::string_view text);
    // Stores one finished call, with the diagnostic logs around it. Database errors propagate.
    void store(const CallRecord& record, std::string_view line);
    // One line into a new per-call file of the configured folder; nothing when the folder is not set.
    void writeUniqueCallFile(std::string_view text);
    // True when a folder for the per-call files is set, so the line is worth formatting.
    bool writesUniqueCallFiles() const;

    MultiLineState& multiLine() { return m_multiLine; }
    std::vector<CallRecord> takeStoredRecords();

private:
    int m_atsType;
    bool m_fromFile;
    const ParserSettings& m_settings;
    ParserHost& m_host;
    DateTimeRules& m_rules;
    Date m_today;
    MultiLineState& m_multiLine;
    std::vector<CallRecord> m_stored;
};

} // namespace ats::formats
