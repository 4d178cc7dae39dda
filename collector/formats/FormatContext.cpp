/*
 * Gives a line format its date and time rules, its filters and its way to store calls. The rules
 * are set through setUpDateTime, which has to run before readDate, readTime or readRing if the
 * configured formats are to apply to the line. Calls passed to store go to the host and also
 * gather in the context until takeStoredRecords hands them over.
 */
#include "collector/formats/FormatContext.h"

#include "collector/formats/FormatTable.h"
#include "collector/formats/LineText.h"
#include "collector/formats/QiFileWriter.h"

#include <system_error>
#include <utility>

namespace ats::formats {

// Settings, host, rules and multi-line state are kept as references and must outlive the context;
// today is copied.
FormatContext::FormatContext(int atsType, bool fromFile, const ParserSettings& settings, ParserHost& host,
                             DateTimeRules& rules, const Date& today, MultiLineState& multiLine)
    : m_atsType(atsType), m_fromFile(fromFile), m_settings(settings), m_host(host), m_rules(rules),
      m_today(today), m_multiLine(multiLine) {}

void FormatContext::setUpDateTime() {
    const FallbackFormats fallback = fallbackFormats(m_atsType);
    setUpDateTime(fallback.dateSeparator, fallback.dateFormat, fallback.timeFormat);
}

void FormatContext::setUpDateTime(char fallbackSeparator, std::string_view fallbackDateFormat,
                                  std::string_view fallbackTimeFormat) {
    const std::string_view separator = cnst::trimmedView(m_settings.DateSeparatorInLog);
    const std::string_view dateFormat = cnst::trimmedView(m_settings.DateFormatInLog);
    const std::string_view timeFormat = cnst::trimmedView(m_settings.TimeFormatInLog);
    // Just the first character of the trimmed separator setting counts, so a space as separator
    // can come only from the fallback.
    m_rules.setFormats(separator.empty() ? fallbackSeparator : separator.front(),
                       dateFormat.empty() ? fallbackDateFormat : dateFormat,
                       timeFormat.empty() ? fallbackTimeFormat : timeFormat);
}

std::optional<Date> FormatContext::readDate(std::string_view text) const {
    return m_rules.readDate(text, m_today.year);
}

std::optional<TimeOfDay> FormatContext::readTime(std::string_view text) const {
    return m_rules.readTime(text);
}

bool FormatContext::belowMinimumDuration(const TimeOfDay& duration) const {
    // The comparison is strict: a call exactly as long as the minimum is kept.
    return TimeToSecs(duration) < m_settings.psMinDurationCall;
}

RingReading FormatContext::readRing(std::string& line, int from, int to, int colon) const {
    if (isBlank(rawColumnView(line, from, to)))
        return {};
    // This changes the caller's line, so a format that later passes the line to store logs it with
    // the colon.
    overwriteAt(line, colon, ":");
    const std::string ring = column(line, from, to);
    if (!readTime(ring))
        return RingReading{false, std::nullopt};
    // The prefix assumes a single digit of minutes: 0'12 has become 0:12 and is now read as
    // 00:00:12.
    const std::optional<TimeOfDay> time = readTime("00:0" + ring);
    return RingReading{time.has_value(), time};
}

void FormatContext::testLog(std::string_view logName, std::string_view text) {
    if (m_settings.psTest_WriteToDB)
        m_host.diagnostic(logName, text);
}

void FormatContext::store(const CallRecord& record, std::string_view line) {
    testLog(kLogBeforeWrite2, line);
    // If the host throws, the record is not gathered and the closing log entry is not written, so
    // m_stored holds only calls whose storing returned normally.
    m_host.store(record);
    m_stored.push_back(record);
    testLog(kLogAfterWrite, line);
}

bool FormatContext::writesUniqueCallFiles() const {
    return !cnst::trimmedView(m_settings.psWriteEveryCallIntoUniqueFile).empty();
}

void FormatContext::writeUniqueCallFile(std::string_view text) {
    const std::string folder = trimmed(m_settings.psWriteEveryCallIntoUniqueFile);
    if (folder.empty())
        return;
    try {
        // Only system errors become a warning; other exceptions leave this method.
        QiFileWriter().write(folder, text);
    } catch (const std::system_error& e) {
        // The call is stored already; the operator learns that its file is missing.
        m_host.warning(e.what());
    }
}

std::vector<CallRecord> FormatContext::takeStoredRecords() {
    // The exchange leaves an empty list behind, so a second call does not return the same records
    // again.
    return std::exchange(m_stored, {});
}

} // namespace ats::formats
