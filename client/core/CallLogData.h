#pragma once

#include "client/core/CallLogFields.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ats::db {
class Row;
struct RowLayout;
} // namespace ats::db

namespace ats::client {

// The distinct texts of one text field. Rows keep an index into it (0: NULL), so the names, lines
// and directions that repeat over a month of calls are held once. Sort ranks and filter matches are
// worked out over the distinct texts, not the rows.
class StringPool final {
public:
    StringPool();
    // The index of the text (code page 1251 bytes), adding it when new.
    std::uint32_t intern(std::string_view cp1251);
    // The index of a text given in Unicode, adding it when new.
    std::uint32_t intern(const QString& text);
    const QString& text(std::uint32_t index) const { return m_texts[index]; }
    bool isNull(std::uint32_t index) const noexcept { return index == 0; }
    std::size_t size() const noexcept { return m_texts.size(); }
    // The place of each text in a case-insensitive order (NULL first); worked out on first use.
    const std::vector<std::uint32_t>& ranks() const;
    // Frees the look-up used while adding texts (the rows stay readable; adding still works).
    void freeLookup();

private:
    std::vector<QString> m_texts;
    std::unordered_map<std::string, std::uint32_t> m_byBytes;
    mutable std::vector<std::uint32_t> m_ranks;
};

// One priced call, held compactly: dates as days, times as seconds, money as ten-thousandths and
// texts as indexes into the pools of the log.
struct CallRow {
    static constexpr std::int32_t kNull = std::numeric_limits<std::int32_t>::min();
    static constexpr std::int64_t kNullMoney = std::numeric_limits<std::int64_t>::min();

    static constexpr int kIntSlots = 15;  // integer, date and time fields (Duration_Sec is computed)
    static constexpr int kTextSlots = 13; // text fields

    std::int64_t price = kNullMoney; // ten-thousandths
    std::int64_t summa = kNullMoney;
    std::int32_t ints[kIntSlots];
    std::uint32_t texts[kTextSlots];
};

// The fetched rows of the call log. Values are typed; the model and the proxy read them without
// touching the database.
class CallLogData final {
public:
    CallLogData();

    int rowCount() const noexcept { return static_cast<int>(m_rows.size()); }
    const CallRow& row(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    void reserve(std::size_t rows) { m_rows.reserve(rows); }

    // Adds a row of sp_select_log (columns found by name; missing ones stay NULL).
    void append(const db::Row& row);
    // Adds a row given field by field (integers, days since 1858-11-17, seconds, money as double).
    void append(const CallRow& row) { m_rows.push_back(row); }
    // A row with every field NULL.
    static CallRow emptyRow();
    void setInt(CallRow& row, CallField field, std::optional<std::int64_t> value) const;
    void setText(CallRow& row, CallField field, std::string_view cp1251);
    void setText(CallRow& row, CallField field, const QString& text);
    void setMoney(CallRow& row, CallField field, std::optional<double> value) const;
    // Replaces a row (after an edit reached the database).
    void replace(int index, const CallRow& row) { m_rows[static_cast<std::size_t>(index)] = row; }
    void remove(int index) { m_rows.erase(m_rows.begin() + index); }
    // Frees the pools' look-ups once all rows are in.
    void finishLoading();

    // The value of a field: int, QDate, QTime, QString or double; invalid for NULL.
    QVariant value(int row, CallField field) const { return value(this->row(row), field); }
    QVariant value(const CallRow& row, CallField field) const;
    bool isNull(const CallRow& row, CallField field) const;
    std::optional<int> intValue(const CallRow& row, CallField field) const;
    const QString& text(const CallRow& row, CallField field) const;
    // The index of a text field's value in its pool.
    std::uint32_t textIndex(const CallRow& row, CallField field) const;
    double money(const CallRow& row, CallField field) const;
    // The text the grid shows (direction needs its texts).
    QString displayText(const CallRow& row, CallField field, const DirectionTexts& directions) const;

    // Three-way comparison of two rows by one field (NULL first, texts case-insensitive).
    int compare(const CallRow& a, const CallRow& b, CallField field) const;
    // A number that orders the rows by the field as compare() does (NULL smallest).
    std::uint64_t sortKey(const CallRow& row, CallField field) const;
    // The pool of a text field.
    const StringPool& pool(CallField field) const;

    std::int64_t idOf(int row) const { return this->row(row).ints[0]; }
    // The index of the row with the ID_LOG, or -1.
    int findId(std::int64_t idLog) const;

private:
    std::vector<CallRow> m_rows;
    std::vector<StringPool> m_pools; // one per text field
    // The fields of the columns of the result last appended (looked up once per result).
    const db::RowLayout* m_layout = nullptr;
    std::vector<std::optional<CallField>> m_columnFields;
};

} // namespace ats::client
