#pragma once

#include <QAbstractProxyModel>
#include <QMap>

#include <vector>

namespace ats::client {

class CallLogModel;

// One sort key: a grid column and its direction.
struct SortKey {
    int column = 0;
    Qt::SortOrder order = Qt::AscendingOrder;

    friend bool operator==(const SortKey&, const SortKey&) = default;
};

// The sort markers of a grid's titles in marking order. A plain title click makes the column the
// only key (turning its direction when it already was); a click with Ctrl adds the column as the
// next key (or turns its direction when it is marked already).
class SortMarkers final {
public:
    static constexpr int kMaxAppliedKeys = 7;

    const std::vector<SortKey>& keys() const noexcept { return m_keys; }
    void setKeys(std::vector<SortKey> keys) { m_keys = std::move(keys); }
    void click(int column, bool addToKeys);
    void clear() { m_keys.clear(); }
    // The marker of a column: its place among the keys (from 0), or -1.
    int place(int column) const;

private:
    std::vector<SortKey> m_keys;
};

// Sorting and the extra filter row over the fetched call log, without copying rows: a list of
// source rows in display order. Sorting is stable over the current order and compares typed values;
// one to seven keys are applied, more leave the order as it was. The extra filter keeps the rows
// whose text in every filtered column contains that column's filter text (ignoring letter case).
class CallLogProxyModel final : public QAbstractProxyModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallLogProxyModel)

public:
    explicit CallLogProxyModel(QObject* parent = nullptr);

    void setCallLog(CallLogModel* source);
    CallLogModel* callLog() const noexcept { return m_source; }

    // Applies the keys; false (order unchanged) when there are more than seven.
    bool setSortKeys(const std::vector<SortKey>& keys);
    const std::vector<SortKey>& sortKeys() const noexcept { return m_sortKeys; }
    // The extra filter text of a column (empty: no condition).
    void setColumnFilter(int column, const QString& text);
    void clearColumnFilters();
    const QMap<int, QString>& columnFilters() const noexcept { return m_filters; }
    // The grid row of a call by ID_LOG, or -1.
    int rowOfId(std::int64_t idLog) const;

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Columns are the source's: titles pass straight through, also while no row is shown.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

private:
    void rebuild();
    // Changes the row list, keeping the selection and current row where they still are shown.
    template <typename Change> void relayout(Change change);
    // The rows of `from` (in its order) that pass the extra filter.
    std::vector<int> filteredRows(const std::vector<int>& from) const;
    void sortRows(std::vector<int>& rows) const;
    void indexSourceRows();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex& parent, int first, int last);

    CallLogModel* m_source = nullptr;
    std::vector<int> m_sorted;        // every source row in the current order
    std::vector<int> m_rows;          // display row -> source row (m_sorted filtered)
    std::vector<int> m_sourceToProxy; // source row -> display row or -1
    std::vector<SortKey> m_sortKeys;
    QMap<int, QString> m_filters;
};

} // namespace ats::client
