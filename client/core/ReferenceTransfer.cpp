/*
 * Moves reference registers between the database and semicolon-separated text files. One Layout
 * per register describes both directions: exportReference writes its fields in order from a
 * matching query, and importing maps the same fields to the parameters of a stored procedure. An
 * import goes through readReferenceFile, then referenceParameters, then importReference, with the
 * same register given to the last two. The first two steps only read and convert, so a faulty file
 * is refused before the database is changed. The third runs in a single transaction.
 */
#include "client/core/ReferenceTransfer.h"

#include "client/core/LogMaintenance.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/Text.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ats::client {

namespace {

constexpr std::size_t kProgressEvery = 200;

// Integer and Flag are read alike and differ on export, where a NULL flag becomes "0" and a NULL
// integer an empty field. Ignored is written as a date, and no parameter takes it on import.
enum class Kind { Text, Integer, Flag, Number, Date, Time, Ignored };

// One field of a file line.
struct FileField {
    // Used only in error messages; fields are matched by position, since the files have no header
    // line.
    const char* name;
    Kind kind;
    std::size_t width = 0; // a text is cut to this many characters (0: not cut)
    bool key = false;      // must not be empty
};

// One parameter of the import procedure: the file field it comes from and what an absent field
// (beyond the first line's count) or an empty one gives.
struct Parameter {
    // Several layouts pass the fields in another order than the file has them, so this index, not
    // the parameter's own position, finds the value.
    int field;                 // index into the file fields; -1: a constant
    const char* constant = ""; // for field -1
    // Fail refuses the whole file when its first line is too short to hold the field. Null and Now
    // let such a file through with NULL or the current time. Now also applies to a field that is
    // present but empty.
    enum class Missing { Fail, Null, Now } missing = Missing::Fail;
    // Without this, an empty field that is neither a key nor marked Now reaches the procedure as
    // an empty string.
    bool emptyIsNull = false;
};

// The order of fields must match both the file and the columns of exportQuery, and the order of
// parameters must match the procedure. A change to one of these lists means changing its
// counterpart as well.
struct Layout {
    const char* procedure;
    const char* title; // for messages
    std::vector<FileField> fields;
    std::vector<Parameter> parameters;
    int keyField; // shown in the progress
};

// The layouts are static, so they are built once and the returned reference stays valid for the
// rest of the run.
const Layout& layoutOf(ReferenceRegister reg) {
    using M = Parameter::Missing;
    // Six fields feed seven parameters: the sixth is the constant "0", and NAME2 comes last. A
    // file with only five fields is accepted and gives NULL for NAME2.
    static const Layout tariff{"SP_IMPORT_TARIFF",
                               "directions",
                               {{"CODE", Kind::Text, 20, true},
                                {"NAME", Kind::Text, 60},
                                {"PRICE_NAME", Kind::Text, 50},
                                {"MOBIL_PHONE", Kind::Flag},
                                {"COLOR_FONT", Kind::Integer},
                                {"NAME2", Kind::Text, 60}},
                               {{0}, {1}, {2}, {3}, {4}, {-1, "0"}, {5, "", M::Null}},
                               0};
    // OPERATOR is the last field of the file but the third parameter, so a line must have all six
    // fields.
    static const Layout coLine{"SP_IMPORT_CO_LINE",
                               "external lines",
                               {{"CO", Kind::Text, 8, true},
                                {"NAME", Kind::Text, 15},
                                {"SAVE_LOG", Kind::Flag},
                                {"TYPE_TARIFFICATION", Kind::Integer},
                                {"DONTUSEFIRSTSECONDS", Kind::Integer},
                                {"OPERATOR", Kind::Text, 30}},
                               {{0}, {1}, {5}, {2}, {3}, {4}},
                               0};
    // DATE_CHANGE has no parameter, so a file of four fields can be imported too.
    static const Layout extLine{"SP_IMPORT_EXT_LINE",
                                "extensions",
                                {{"EXT", Kind::Text, 8, true},
                                 {"NAME", Kind::Text, 50},
                                 {"DEPARTMENT", Kind::Text, 30},
                                 {"SAVE_LOG", Kind::Flag},
                                 {"DATE_CHANGE", Kind::Ignored}},
                                {{0}, {1}, {2}, {3}},
                                0};
    static const Layout accountCode{"SP_IMPORT_ACCOUNT_CODE",
                                    "account codes",
                                    {{"ACC_CODE", Kind::Text, 10, true}, {"NAME", Kind::Text, 50}},
                                    {{0}, {1}},
                                    0};
    // The four fields from TYPE_TARIFFICATION to SEC_END must exist in the file but may be empty,
    // which gives NULL. DATE_CHANGE may be missing or empty and then takes the time of the import.
    static const Layout price{"SP_IMPORT_PRICE",
                              "price items",
                              {{"NAME", Kind::Text, 50, true},
                               {"DAY_BEGIN", Kind::Integer},
                               {"DAY_END", Kind::Integer},
                               {"TIME_BEGIN", Kind::Time},
                               {"TIME_END", Kind::Time},
                               {"PRICE", Kind::Number},
                               {"CURRNAME", Kind::Text, 10},
                               {"CO", Kind::Text, 8},
                               {"PAY_FOR_START_TALK", Kind::Number},
                               {"TYPE_TARIFFICATION", Kind::Integer},
                               {"DONTUSEFIRSTSECONDS", Kind::Integer},
                               {"SEC_BEGIN", Kind::Integer},
                               {"SEC_END", Kind::Integer},
                               {"DATE_CHANGE", Kind::Date}},
                              {{0},
                               {1},
                               {2},
                               {3},
                               {4},
                               {5},
                               {6},
                               {7},
                               {8},
                               {9, "", M::Fail, true},
                               {10, "", M::Fail, true},
                               {11, "", M::Fail, true},
                               {12, "", M::Fail, true},
                               {13, "", M::Now, false}},
                              0};
    switch (reg) {
    case ReferenceRegister::Tariff:
        return tariff;
    case ReferenceRegister::CoLine:
        return coLine;
    case ReferenceRegister::ExtLine:
        return extLine;
    case ReferenceRegister::AccountCode:
        return accountCode;
    case ReferenceRegister::Price:
        break;
    }
    return price;
}

// The statement that reads a register for export, its columns in the file's order.
std::string exportQuery(ReferenceRegister reg, const std::string& accountCodeOrder) {
    switch (reg) {
    case ReferenceRegister::Tariff:
        return "select t.code, t.name, p.name as price_name, t.mobil_phone, t.color_font, t.name2 "
               "from tariff t left join price p on p.id_price = t.id_price order by t.code";
    case ReferenceRegister::CoLine:
        return "select co, name, save_log, type_tariffication, dontusefirstseconds, operator from co_line "
               "where flag_history=0 order by co";
    case ReferenceRegister::ExtLine:
        return "select ext, name, department, save_log, date_change from ext_line where flag_history=0 "
               "order by ext";
    case ReferenceRegister::AccountCode:
        return "select acc_code, name from account_code order by " + accountCodeOrder;
    case ReferenceRegister::Price:
        break;
    }
    return "select p.name, i.day_begin, i.day_end, i.time_begin, i.time_end, i.price, c.name as currname, "
           "i.co, i.pay_for_start_talk, i.type_tariffication, i.dontusefirstseconds, i.sec_begin, i.sec_end, "
           "i.date_change from price p join price_item i on i.id_price = p.id_price "
           "left join currency c on c.id_currency = i.id_currency "
           "order by p.name, p.id_price, i.day_begin, i.day_end, i.time_begin, i.time_end, i.co";
}

// Accepts only an order clause of column names (the shared list's own choices).
bool plainOrderClause(const std::string& order) {
    if (order.empty())
        return false;
    for (const char c : order)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ',' || c == ' '))
            return false;
    return true;
}

