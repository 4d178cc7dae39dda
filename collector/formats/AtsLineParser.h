#pragma once

// The exchange line parser: one entry, ParseAtsLine, for the lines of all 68 exchange types. The
// collector's main object owns one parser for its whole run; the parser holds the date and time rules
// that the last line set up (the service log formats its dates by them) and the state of the records
// that span several lines.

#include "collector/formats/DateTimeRules.h"
#include "collector/formats/FormatContext.h"
#include "collector/formats/ParseResult.h"
#include "collector/formats/ParserHost.h"
#include "collector/formats/ParserSettings.h"

#include <string>
#include <string_view>

namespace ats::formats {

class AtsLineParser final {
public:
    explicit AtsLineParser(ParserHost& host, Clock clock = systemToday);
    AtsLineParser(const AtsLineParser&) = delete;
    AtsLineParser& operator=(const AtsLineParser&) = delete;

    // The current settings; changes apply from the next line on.
    ParserSettings& settings() { return m_settings; }
    const ParserSettings& settings() const { return m_settings; }

    // Reads one line (code page 1251, without its line end) of the exchange type. fromFile tells lines of
    // a log file from live ones. Database errors of the store propagate; everything else is the result.
    ParseResult ParseAtsLine(std::string_view line, bool fromFile, int atsType);

    // The date and time rules in effect: set up anew by every parsed line of a known type.
    const DateTimeRules& dateTimeRules() const { return m_rules; }
    // A date in the short date form in effect, as the service log and the link notices write it.
    std::string shortDateText(const Date& date) const { return m_rules.formatDate(date); }
    // The system's own AM/PM words, accepted in times besides "AM" and "PM".
    void setAmPmWords(std::string am, std::string pm);
    // A log file is about to be read: records of several lines begin anew for its lines. Live lines keep
    // their own half-received record, so a file never mixes with the link.
    void startFile() { m_fileLines = {}; }

private:
    ParseResult finish(ParseResult result);

    ParserHost& m_host;
    Clock m_clock;
    ParserSettings m_settings;
    DateTimeRules m_rules;
    MultiLineState m_liveLines;
    MultiLineState m_fileLines;
};

} // namespace ats::formats
