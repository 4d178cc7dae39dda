#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ats::db {
class Transaction;
}

namespace ats::client {

// The log file of the program's older format, read from the current folder.
inline constexpr const char* kOldLogFileName = "export_log_101.txt";
// The first line fixes the number of fields and must have at least this many.
inline constexpr std::size_t kOldLogMinFields = 11;
// A longer line is no record of that format.
inline constexpr std::size_t kOldLogMaxLineLength = 1024;

// The file cannot be used: what and where, in English (the platform's error).
class OldLogError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The eleven values of SP_IMPORT_LOG_101 for one line, in its parameter order: DATE_LOG, TIME_LOG,
// EXT, CO, DIAL_NUMBER, DURATION, ACC_CODE, CD, RING_TIME, FLAG_DIRECTION, FLAG_TRANSFER. Text in
// code page 1251; RING_TIME is empty (NULL) when the line has none.
struct OldLogRecord {
    std::string date;
    std::string time;
    std::string ext;
    std::string co;
    std::string dialNumber;
    std::string duration;
    std::string accCode;
    std::string cd;
    std::optional<std::string> ringTime;
    std::string flagDirection;
    std::string flagTransfer;
};

// One line's fields (already split and trimmed) as the record: the cuts of the extension (4),
// line (3), number (30), account code (10) and remark (2), and the direction code: "2" is a
// transferred call, incoming when the number holds "INCOMING" or "<I>" or is empty.
OldLogRecord oldLogRecord(const std::vector<std::string>& fields);

// Reads the whole file before anything is written: fields separated by ";" and trimmed, the
// first line fixing how many a line has (at least 11; a later shorter line gets empty values, extra
// fields are dropped); blank lines are skipped. Throws OldLogError for a missing or unreadable file,
// a short first line, binary data, an overlong line or text that is not in code page 1251.
std::vector<OldLogRecord> readOldLog(const std::string& path);

// Stores the records through SP_IMPORT_LOG_101 in one transaction of update and commits; any
// failure rolls the whole import back and goes on (db::DbError). progress gets the records done.
void importOldLog(db::Transaction& update, const std::vector<OldLogRecord>& records,
                  const std::function<void(std::size_t done)>& progress = {});

} // namespace ats::client
