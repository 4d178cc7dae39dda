/*
 * Turns raw Firebird message buffers into typed C++ values. RowLayout::read records once where
 * each column lies, and a Row pairs that shared layout with its own buffer and the blob texts read
 * beforehand. A getter checks the index and the null flag through nonNull, then chooses a
 * conversion by the column's type code and loads the bytes at the column's offset. Integer and
 * decimal columns pass through rawInteger and are scaled afterwards; text columns are parsed whole
 * when a number is wanted. A conversion that makes no sense ends in a DbError naming the column
 * and the wanted type.
 */
#include "shared/db/Row.h"

#include "shared/cnst/Text.h"
#include "shared/db/DbError.h"
#include "shared/db/FirebirdApi.h"

#include <ibase.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace ats::db {

namespace {

// Copies the bytes instead of casting the pointer, so the place needs no alignment and no aliasing
// rule is broken; Value must be trivially copyable.
template <typename Value> Value load(const unsigned char* place) {
    Value value;
    std::memcpy(&value, place, sizeof value);
    return value;
}

// Gives 1 for an exponent of zero or less; 18 is the largest exponent whose power fits a signed
// 64-bit integer.
std::int64_t powerOfTen(int exponent) {
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

const char* typeName(unsigned type) {
    switch (type) {
    case SQL_SHORT:
        return "SMALLINT";
    case SQL_LONG:
        return "INTEGER";
    case SQL_INT64:
        return "BIGINT";
    case SQL_FLOAT:
        return "FLOAT";
    case SQL_DOUBLE:
        return "DOUBLE PRECISION";
    case SQL_TEXT:
        return "CHAR";
    case SQL_VARYING:
        return "VARCHAR";
    case SQL_TYPE_DATE:
        return "DATE";
    case SQL_TYPE_TIME:
        return "TIME";
    case SQL_TIMESTAMP:
        return "TIMESTAMP";
    case SQL_BLOB:
        return "BLOB";
    case SQL_BOOLEAN:
        return "BOOLEAN";
    default:
        return "unsupported type";
    }
}

DbError readError(const Column& column, const char* wanted, const std::string& why) {
    return DbError(ErrorClass::Other, 0, 0, why, "Reading column " + column.name + " as " + wanted);
}

bool isInteger(unsigned type) {
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

bool isText(unsigned type) {
    return type == SQL_TEXT || type == SQL_VARYING || type == SQL_BLOB;
}

// Works on the digits as text, so no decimal place is lost to floating point. For raw -5 and scale
// -2 the digits "5" are padded to "005", the point goes in before the last two, and the sign comes
// back last: "-0.05".
std::string scaledToString(std::int64_t raw, int scale) {
    if (scale >= 0)
        return std::to_string(raw * powerOfTen(scale));
    const bool negative = raw < 0;
    // Unsigned arithmetic keeps INT64_MIN printable.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string digits = std::to_string(magnitude);
    const auto places = static_cast<std::size_t>(-scale);
    if (digits.size() <= places)
        digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, 1, '.');
    return negative ? '-' + digits : digits;
}

} // namespace

std::shared_ptr<const RowLayout> RowLayout::read(Firebird::IMessageMetadata* metadata) {
    auto layout = std::make_shared<RowLayout>();
    fb::call("Reading the layout of a message", [&](auto* status) {
        const unsigned count = metadata->getCount(status);
        layout->columns.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            Column column;
            column.name = metadata->getAlias(status, i);
            if (column.name.empty())
                column.name = metadata->getField(status, i);
            // The lowest bit of the type code only says that the column may be NULL; with it
            // cleared, one case label per type is enough.
            column.type = metadata->getType(status, i) & ~1u;
            column.subType = metadata->getSubType(status, i);
            column.scale = metadata->getScale(status, i);
            column.length = metadata->getLength(status, i);
            column.charSet = metadata->getCharSet(status, i);
            column.offset = metadata->getOffset(status, i);
            column.nullOffset = metadata->getNullOffset(status, i);
            layout->columns.push_back(std::move(column));
        }
        layout->messageLength = metadata->getMessageLength(status);
    });
    return layout;
}

Row::Row(std::shared_ptr<const RowLayout> layout, std::vector<unsigned char> buffer,
         std::vector<std::optional<std::string>> blobs)
    : m_layout(std::move(layout)), m_buffer(std::move(buffer)), m_blobs(std::move(blobs)) {}