// A text as one field of a line: the separator and line breaks cannot stand inside a field.
std::string fieldText(std::string text) {
    for (char& c : text)
        if (c == ';')
            c = ',';
        else if (c == '\r' || c == '\n')
            c = ' ';
    return cnst::trimmedRight(text);
}

// Rounds to four decimals and drops the zeros at the end: with a decimal comma, 2.5 goes from
// "2.5000" to "2,5", and 10 from "10.0000" over "10." to "10".
std::string numberText(double value, QChar decimalPoint) {
    QString digits = QString::number(value, 'f', 4);
    // The test for a point keeps the loop from eating zeros of the whole part.
    while (digits.contains(QLatin1Char('.')) && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.endsWith(QLatin1Char('.')))
        digits.chop(1);
    digits.replace(QLatin1Char('.'), decimalPoint);
    return digits.toStdString();
}

std::string exportField(const db::Row& row, int column, Kind kind, const ReferenceTextFormats& formats) {
    // NULL has to be handled before the switch, whose branches read a typed value from the column.
    if (row.isNull(column))
        return kind == Kind::Flag ? "0" : "";
    switch (kind) {
    case Kind::Text:
        return fieldText(row.asString(column));
    case Kind::Integer:
    case Kind::Flag:
        return std::to_string(row.asInt64(column));
    case Kind::Number:
        return numberText(row.asDouble(column), formats.decimalPoint);
    case Kind::Date:
    // The ignored field is still exported, and its column is a date like that of Kind::Date.
    case Kind::Ignored: {
        const db::Date d = row.asDate(column);
        return QDate(d.year, d.month, d.day).toString(formats.date).toStdString();
    }
    case Kind::Time: {
        const db::Time t = row.asTime(column);
        return QTime(t.hour, t.minute, t.second).toString(formats.time).toStdString();
    }
    }
    return {};
}

