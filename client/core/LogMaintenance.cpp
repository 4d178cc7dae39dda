/*
 * Deletes a date range from the call log and exports the whole log as a semicolon-separated text
 * file. The export takes its rows one at a time from a stored procedure, matches each column by
 * position to a table of field kinds, and appends the formatted value to a reused line buffer.
 * Date and time patterns come from the caller, either the fixed defaults or the system locale's
 * with the zone part stripped. Deletion commits its own transaction, while the export only reads
 * and leaves its transaction to the caller.
 */
#include "client/core/LogMaintenance.h"

#include "shared/cnst/Codepage.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <QLocale>
#include <QTime>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace ats::client {

namespace {

// An invalid QDate gives zero for all three parts, so callers must pass valid dates.
db::Date toDbDate(const QDate& date) {
    return {date.year(), date.month(), date.day()};
}

constexpr std::int64_t kProgressEvery = 1000;

// The columns of sp_export_log_1 and how each is written.
enum class FieldKind { Integer, Date, Time, Text };
// The order must match the procedure's output columns, because the export reads them by index; a
// column added there needs its entry at the same position here.
constexpr FieldKind kExportFields[] = {
    FieldKind::Integer, // ID_LOG
    FieldKind::Date,    // DATE_LOG
    FieldKind::Time,    // TIME_LOG
    FieldKind::Text,    // EXT
    FieldKind::Text,    // CO
    FieldKind::Text,    // DIAL_NUMBER
    FieldKind::Time,    // DURATION
    FieldKind::Text,    // ACC_CODE
    FieldKind::Text,    // CD
    FieldKind::Time,    // RING_TIME
    FieldKind::Integer, // FLAG_DIRECTION
    FieldKind::Integer, // FLAG_TRANSFER
    FieldKind::Integer, // FLAG_ANSWER
};
constexpr int kExportFieldCount = static_cast<int>(std::size(kExportFields));

// Formats dates and times by the patterns; a log holds many calls per day and the same durations
// again and again, so the last value of each column is remembered.
class FieldWriter {
public:
    // Keeps a reference to the formats, so they must outlive the writer.
    explicit FieldWriter(const LogExportFormats& formats) : m_formats(formats) {}

    // Formats only when the date differs from the previous row's, so a run of calls from one day
    // costs one conversion. The returned reference holds its text only until the next call with
    // another date.
    const std::string& date(const db::Date& value) {
        if (!m_hasDate || value != m_lastDate) {
            m_lastDate = value;
            m_hasDate = true;
            m_dateText = cnst::toCp1251(QDate(value.year, value.month, value.day).toString(m_formats.date));
        }
        return m_dateText;
    }
    // frac10000 counts ten-thousandths of a second and QTime wants milliseconds, hence the
    // division: 5000 becomes 500 ms.
    std::string time(const db::Time& value) const {
        return cnst::toCp1251(
            QTime(value.hour, value.minute, value.second, value.frac10000 / 10).toString(m_formats.time));
    }

private:
    const LogExportFormats& m_formats;
    db::Date m_lastDate;
    bool m_hasDate = false;
    std::string m_dateText;
};

} // namespace

// BETWEEN includes both ends; when from is later than to, no row matches and nothing is deleted.
void deleteLogPeriod(db::Transaction& update, const QDate& from, const QDate& to) {
    db::TransactionGuard guard(update);
    db::Statement remove(update, "delete from log where date_log between ? and ?");
    remove.bind(toDbDate(from), toDbDate(to)).execute();
    guard.commit();
}

QString withoutTimeZone(const QString& timePattern) {
    QString result;
    bool quoted = false;
    for (const QChar c : timePattern) {
        if (c == u'\'')
            quoted = !quoted;
        // Blanks already copied before the zone letter go with it: "HH:mm:ss t" becomes
        // "HH:mm:ss". A run such as "tttt" is dropped letter by letter, while a quoted 't' is
        // literal text and stays.
        if (!quoted && c == u't') {
            while (result.endsWith(u' '))
                result.chop(1);
            continue;
        }
        result += c;
    }
    return result.trimmed();
}

LogExportFormats LogExportFormats::system() {
    const QLocale locale = QLocale::system();
    LogExportFormats formats;
    formats.date = locale.dateFormat(QLocale::ShortFormat);
    formats.time = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    return formats;
}

std::int64_t exportWholeLog(db::Transaction& read, const std::string& path, const LogExportFormats& formats,
                            const std::function<void(std::int64_t lines)>& progress) {
    db::Statement query(read, "select * from sp_export_log_1");
    // Opened before the file, so a failing query does not truncate an existing export.
    db::ResultSet rows = query.open();

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error("Cannot create " + path + ": " + std::strerror(errno));
    std::vector<char> buffer(1 << 16);
    file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));

    FieldWriter writer(formats);
    std::string line;
    std::int64_t written = 0;
    // Whatever goes wrong, what was written stays in a closed file.
    struct Closer {
        std::ofstream& file;
        // Declared after the buffer, the closer is destroyed first, so the last flush happens
        // while the buffer still exists.
        ~Closer() {
            if (file.is_open())
                file.close();
        }
    } closer{file};

    while (rows.next()) {
        const db::Row& row = rows.row();
        line.clear();
        for (int i = 0; i < kExportFieldCount; ++i) {
            if (i > 0)
                line += ';';
            // The separator is already written, so a NULL leaves an empty field and each line
            // keeps its 12 semicolons.
            if (row.isNull(i))
                continue;
            switch (kExportFields[i]) {
            case FieldKind::Integer:
                line += std::to_string(row.asInt64(i));
                break;
            case FieldKind::Date:
                line += writer.date(row.asDate(i));
                break;
            case FieldKind::Time:
                line += writer.time(row.asTime(i));
                break;
            case FieldKind::Text:
                line += row.asTrimmed(i);
                break;
            }
        }
        line += "\r\n";
        file.write(line.data(), static_cast<std::streamsize>(line.size()));
        if (!file)
            throw std::runtime_error("Cannot write to " + path + ": " + std::strerror(errno));
        ++written;
        // For 2500 rows progress is called with 1000, 2000 and, after the loop, 2500; an empty log
        // still gets one call with 0.
        if (progress && written % kProgressEvery == 0)
            progress(written);
    }
    // Closed explicitly because buffered data may fail to reach the disk only at this last flush,
    // and the check below must still see that error.
    file.close();
    if (!file)
        throw std::runtime_error("Cannot write to " + path + ": " + std::strerror(errno));
    if (progress)
        progress(written);
    return written;
}

} // namespace ats::client