int Row::columnCount() const noexcept {
    // A default-made Row has no layout; it counts as zero columns, so column() refuses any index
    // on it.
    return m_layout ? static_cast<int>(m_layout->columns.size()) : 0;
}

const std::string& Row::columnName(int index) const {
    return column(index).name;
}

std::optional<int> Row::findColumn(std::string_view name) const {
    // With two columns of the same name the first one wins.
    for (int i = 0; i < columnCount(); ++i)
        if (cnst::equalsIgnoringAsciiCase(m_layout->columns[static_cast<std::size_t>(i)].name, name))
            return i;
    return std::nullopt;
}

int Row::columnIndex(std::string_view name) const {
    if (const std::optional<int> index = findColumn(name))
        return *index;
    throw DbError(ErrorClass::Other, 0, 0, "The result has no column named " + std::string(name),
                  "Reading a row");
}

const Column& Row::column(int index) const {
    if (index < 0 || index >= columnCount())
        throw DbError(ErrorClass::Other, 0, 0,
                      "Column index " + std::to_string(index) + " is out of range (the row has " +
                          std::to_string(columnCount()) + " columns)",
                      "Reading a row");
    return m_layout->columns[static_cast<std::size_t>(index)];
}

bool Row::isNull(int index) const {
    const Column& c = column(index);
    // The null flag is a separate 16-bit field at nullOffset; any value but zero means NULL.
    return load<std::int16_t>(m_buffer.data() + c.nullOffset) != 0;
}

const Column& Row::nonNull(int index, const char* wanted) const {
    const Column& c = column(index);
    if (load<std::int16_t>(m_buffer.data() + c.nullOffset) != 0)
        throw readError(c, wanted, "the value is NULL");
    return c;
}

// The switch must know the stored width, since reading a SMALLINT as 64 bits would take in bytes
// beyond its field. Callers check the type first; the 0 for other types is no error signal.
std::int64_t Row::rawInteger(const Column& c) const {
    switch (c.type) {
    case SQL_SHORT:
        return load<std::int16_t>(at(c));
    case SQL_LONG:
        return load<std::int32_t>(at(c));
    case SQL_INT64:
        return load<std::int64_t>(at(c));
    case SQL_BOOLEAN:
        return *at(c) != 0 ? 1 : 0;
    default:
        return 0;
    }
}

std::int64_t Row::asInt64(int index) const {
    const Column& c = nonNull(index, "an integer");
    if (isInteger(c.type)) {
        const std::int64_t raw = rawInteger(c);
        if (c.scale >= 0)
            return raw * powerOfTen(c.scale);
        // With scale -2 a raw 12345 has divisor 100, whole 123 and rest 45; twice 45 is under 100,
        // so the result is 123. A raw -250 leaves rest -50, twice which reaches 100 in size, and
        // gives -3.
        const std::int64_t divisor = powerOfTen(-c.scale);
        const std::int64_t whole = raw / divisor;
        const std::int64_t rest = raw % divisor;
        // Half away from zero, as the server rounds when it casts.
        if (2 * (rest < 0 ? -rest : rest) >= divisor)
            return whole + (raw < 0 ? -1 : 1);
        return whole;
    }
    if (c.type == SQL_BOOLEAN)
        return rawInteger(c);
    if (c.type == SQL_FLOAT || c.type == SQL_DOUBLE) {
        const double value = asDouble(index);
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too. The bounds lie just inside the 64-bit range, because llround gives no dependable
        // result beyond it.
        if (!(value >= -9.2e18 && value <= 9.2e18))
            throw readError(c, "an integer", "the value " + asString(index) + " does not fit");
        return std::llround(value);
    }
    if (isText(c.type)) {
        // CHAR padding has to go first, since from_chars must use up the whole text; "12 " would
        // otherwise be refused, and "12.5" still is.
        const std::string text = cnst::trimmed(asString(index));
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            throw readError(c, "an integer", "the text '" + text + "' is no integer");
        return value;
    }
    throw readError(c, "an integer", std::string("the column is ") + typeName(c.type));
}

std::int32_t Row::asInt(int index) const {
    // Rounding and type conversion happen in asInt64, so the range test sees the final whole
    // number: 2147483648 throws.
    const std::int64_t value = asInt64(index);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw readError(column(index), "a 32-bit integer",
                        "the value " + std::to_string(value) + " does not fit");
    return static_cast<std::int32_t>(value);
}