[[noreturn]] void fail(const std::string& path, int line, const std::string& why) {
    throw ReferenceFileError(
        path + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + why, line);
}

// Returns one field more than there are semicolons, so "12;Main;" has three, the last one empty.
// This matters for the first line, whose count becomes that of the file.
std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(';', start);
        fields.emplace_back(
            cnst::trimmedView(line.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// Checks the digits and hands the text on without converting it: "+7" becomes "7", "-15" stays,
// and a sign alone is refused.
std::optional<std::string> integerText(const std::string& text) {
    std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // Numbers of up to 18 digits fit a 64-bit integer whatever the digits are; with 19 that
    // depends on the value.
    if (at == text.size() || text.size() - at > 18)
        return std::nullopt;
    for (std::size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    return text[0] == '+' ? text.substr(1) : text;
}

// Takes both the configured separator and a comma or point: "1 234,50" becomes "1234.5". A comma
// is thus never a thousands separator; "1,234.50" turns into "1.234.50" and is refused.
std::optional<std::string> decimalText(const std::string& text, QChar decimalPoint) {
    QString normal = QString::fromLatin1(text);
    // Spaces, plain or non-breaking, may group the thousands. The byte 0xA0 is the non-breaking
    // space in both Latin-1 and code page 1251, so reading the text as Latin-1 keeps it
    // recognizable.
    normal.remove(QLatin1Char(' ')).remove(QChar(0xA0));
    if (decimalPoint != QLatin1Char('.'))
        normal.replace(decimalPoint, QLatin1Char('.'));
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Seventeen significant digits are enough to give back the same double when the text is read
    // again.
    return QString::number(value, 'g', 17).toStdString();
}

// The first matching format wins, so the configured one decides when a text fits several. With the
// default formats "5.3.2024" fails on "dd.MM.yyyy", matches "d.M.yyyy" and becomes "2024-03-05".
std::optional<std::string> dateText(const std::string& text, const ReferenceTextFormats& formats) {
    const QString typed = QString::fromLatin1(text);
    for (const QString& format : {formats.date, QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy"),
                                  QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy H:mm:ss"),
                                  QStringLiteral("dd.MM.yyyy H:mm")}) {
        const QDateTime stamp = QDateTime::fromString(typed, format);
        // The last two formats carry a time of day, which is dropped here.
        if (stamp.isValid())
            return stamp.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        const QDate date = QDate::fromString(typed, format);
        if (date.isValid())
            return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    }
    return std::nullopt;
}

// Like dateText, it tries the configured format first. "9:05" matches "H:mm" and is handed over as
// "09:05:00".
std::optional<std::string> timeText(const std::string& text, const ReferenceTextFormats& formats) {
    const QString typed = QString::fromLatin1(text);
    for (const QString& format : {formats.time, QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
        const QTime time = QTime::fromString(typed, format);
        if (time.isValid())
            return time.toString(QStringLiteral("HH:mm:ss")).toStdString();
    }
    return std::nullopt;
}

// Completes the message "is not ..." in referenceParameters. Texts are cut rather than refused, so
// the default is not reached from there.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Integer:
    case Kind::Flag:
        return "a whole number";
    case Kind::Number:
        return "a number";
    case Kind::Date:
        return "a date";
    case Kind::Time:
        return "a time of day";
    default:
        return "text";
    }
}

} // namespace

// Builds on the formats of the log export, so both kinds of file follow the same system settings.
ReferenceTextFormats ReferenceTextFormats::system() {
    const LogExportFormats log = LogExportFormats::system();
    ReferenceTextFormats formats;
    formats.date = log.date;
    // A year of two digits would lose its century on the way back.
    if (!formats.date.contains(QStringLiteral("yyyy")))
        formats.date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    formats.time = log.time;
    // QChar holds one character, so only the first of the locale's separator is taken.
    formats.decimalPoint = QLocale::system().decimalPoint().front();
    return formats;
}

std::int64_t exportReference(db::Transaction& read, ReferenceRegister reg, const std::string& path,
                             const ReferenceTextFormats& formats, const std::string& accountCodeOrder) {
    // The layout gives the kind of each column; the query below must come from the same register.
    const Layout& layout = layoutOf(reg);
    db::Statement query(read,
                        exportQuery(reg, plainOrderClause(accountCodeOrder) ? accountCodeOrder
                                                                            : std::string("name, acc_code")));
    db::ResultSet rows = query.open();
    // The text is collected in full before the file is opened, so a database error during the
    // reading leaves an existing file as it was.
    std::string content;
    std::int64_t lines = 0;
    while (rows.next()) {
        const db::Row& row = rows.row();
        for (std::size_t f = 0; f < layout.fields.size(); ++f) {
            if (f > 0)
                content += ';';
            content += exportField(row, static_cast<int>(f), layout.fields[f].kind, formats);
        }
        content += "\r\n";
        ++lines;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        fail(path, 0, std::string("cannot create the file: ") + std::strerror(errno));
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a full disk may show only now; the stream has to be tested
    // after this, not just after the write.
    file.close();
    if (!file)
        fail(path, 0, std::string("cannot write the file: ") + std::strerror(errno));
    return lines;
}

ReferenceFile readReferenceFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, 0, std::string("cannot open the file: ") + std::strerror(errno));
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        fail(path, 0, std::string("cannot read the file: ") + std::strerror(errno));

    ReferenceFile file;
    file.path = path;
    // The encoding is settled once for the whole file. The mark has to go before the lines are
    // split, or it would become part of the first key.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (std::string_view(content).starts_with(kBom)) {
        content.erase(0, kBom.size());
        file.fromUtf8 = true;
    } else {
        file.fromUtf8 = cnst::looksLikeUtf8(content);
    }

    int number = 0;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string_view raw(content.data() + start, end - start);
        // Without a final line break, end is the content's size and start moves past it, which
        // ends the loop. A final line break adds no empty line.
        start = end + 1;
        // Blank lines are counted as well, so messages give the number that a text editor shows.
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        // The limit is meant in characters but measured in bytes. A Cyrillic letter takes two
        // bytes in UTF-8, so such a file gets 8192 bytes a line instead of 4096.
        if (raw.size() > kReferenceMaxLineLength * (file.fromUtf8 ? 2 : 1))
            fail(path, number,
                 "the line is longer than " + std::to_string(kReferenceMaxLineLength) +
                     " characters; this is no reference data file");
        for (const char ch : raw) {
            const auto c = static_cast<unsigned char>(ch);
            // In UTF-8 the byte 0x98 is an ordinary part of a letter, as in the Cyrillic capital I
            // (D0 98), so it is refused only in a file of code page 1251.
            if ((c < 0x20 && c != '\t') || c == 0x7F || (!file.fromUtf8 && c == 0x98))
                fail(path, number, "binary data; this is no text file of reference data");
        }
        // From here on one byte is one character, which the cutting to column widths relies on.
        const std::string line = file.fromUtf8 ? cnst::utf8ToCp1251(raw) : std::string(raw);
        if (cnst::isBlank(line))
            continue;
        std::vector<std::string> fields = splitFields(line);
        if (file.fieldCount == 0)
            file.fieldCount = fields.size();
        // Gives all lines the same length, so a field that the first line lacks is absent in the
        // whole file.
        fields.resize(file.fieldCount);
        file.lines.push_back(std::move(fields));
        file.lineNumbers.push_back(number);
    }
    if (file.lines.empty())
        fail(path, 0, "the file holds no line to import");
    return file;
}

