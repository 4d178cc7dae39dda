#pragma once

#include "shared/db/Row.h"

#include <QAbstractTableModel>
#include <QString>

#include <string>
#include <vector>

namespace ats::db {
class Transaction;
}

namespace ats::client {

// One value of a fetched row as Qt holds it: integers, doubles, dates, times and timestamps typed,
// text converted from code page 1251 with its trailing blanks dropped; NULL is an invalid QVariant.
QVariant rowValue(const db::Row& row, int column);

// One shared dataset of the data module: a query whose rows are all fetched into memory when it
// opens. data() never touches the database. DisplayRole gives text, RawValueRole the typed value
// (for sorting); text columns are converted from code page 1251 here.
class LookupModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LookupModel)

public:
    static constexpr int RawValueRole = Qt::UserRole + 1;

    // name: the dataset's component name ("qryCO"); sql: the statement, or its part before the order
    // clause when the dataset has a replaceable one. orders are then the order clauses it offers, the
    // default first (e.g. "name,ext" and "ext,name").
    LookupModel(QString name, std::string sql, std::vector<std::string> orders = {},
                QObject* parent = nullptr);

    const QString& name() const noexcept { return m_name; }
    // The statement as it runs, with the current order clause.
    std::string statementText() const;
    // Replaces the order clause by one of the offered orders; reopens the dataset when it is open.
    // Throws std::invalid_argument for any other text (it would become part of the statement).
    void setOrderBy(const std::string& orderBy, db::Transaction& read);
    const std::vector<std::string>& orders() const noexcept { return m_orders; }
    const std::string& orderBy() const noexcept { return m_orderBy; }

    // Runs the statement in the read transaction and fetches every row. Throws DbError.
    void open(db::Transaction& read);
    void close();
    bool isOpen() const noexcept { return m_open; }

    const std::vector<db::Row>& rows() const noexcept { return m_rows; }
    // The column's index by name (case-insensitive), or -1.
    int column(std::string_view columnName) const;
    QVariant value(int row, std::string_view columnName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString m_name;
    std::string m_sql;
    std::vector<std::string> m_orders;
    std::string m_orderBy;
    bool m_open = false;
    std::vector<std::string> m_columns;
    std::vector<db::Row> m_rows;
};

} // namespace ats::client
