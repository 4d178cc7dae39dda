/*
 * Turns a semicolon-separated call log into database rows in two stages. readOldLog checks, splits
 * and converts the whole file in memory, passing each line's fields through oldLogRecord;
 * importOldLog then sends the finished records to a stored procedure inside one transaction. A bad
 * line therefore stops the work before the database is touched, and a failure while storing leaves
 * no part of the file behind.
 */
#include "client/core/OldLogImport.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ats::client {

namespace {

constexpr std::size_t kProgressEvery = 500;

// Copies the text, because the views passed in point into a line buffer that the next read
// overwrites.
std::string trimmed(std::string_view text) {
    return std::string(cnst::trim(text));
}

// Keeps empty fields, a trailing one included: "a;;b;" gives four fields, the second and the
// fourth empty.
std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(';', start);
        fields.push_back(trimmed(line.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// Counts bytes, which equal characters here because the text is in a single-byte code page. A
// shorter text comes back whole.
std::string cut(const std::string& text, std::size_t length) {
    return text.substr(0, length);
}

// Expects the line without its carriage return, which the control character test would otherwise
// refuse.
void checkLine(std::string_view line, std::size_t number, const std::string& path) {
    const std::string where = path + ", line " + std::to_string(number);
    if (line.size() > kOldLogMaxLineLength)
        throw OldLogError(where + ": the line is longer than " + std::to_string(kOldLogMaxLineLength) +
                          " characters; this is no log of the older format");
    if (cnst::looksLikeUtf8(line))
        throw OldLogError(where + ": the text is UTF-8; the file must be in code page Windows-1251");
    for (const char ch : line) {
        // Where char is signed, Cyrillic bytes are negative and would pass for control characters
        // without this cast.
        const auto c = static_cast<unsigned char>(ch);
        // Control characters other than the tab, and 0x98, which Windows-1251 leaves unassigned.
        if ((c < 0x20 && c != '\t') || c == 0x7F || c == 0x98)
            throw OldLogError(where + ": binary data; this is no text file of the older format");
    }
}

} // namespace

OldLogRecord oldLogRecord(const std::vector<std::string>& fields) {
    // An index past the end gives an empty text, so a short field list is no error here.
    auto field = [&fields](std::size_t index) -> const std::string& {
        static const std::string empty;
        return index < fields.size() ? fields[index] : empty;
    };
    OldLogRecord record;
    record.date = field(1);
    record.time = field(2);
    record.ext = cut(field(3), 4);
    record.co = cut(field(4), 3);
    record.dialNumber = cut(field(5), 30);
    record.duration = field(6);
    record.accCode = cut(field(7), 10);
    record.cd = cut(field(8), 2);
    if (!field(10).empty())
        record.ringTime = field(10);
    const std::string& code = field(9);
    if (code != "2") {
        record.flagDirection = code;
        record.flagTransfer = "0";
    } else {
        // With code "2", the number "<I>5551234" gives direction "1" and transfer "1", while
        // "5551234" gives "0" and "1". The test sees the number after its cut to 30 characters.
        const bool incoming = record.dialNumber.empty() ||
                              record.dialNumber.find("INCOMING") != std::string::npos ||
                              record.dialNumber.find("<I>") != std::string::npos;
        record.flagDirection = incoming ? "1" : "0";
        record.flagTransfer = "1";
    }
    return record;
}

std::vector<OldLogRecord> readOldLog(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw OldLogError("Cannot open " + path + ": " + std::strerror(errno));
    std::vector<OldLogRecord> records;
    std::size_t fieldCount = 0;
    std::size_t number = 0;
    std::string line;
    while (std::getline(file, line)) {
        ++number;
        // The file is opened in binary mode, so the carriage return of a Windows line end is still
        // there.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Runs before the blank test, so blank lines must pass the checks too.
        checkLine(line, number, path);
        if (trimmed(line).empty())
            continue;
        std::vector<std::string> fields = splitFields(line);
        if (fieldCount == 0) {
            if (fields.size() < kOldLogMinFields)
                throw OldLogError(
                    path + ", line " + std::to_string(number) + ": " + std::to_string(fields.size()) +
                    " fields; a log of the older format has at least " + std::to_string(kOldLogMinFields));
            fieldCount = fields.size();
        }
        // With 11 fields in the first line, a line of 9 gains two empty ones and a line of 13
        // loses its last two.
        fields.resize(fieldCount);
        records.push_back(oldLogRecord(fields));
    }
    if (file.bad())
        throw OldLogError("Cannot read " + path + ": " + std::strerror(errno));
    if (fieldCount == 0)
        throw OldLogError(path + " holds no line; a log of the older format has at least " +
                          std::to_string(kOldLogMinFields) + " fields a line");
    return records;
}

void importOldLog(db::Transaction& update, const std::vector<OldLogRecord>& records,
                  const std::function<void(std::size_t done)>& progress) {
    // An exception before commit, also one thrown by progress, leaves through this guard and
    // undoes the rows stored so far.
    db::TransactionGuard guard(update);
    db::Statement import(update, "EXECUTE PROCEDURE SP_IMPORT_LOG_101 (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::size_t done = 0;
    for (const OldLogRecord& r : records) {
        import
            .bind(r.date, r.time, r.ext, r.co, r.dialNumber, r.duration, r.accCode, r.cd, r.ringTime,
                  r.flagDirection, r.flagTransfer)
            .execute();
        ++done;
        // For 1200 records progress gets 500 and 1000 here, then 1200 after the commit.
        if (progress && done % kProgressEvery == 0)
            progress(done);
    }
    guard.commit();
    if (progress)
        progress(done);
}

} // namespace ats::client
