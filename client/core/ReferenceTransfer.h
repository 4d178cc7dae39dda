#pragma once

#include <QString>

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

// The reference registers that travel as text files: one record a line, fields separated by ";"
// without quoting, no header line, text in code page 1251 as the database holds it.
enum class ReferenceRegister {
    Tariff,      // CODE;NAME;PRICE_NAME;MOBIL_PHONE;COLOR_FONT;NAME2
    CoLine,      // CO;NAME;SAVE_LOG;TYPE_TARIFFICATION;DONTUSEFIRSTSECONDS;OPERATOR
    ExtLine,     // EXT;NAME;DEPARTMENT;SAVE_LOG;DATE_CHANGE (the date is written, never read)
    AccountCode, // ACC_CODE;NAME
    Price,       // NAME;DAY_BEGIN;DAY_END;TIME_BEGIN;TIME_END;PRICE;CURRNAME;CO;PAY_FOR_START_TALK;
                 // TYPE_TARIFFICATION;DONTUSEFIRSTSECONDS;SEC_BEGIN;SEC_END;DATE_CHANGE
};

// How dates, times and fractions are written and read back: the computer's short date format, long
// time format and decimal separator. Reading also takes the forms the database itself writes.
struct ReferenceTextFormats {
    QString date = QStringLiteral("dd.MM.yyyy");
    QString time = QStringLiteral("HH:mm:ss");
    QChar decimalPoint = QLatin1Char(',');

    static ReferenceTextFormats system();
};

// A file that cannot be imported (or written): what and where, in English. line is the file's line
// number (from 1), 0 when the fault is the file's as a whole.
class ReferenceFileError final : public std::runtime_error {
public:
    ReferenceFileError(const std::string& what, int line) : std::runtime_error(what), m_line(line) {}
    int line() const noexcept { return m_line; }

private:
    int m_line;
};

// The lines of an import file, split and trimmed; nothing is written yet.
struct ReferenceFile {
    std::string path;
    // Code page 1251 fields; the first line fixed how many a line has (shorter lines are filled
    // with empty fields, fields beyond it dropped).
    std::vector<std::vector<std::string>> lines;
    std::vector<int> lineNumbers; // the file line of each record (blank lines are passed over)
    std::size_t fieldCount = 0;
    bool fromUtf8 = false; // the file was UTF-8 and was converted
};

// A longer line is no reference data.
inline constexpr std::size_t kReferenceMaxLineLength = 4096;

// Writes the register's current rows in the order of its grid (lines and extensions: current
// versions by number; directions by code; account codes in accountCodeOrder; price items plan by
// plan in name order, each plan's items in the items grid's order), replacing the file. NULL numbers
// are written empty (flags as 0) so that they come back as NULL. Returns the lines written. Throws
// db::DbError, or ReferenceFileError when the file cannot be written.
std::int64_t exportReference(db::Transaction& read, ReferenceRegister reg, const std::string& path,
                             const ReferenceTextFormats& formats,
                             const std::string& accountCodeOrder = "name, acc_code");

// Reads the whole file: a UTF-8 file (byte-order mark, or valid UTF-8 that is not plain ASCII) is
// converted to code page 1251; binary content, an overlong line or an empty file is refused.
// Throws ReferenceFileError.
ReferenceFile readReferenceFile(const std::string& path);

// The procedure's parameters for every line, checked and converted before anything is written:
// texts cut to their columns, numbers, dates and times read in the formats and handed over in the
// database's own forms. Throws ReferenceFileError naming the line and the field.
std::vector<std::vector<std::optional<std::string>>>
referenceParameters(ReferenceRegister reg, const ReferenceFile& file, const ReferenceTextFormats& formats);

// What an import reports now and then: lines done, of all, and the key of the line at hand.
using ImportProgress = std::function<void(std::size_t done, std::size_t total, const std::string& key)>;

// Runs the register's import procedure (SP_IMPORT_TARIFF, SP_IMPORT_CO_LINE, SP_IMPORT_EXT_LINE,
// SP_IMPORT_ACCOUNT_CODE, SP_IMPORT_PRICE) once per line in one transaction of update and commits;
// any failure rolls the whole file back and goes on. Returns the lines imported.
std::size_t importReference(db::Transaction& update, ReferenceRegister reg,
                            const std::vector<std::vector<std::optional<std::string>>>& parameters,
                            const ImportProgress& progress = {});

// The procedure's call with bound parameters.
std::string importStatement(ReferenceRegister reg);

} // namespace ats::client