double Row::asDouble(int index) const {
    const Column& c = nonNull(index, "a number");
    if (isInteger(c.type)) {
        // The scaling happens in double, so raw 1250 with scale -2 gives 12.5 and keeps its
        // fraction, unlike asInt64, which rounds.
        const auto raw = static_cast<double>(rawInteger(c));
        return c.scale >= 0 ? raw * static_cast<double>(powerOfTen(c.scale))
                            : raw / static_cast<double>(powerOfTen(-c.scale));
    }
    if (c.type == SQL_FLOAT)
        return load<float>(at(c));
    if (c.type == SQL_DOUBLE)
        return load<double>(at(c));
    if (c.type == SQL_BOOLEAN)
        return static_cast<double>(rawInteger(c));
    if (isText(c.type)) {
        const std::string text = cnst::trimmed(asString(index));
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            throw readError(c, "a number", "the text '" + text + "' is no number");
        return value;
    }
    throw readError(c, "a number", std::string("the column is ") + typeName(c.type));
}

bool Row::asBool(int index) const {
    const Column& c = nonNull(index, "a boolean");
    // The scale can be ignored here, as it does not turn a nonzero value into zero: 0.01 with
    // scale -2 is stored as raw 1 and counts as true.
    if (c.type == SQL_BOOLEAN || isInteger(c.type))
        return rawInteger(c) != 0;
    throw readError(c, "a boolean", std::string("the column is ") + typeName(c.type));
}

std::string Row::asString(int index) const {
    const Column& c = nonNull(index, "text");
    switch (c.type) {
    case SQL_TEXT:
        return std::string(reinterpret_cast<const char*>(at(c)), c.length);
    // A VARCHAR lies as a 16-bit length followed by the bytes; only that many are valid, whatever
    // the declared length.
    case SQL_VARYING: {
        const auto length = load<std::uint16_t>(at(c));
        return std::string(reinterpret_cast<const char*>(at(c) + sizeof(std::uint16_t)), length);
    }
    case SQL_BLOB:
        // Blob texts sit at their column's index, handed over when the row was made; the buffer
        // holds only the blob's id.
        return m_blobs[static_cast<std::size_t>(index)].value_or(std::string());
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return scaledToString(rawInteger(c), c.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        char text[64];
        const auto [end, error] = std::to_chars(text, text + sizeof text, asDouble(index));
        return std::string(text, end);
    }
    case SQL_TYPE_DATE:
        return toString(asDate(index));
    case SQL_TYPE_TIME:
        return toString(asTime(index));
    case SQL_TIMESTAMP:
        return toString(asTimestamp(index));
    case SQL_BOOLEAN:
        return rawInteger(c) != 0 ? "TRUE" : "FALSE";
    default:
        throw readError(c, "text", std::string("the column is ") + typeName(c.type));
    }
}

std::string Row::asTrimmed(int index) const {
    return cnst::trimmedRight(asString(index));
}

Date Row::asDate(int index) const {
    const Column& c = nonNull(index, "a date");
    if (c.type == SQL_TYPE_DATE || c.type == SQL_TIMESTAMP)
        return decodeDate(load<ISC_DATE>(at(c)));
    throw readError(c, "a date", std::string("the column is ") + typeName(c.type));
}

Time Row::asTime(int index) const {
    const Column& c = nonNull(index, "a time");
    if (c.type == SQL_TYPE_TIME)
        return decodeTime(load<ISC_TIME>(at(c)));
    // A timestamp is its date followed by its time, so the time part starts one ISC_DATE further
    // on.
    if (c.type == SQL_TIMESTAMP)
        return decodeTime(load<ISC_TIME>(at(c) + sizeof(ISC_DATE)));
    throw readError(c, "a time", std::string("the column is ") + typeName(c.type));
}

Timestamp Row::asTimestamp(int index) const {
    const Column& c = nonNull(index, "a timestamp");
    if (c.type == SQL_TIMESTAMP)
        return {decodeDate(load<ISC_DATE>(at(c))), decodeTime(load<ISC_TIME>(at(c) + sizeof(ISC_DATE)))};
    if (c.type == SQL_TYPE_DATE)
        return {decodeDate(load<ISC_DATE>(at(c))), Time{}};
    throw readError(c, "a timestamp", std::string("the column is ") + typeName(c.type));
}

std::optional<std::int64_t> Row::optInt64(int index) const {
    // The null test comes first because asInt64 throws on NULL; a value that cannot be converted
    // still throws.
    if (isNull(index))
        return std::nullopt;
    return asInt64(index);
}

std::optional<std::string> Row::optString(int index) const {
    if (isNull(index))
        return std::nullopt;
    return asString(index);
}

} // namespace ats::db
