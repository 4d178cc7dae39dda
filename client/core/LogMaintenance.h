#pragma once

#include "shared/db/DateTime.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace ats::db {
class Transaction;
}

namespace ats::client {

// Deletes the calls dated from..to, both days included, and commits. Throws db::DbError (the
// transaction is rolled back then).
void deleteLogPeriod(db::Transaction& update, const QDate& from, const QDate& to);

// How dates and times are written into the whole-log text file: Qt date and time patterns.
struct LogExportFormats {
    QString date = QStringLiteral("dd.MM.yyyy");
    QString time = QStringLiteral("HH:mm:ss");

    // The system's short date format and long time format. The long time format of a time of day
    // carries no time zone, so a zone part of the system's pattern is left out.
    static LogExportFormats system();
};

// A pattern without its time-zone part ("t" outside quotes), with the blanks that stood before it.
QString withoutTimeZone(const QString& timePattern);

// Writes every row of sp_export_log_1 into the file, one line each, fields separated by ";", lines
// ended by CR LF, no header and no quoting, NULL as an empty field; text as the database holds it
// (code page 1251). Rows are streamed: memory stays flat whatever the size of the log. progress is
// called now and then with the lines written so far. The file is created (or overwritten) once the
// query is open; on any failure it is flushed and closed before the error goes on. Returns the
// number of lines. Throws db::DbError, or std::runtime_error when the file cannot be written.
std::int64_t exportWholeLog(db::Transaction& read, const std::string& path, const LogExportFormats& formats,
                            const std::function<void(std::int64_t lines)>& progress = {});

} // namespace ats::client