std::vector<std::vector<std::optional<std::string>>>
referenceParameters(ReferenceRegister reg, const ReferenceFile& file, const ReferenceTextFormats& formats) {
    const Layout& layout = layoutOf(reg);
    // Taken once, so all lines that need the current time get the same one.
    const std::string now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    // The first line decides which fields the file has at all.
    for (const Parameter& p : layout.parameters)
        if (p.field >= 0 && static_cast<std::size_t>(p.field) >= file.fieldCount &&
            p.missing == Parameter::Missing::Fail)
            fail(file.path, file.lineNumbers.empty() ? 1 : file.lineNumbers.front(),
                 std::to_string(file.fieldCount) + " fields; a file of " + layout.title +
                     " needs the field " + layout.fields[static_cast<std::size_t>(p.field)].name +
                     " (field " + std::to_string(p.field + 1) + ")");

    // One inner list per line, in the order of the procedure's parameters rather than of the file.
    // NULL is nullopt, which is not the same as an empty string.
    std::vector<std::vector<std::optional<std::string>>> all;
    all.reserve(file.lines.size());
    for (std::size_t l = 0; l < file.lines.size(); ++l) {
        const std::vector<std::string>& fields = file.lines[l];
        const int number = file.lineNumbers[l];
        std::vector<std::optional<std::string>> values;
        values.reserve(layout.parameters.size());
        for (const Parameter& p : layout.parameters) {
            if (p.field < 0) {
                values.emplace_back(p.constant);
                continue;
            }
            const FileField& def = layout.fields[static_cast<std::size_t>(p.field)];
            // Only parameters marked Null or Now get here, because the check above has already
            // refused a file lacking one marked Fail.
            if (static_cast<std::size_t>(p.field) >= fields.size()) {
                if (p.missing == Parameter::Missing::Now)
                    values.emplace_back(now);
                else
                    values.emplace_back(std::nullopt);
                continue;
            }
            const std::string& text = fields[static_cast<std::size_t>(p.field)];
            // An empty field is settled before the conversions, in this order: a key is an error,
            // Now gives the current time, emptyIsNull gives NULL, and what remains is an empty
            // string.
            if (text.empty()) {
                if (def.key)
                    fail(file.path, number, std::string("the field ") + def.name + " is empty");
                if (p.missing == Parameter::Missing::Now)
                    values.emplace_back(now);
                else if (p.emptyIsNull)
                    values.emplace_back(std::nullopt);
                else
                    values.emplace_back(std::string());
                continue;
            }
            std::optional<std::string> value;
            switch (def.kind) {
            case Kind::Text:
                value = def.width > 0 && text.size() > def.width ? text.substr(0, def.width) : text;
                break;
            case Kind::Integer:
            case Kind::Flag:
                value = integerText(text);
                break;
            case Kind::Number:
                value = decimalText(text, formats.decimalPoint);
                break;
            case Kind::Date:
                value = dateText(text, formats);
                break;
            case Kind::Time:
                value = timeText(text, formats);
                break;
            case Kind::Ignored:
                value = std::string();
                break;
            }
            // An empty value means that a conversion refused the text. The message quotes the text
            // in UTF-8, while the fields themselves stay in code page 1251.
            if (!value)
                fail(file.path, number,
                     std::string("the field ") + def.name + " \"" + cnst::cp1251ToUtf8(text) + "\" is not " +
                         kindName(def.kind));
            values.push_back(std::move(value));
        }
        all.push_back(std::move(values));
    }
    return all;
}

