/*
 * Leads one exchange line to the layout function registered for its type and returns the outcome
 * with the records stored on the way. Each line gets a fresh FormatContext, while the date rules
 * and the multi-line states live in the parser and carry over to the next line.
 */
#include "collector/formats/AtsLineParser.h"

#include "collector/formats/FormatTable.h"

#include <utility>

namespace ats::formats {

AtsLineParser::AtsLineParser(ParserHost& host, Clock clock) : m_host(host), m_clock(std::move(clock)) {}

void AtsLineParser::setAmPmWords(std::string am, std::string pm) {
    m_rules.setAmPmWords(std::move(am), std::move(pm));
}

ParseResult AtsLineParser::ParseAtsLine(std::string_view line, bool fromFile, int atsType) {
    m_host.processEvents();
    if (line.empty())
        return ParseResult::rejected("empty line");
    if (m_settings.psTest_WriteToDB)
        m_host.diagnostic(kLogBeforeWrite1, line);

    // An unknown type still goes through finish; a known type without a built layout is rejected
    // without it.
    if (!isFormatKey(atsType))
        return finish(ParseResult::passedOver("unknown exchange type " + std::to_string(atsType)));
    const FormatEntry* format = builtFormats().find(atsType);
    if (format == nullptr)
        return ParseResult::rejected("the line layout of exchange type " + std::to_string(atsType) + " (" +
                                     formatName(atsType) + ") is not available in this collector");

    FormatContext context(atsType, fromFile, m_settings, m_host, m_rules, m_clock(),
                          fromFile ? m_fileLines : m_liveLines);
    if (!format->setsUpDateTimeItself)
        context.setUpDateTime();
    ParseResult result = format->parse(context, std::string(line));
    // Collected even when the layout refused the line, because the context ends with this call.
    result.records = context.takeStoredRecords();
    if (!result.endedNormally())
        return result;
    return finish(std::move(result));
}

// Reached only by unknown types and results that ended normally, so other refusals give no beep.
ParseResult AtsLineParser::finish(ParseResult result) {
    if (m_settings.miMakeBeep_Checked)
        m_host.beep();
    m_host.processEvents();
    return result;
}

} // namespace ats::formats
