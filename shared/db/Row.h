#pragma once

#include "shared/db/DbError.h"

#include "shared/db/DateTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IMessageMetadata;
}

namespace ats::db {

// Where and how one column lies in a message buffer.
struct Column {
    std::string name;  // the alias the statement gives the column
    unsigned type = 0; // SQL_* without the nullable bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The columns of a message, read once from its metadata.
struct RowLayout {
    std::vector<Column> columns;
    unsigned messageLength = 0;

    static std::shared_ptr<const RowLayout> read(Firebird::IMessageMetadata* metadata);
};

// One row of a result: an own copy of the values (text blobs already read), so a
// row stays valid after its cursor moves on or its transaction ends. Columns are
// addressed by 0-based index or by name (case-insensitive). Each getter converts
// from the column's type where that makes sense and throws DbError where not
// (or when the value is NULL: check isNull first, or use the opt* getters).
class Row final {
public:
    Row() = default;
    Row(std::shared_ptr<const RowLayout> layout, std::vector<unsigned char> buffer,
        std::vector<std::optional<std::string>> blobs);

    int columnCount() const noexcept;
    const std::string& columnName(int index) const;
    // The index of the named column; throws DbError for an unknown name.
    int columnIndex(std::string_view name) const;
    std::optional<int> findColumn(std::string_view name) const;

    bool isNull(int index) const;
    std::int32_t asInt(int index) const;
    std::int64_t asInt64(int index) const;
    double asDouble(int index) const;
    bool asBool(int index) const;
    // Text as the server sent it (cp1251 bytes; CHAR columns keep their padding).
    std::string asString(int index) const;
    // The same without trailing blanks.
    std::string asTrimmed(int index) const;
    Date asDate(int index) const;
    Time asTime(int index) const;
    Timestamp asTimestamp(int index) const;

    std::optional<std::int64_t> optInt64(int index) const;
    std::optional<std::string> optString(int index) const;

    bool isNull(std::string_view name) const { return isNull(columnIndex(name)); }
    std::int32_t asInt(std::string_view name) const { return asInt(columnIndex(name)); }
    std::int64_t asInt64(std::string_view name) const { return asInt64(columnIndex(name)); }
    double asDouble(std::string_view name) const { return asDouble(columnIndex(name)); }
    bool asBool(std::string_view name) const { return asBool(columnIndex(name)); }
    std::string asString(std::string_view name) const { return asString(columnIndex(name)); }
    std::string asTrimmed(std::string_view name) const { return asTrimmed(columnIndex(name)); }
    Date asDate(std::string_view name) const { return asDate(columnIndex(name)); }
    Time asTime(std::string_view name) const { return asTime(columnIndex(name)); }
    Timestamp asTimestamp(std::string_view name) const { return asTimestamp(columnIndex(name)); }
    std::optional<std::int64_t> optInt64(std::string_view name) const { return optInt64(columnIndex(name)); }
    std::optional<std::string> optString(std::string_view name) const { return optString(columnIndex(name)); }

    const RowLayout* layout() const noexcept { return m_layout.get(); }

private:
    const Column& column(int index) const;
    const Column& nonNull(int index, const char* wanted) const;
    const unsigned char* at(const Column& column) const { return m_buffer.data() + column.offset; }
    // Integer columns as an unscaled value plus their scale.
    std::int64_t rawInteger(const Column& column) const;

    std::shared_ptr<const RowLayout> m_layout;
    std::vector<unsigned char> m_buffer;
    std::vector<std::optional<std::string>> m_blobs;
};

} // namespace ats::db