// Takes the number of marks from the layout, so a parameter added there appears here too. For the
// account codes it gives "EXECUTE PROCEDURE SP_IMPORT_ACCOUNT_CODE (?, ?)".
std::string importStatement(ReferenceRegister reg) {
    const Layout& layout = layoutOf(reg);
    std::string marks;
    for (std::size_t i = 0; i < layout.parameters.size(); ++i)
        marks += i == 0 ? "?" : ", ?";
    return std::string("EXECUTE PROCEDURE ") + layout.procedure + " (" + marks + ")";
}

// The parameters must have been made by referenceParameters for the same register, since values
// are bound purely by position.
std::size_t importReference(db::Transaction& update, ReferenceRegister reg,
                            const std::vector<std::vector<std::optional<std::string>>>& parameters,
                            const ImportProgress& progress) {
    const Layout& layout = layoutOf(reg);
    // An exception before the commit, also one from progress, undoes all lines stored so far.
    db::TransactionGuard guard(update);
    db::Statement import(update, importStatement(reg));
    std::size_t done = 0;
    const std::size_t total = parameters.size();
    for (const auto& values : parameters) {
        // Reports before the line is stored, so done counts the finished lines and the key is that
        // of the next one. With 450 lines the calls come at 0, 200 and 400, then at 450 after the
        // commit with an empty key. keyField indexes the parameters here; this fits because the
        // key is both field 0 and parameter 0 in every layout.
        if (progress && done % kProgressEvery == 0)
            progress(done, total, values[static_cast<std::size_t>(layout.keyField)].value_or(""));
        // The statement is reused for all lines, so each value is set anew, NULL included, and
        // nothing of the line before remains.
        for (std::size_t i = 0; i < values.size(); ++i)
            import.set(static_cast<int>(i), values[i]);
        import.execute();
        ++done;
    }
    guard.commit();
    if (progress)
        progress(done, total, {});
    return done;
}

} // namespace ats::client
