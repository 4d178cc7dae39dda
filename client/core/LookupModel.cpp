/*
 * Holds the complete result of one query in memory and serves it to Qt views as a flat, read-only
 * table. Opening runs the statement with its current order clause and swaps in the new rows and
 * column names inside a model reset; after that, reads come from memory. Cell values pass through
 * one conversion from database types to QVariant, which both the views and lookups by column name
 * use.
 */
#include "client/core/LookupModel.h"

#include "shared/cnst/Codepage.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <ibase.h>

#include <algorithm>
#include <stdexcept>
#include <strings.h>
#include <utility>

namespace ats::client {

// The default order is read from m_orders, not from the moved-from parameter; this relies on
// m_orders being declared before m_orderBy.
LookupModel::LookupModel(QString name, std::string sql, std::vector<std::string> orders, QObject* parent)
    : QAbstractTableModel(parent), m_name(std::move(name)), m_sql(std::move(sql)),
      m_orders(std::move(orders)), m_orderBy(m_orders.empty() ? std::string() : m_orders.front()) {}

std::string LookupModel::statementText() const {
    return m_orderBy.empty() ? m_sql : m_sql + " order by " + m_orderBy;
}

// The text must equal an offered order exactly: with "ext,name" on offer, "ext, name" is refused.
// A closed dataset only notes the order for its next open.
void LookupModel::setOrderBy(const std::string& orderBy, db::Transaction& read) {
    if (std::find(m_orders.begin(), m_orders.end(), orderBy) == m_orders.end())
        throw std::invalid_argument("the dataset " + m_name.toStdString() + " offers no order \"" + orderBy +
                                    "\"");
    m_orderBy = orderBy;
    if (m_open)
        open(read);
}

// Everything is fetched before the reset begins, so a failing query leaves the old rows and the
// attached views untouched.
void LookupModel::open(db::Transaction& read) {
    db::Statement statement(read, statementText());
    std::vector<db::Row> rows = statement.open().fetchAll();
    std::vector<std::string> columns;
    // Names are taken from the first row, so an empty result has no columns either: column() then
    // gives -1 and columnCount() 0.
    if (!rows.empty())
        for (int i = 0; i < rows.front().columnCount(); ++i)
            columns.push_back(rows.front().columnName(i));
    beginResetModel();
    m_rows = std::move(rows);
    m_columns = std::move(columns);
    m_open = true;
    endResetModel();
}

void LookupModel::close() {
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    m_open = false;
    endResetModel();
}

int LookupModel::column(std::string_view columnName) const {
    // The lengths are compared first, so "id" does not match "id_user"; the bounded compare is
    // needed because a string_view need not end in a zero byte.
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].size() == columnName.size() &&
            ::strncasecmp(m_columns[i].data(), columnName.data(), columnName.size()) == 0)
            return static_cast<int>(i);
    return -1;
}

// A row out of range or an unknown column gives an invalid QVariant, the same answer as a NULL.
QVariant LookupModel::value(int row, std::string_view columnName) const {
    const int index = column(columnName);
    if (row < 0 || row >= rowCount() || index < 0)
        return {};
    return rowValue(m_rows[static_cast<std::size_t>(row)], index);
}

int LookupModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so any valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LookupModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant rowValue(const db::Row& row, int column) {
    if (row.isNull(column))
        return {};
    const db::Column& meta = row.layout()->columns.at(static_cast<std::size_t>(column));
    switch (meta.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // NUMERIC and DECIMAL columns arrive as integers with a negative scale: 12.50 is stored as
        // 1250 with scale -2, so only scale 0 may be passed on as an integer.
        if (meta.scale == 0)
            return QVariant::fromValue(static_cast<qlonglong>(row.asInt64(column)));
        return row.asDouble(column);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return row.asDouble(column);
    case SQL_BOOLEAN:
        return row.asBool(column);
    case SQL_TYPE_DATE: {
        const db::Date d = row.asDate(column);
        return QDate(d.year, d.month, d.day);
    }
    case SQL_TYPE_TIME: {
        const db::Time t = row.asTime(column);
        // Ten-thousandths of a second become milliseconds: 2500 gives 250.
        return QTime(t.hour, t.minute, t.second, t.frac10000 / 10);
    }
    case SQL_TIMESTAMP: {
        const db::Timestamp ts = row.asTimestamp(column);
        return QDateTime(QDate(ts.date.year, ts.date.month, ts.date.day),
                         QTime(ts.time.hour, ts.time.minute, ts.time.second, ts.time.frac10000 / 10));
    }
    default:
        return cnst::fromCp1251(row.asTrimmed(column));
    }
}

QVariant LookupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const QVariant raw = rowValue(m_rows[static_cast<std::size_t>(index.row())], index.column());
    if (role == RawValueRole)
        return raw;
    // Dates come out in ISO form, such as 2024-03-05. Sorting needs RawValueRole, since as text
    // "10" comes before "9".
    if (role == Qt::DisplayRole)
        return raw.toString();
    return {};
}

QVariant LookupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    return QString::fromStdString(m_columns[static_cast<std::size_t>(section)]);
}

} // namespace ats::client
