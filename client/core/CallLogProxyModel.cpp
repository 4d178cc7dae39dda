/*
 * Sorts and filters the call log without touching the source model, by keeping lists of source row
 * numbers. m_sorted holds all source rows in sort order, m_rows the ones that pass the filters in
 * that same order, and m_sourceToProxy the way back, with -1 for a hidden row. A change of sorting
 * or filters rebuilds these lists in that order inside a layout change, while a new log does it
 * inside a model reset. Any code that alters m_rows must call indexSourceRows() before source rows
 * are mapped again.
 */
#include "client/core/CallLogProxyModel.h"

#include "client/core/CallLogModel.h"

#include <algorithm>
#include <numeric>

namespace ats::client {

// A plain click makes the column the only key: ascending first, then descending, then ascending
// again. With addToKeys a column already marked flips its direction and keeps its place, and a new
// one goes to the end. The number of markers is not limited here; setSortKeys refuses a list that
// is too long.
void SortMarkers::click(int column, bool addToKeys) {
    const int at = place(column);
    if (!addToKeys) {
        const Qt::SortOrder order =
            (at >= 0 && m_keys[static_cast<std::size_t>(at)].order == Qt::AscendingOrder)
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        m_keys = {{column, at >= 0 ? order : Qt::AscendingOrder}};
        return;
    }
    if (at >= 0) {
        SortKey& key = m_keys[static_cast<std::size_t>(at)];
        key.order = key.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        return;
    }
    m_keys.push_back({column, Qt::AscendingOrder});
}

int SortMarkers::place(int column) const {
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].column == column)
            return static_cast<int>(i);
    return -1;
}

CallLogProxyModel::CallLogProxyModel(QObject* parent) : QAbstractProxyModel(parent) {}

void CallLogProxyModel::setCallLog(CallLogModel* source) {
    // The former source is disconnected first, otherwise its signals would go on changing lists
    // that now describe another model.
    if (m_source != nullptr)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelReset, this, &CallLogProxyModel::rebuild);
    connect(source, &QAbstractItemModel::dataChanged, this, &CallLogProxyModel::sourceDataChanged);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &CallLogProxyModel::sourceRowsAboutToBeRemoved);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &CallLogProxyModel::sourceRowsRemoved);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // Sort keys and filters set earlier are kept and applied to the new source here.
    rebuild();
}

void CallLogProxyModel::rebuild() {
    beginResetModel();
    m_sorted.resize(m_source == nullptr ? 0 : static_cast<std::size_t>(m_source->rowCount()));
    // Starting from the source order 0, 1, 2 and so on means that rows with equal keys come out in
    // source order after a reset.
    std::iota(m_sorted.begin(), m_sorted.end(), 0);
    sortRows(m_sorted);
    m_rows = filteredRows(m_sorted);
    indexSourceRows();
    endResetModel();
}

// Runs a change of order or filter while keeping the view's selection and current cell on the same
// calls. Persistent indexes are noted as source indexes while the old m_rows is still in place,
// and translated back once the change is done.
template <typename Change> void CallLogProxyModel::relayout(Change change) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<QModelIndex> sources;
    sources.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        sources.push_back(mapToSource(index));
    change();
    indexSourceRows();
    // A row that the change has filtered out maps to an invalid index, so persistent indexes to it
    // are dropped.
    for (qsizetype i = 0; i < before.size(); ++i)
        changePersistentIndex(before[i], mapFromSource(sources[static_cast<std::size_t>(i)]));
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A list that is too long is refused and the former keys stay. Keys set before there is a source
// are stored and used by the next rebuild. An empty list clears the keys but leaves the rows in
// their present order until then.
bool CallLogProxyModel::setSortKeys(const std::vector<SortKey>& keys) {
    if (keys.size() > static_cast<std::size_t>(SortMarkers::kMaxAppliedKeys))
        return false;
    m_sortKeys = keys;
    if (m_source != nullptr && !m_sortKeys.empty())
        relayout([this] {
            // Sorting begins from the present order, not the source order, so rows with equal new
            // keys stay as the previous sort left them.
            sortRows(m_sorted);
            m_rows = filteredRows(m_sorted);
        });
    return true;
}

void CallLogProxyModel::sort(int column, Qt::SortOrder order) {
    setSortKeys({{column, order}});
}

void CallLogProxyModel::setColumnFilter(int column, const QString& text) {
    // A column without a filter reads as empty text, so clearing it again does nothing.
    if (m_filters.value(column) == text)
        return;
    if (text.isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column, text);
    // No new sort is needed: m_sorted still holds the hidden rows, and they come back at their
    // sorted place when the filter is loosened.
    if (m_source != nullptr)
        relayout([this] { m_rows = filteredRows(m_sorted); });
}

void CallLogProxyModel::clearColumnFilters() {
    if (m_filters.isEmpty())
        return;
    m_filters.clear();
    if (m_source != nullptr)
        relayout([this] { m_rows = filteredRows(m_sorted); });
}

// Keeps the order of the given rows. A row must meet the conditions of all filtered columns; each
// one looks for its text anywhere in the cell, ignoring case.
std::vector<int> CallLogProxyModel::filteredRows(const std::vector<int>& from) const {
    if (m_source == nullptr || m_filters.isEmpty())
        return from;
    std::vector<int> rows;
    const CallLogData& data = m_source->callLog();
    // Text columns are matched once per distinct text, the others row by row.
    struct Condition {
        CallField field;
        QString needle;
        std::vector<char> textMatches; // by pool index, for text fields
    };
    std::vector<Condition> conditions;
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        Condition condition{m_source->fieldOf(it.key()), it.value(), {}};
        if (fieldKind(condition.field) == CallFieldKind::Text) {
            const StringPool& pool = data.pool(condition.field);
            // One answer is kept per pool entry, so a text shared by a thousand calls is searched
            // once and each row then only looks up its answer.
            condition.textMatches.resize(pool.size());
            for (std::uint32_t i = 0; i < pool.size(); ++i)
                condition.textMatches[i] =
                    pool.text(i).contains(condition.needle, Qt::CaseInsensitive) ? 1 : 0;
        }
        conditions.push_back(std::move(condition));
    }
    const DirectionTexts& directions = m_source->directionTexts();
    for (const int row : from) {
        const CallRow& call = data.row(row);
        bool keep = true;
        for (const Condition& condition : conditions) {
            if (fieldKind(condition.field) == CallFieldKind::Text) {
                keep = condition.textMatches[data.textIndex(call, condition.field)] != 0;
            } else {
                // Other fields are compared as displayed, so a filter on the direction works on
                // the texts set in the source model.
                keep = data.displayText(call, condition.field, directions)
                           .contains(condition.needle, Qt::CaseInsensitive);
            }
            if (!keep)
                break;
        }
        if (keep)
            rows.push_back(row);
    }
    return rows;
}

// Reorders the given list in place, and leaves it untouched when there are no keys.
void CallLogProxyModel::sortRows(std::vector<int>& rows) const {
    if (m_source == nullptr || m_sortKeys.empty() ||
        m_sortKeys.size() > static_cast<std::size_t>(SortMarkers::kMaxAppliedKeys))
        return;
    const CallLogData& data = m_source->callLog();
    // Each row's keys as numbers (descending ones inverted), then one stable sort over them: far
    // fewer look-ups than comparing the rows field by field.
    const std::size_t keyCount = m_sortKeys.size();
    struct Entry {
        // The array has a fixed size, which is why a longer key list must not get past the check
        // above. Only the first keyCount places are filled and compared.
        std::uint64_t keys[SortMarkers::kMaxAppliedKeys];
        int row;
    };
    std::vector<Entry> entries(rows.size());
    for (std::size_t k = 0; k < keyCount; ++k) {
        const CallField field = m_source->fieldOf(m_sortKeys[k].column);
        const bool descending = m_sortKeys[k].order == Qt::DescendingOrder;
        if (fieldKind(field) == CallFieldKind::Text)
            (void)data.pool(field).ranks();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::uint64_t key = data.sortKey(data.row(rows[i]), field);
            // Flipping all bits reverses the order of unsigned numbers: 1 is below 2, but ~1 is
            // above ~2. Equal keys stay equal, so one ascending comparison serves both directions.
            entries[i].keys[k] = descending ? ~key : key;
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        entries[i].row = rows[i];
    std::stable_sort(entries.begin(), entries.end(), [keyCount](const Entry& a, const Entry& b) {
        for (std::size_t k = 0; k < keyCount; ++k)
            if (a.keys[k] != b.keys[k])
                return a.keys[k] < b.keys[k];
        // Rows equal in every key count as equivalent, and the stable sort leaves them in the
        // order they came in.
        return false;
    });
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = entries[i].row;
}

void CallLogProxyModel::indexSourceRows() {
    // Every source row starts as hidden, and the rows found in m_rows then get their position.
    // With four source rows and m_rows {2, 0} the result is {1, -1, 0, -1}.
    m_sourceToProxy.assign(m_source == nullptr ? 0 : static_cast<std::size_t>(m_source->rowCount()), -1);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_sourceToProxy[static_cast<std::size_t>(m_rows[i])] = static_cast<int>(i);
}

// Gives -1 both for a call that is not in the log and for one hidden by a filter.
int CallLogProxyModel::rowOfId(std::int64_t idLog) const {
    if (m_source == nullptr)
        return -1;
    const int source = m_source->callLog().findId(idLog);
    return source < 0 ? -1 : m_sourceToProxy[static_cast<std::size_t>(source)];
}

// Only passes the news on: an edited row is neither sorted nor filtered again here, and keeps its
// place until the next sort, filter change or reset.
void CallLogProxyModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                          const QList<int>& roles) {
    if (rowCount() == 0)
        return;
    if (topLeft.row() != bottomRight.row()) {
        // Neighbouring source rows may be scattered in the proxy, so a change over several rows is
        // announced for all proxy rows.
        emit dataChanged(index(0, topLeft.column()), index(rowCount() - 1, bottomRight.column()), roles);
        return;
    }
    const int row = m_sourceToProxy[static_cast<std::size_t>(topLeft.row())];
    if (row >= 0)
        emit dataChanged(index(row, topLeft.column()), index(row, bottomRight.column()), roles);
}

// First half of removing a single row. A hidden row needs no announcement, and a removal of
// several rows is left to the reset in sourceRowsRemoved.
void CallLogProxyModel::sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid() || first != last)
        return;
    const int row = m_sourceToProxy[static_cast<std::size_t>(first)];
    if (row >= 0)
        beginRemoveRows({}, row, row);
}

void CallLogProxyModel::sourceRowsRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    if (first != last) {
        rebuild();
        return;
    }
    // The index still describes the state before the removal, so this finds the same row as the
    // first half did, and the begin and end calls match.
    const int row = m_sourceToProxy[static_cast<std::size_t>(first)];
    if (row >= 0)
        m_rows.erase(m_rows.begin() + row);
    // Later source rows have moved up by one, so their numbers are lowered. Removing row 2 from
    // {3, 0, 2, 1} leaves {3, 0, 1}, which becomes {2, 0, 1}.
    m_sorted.erase(std::find(m_sorted.begin(), m_sorted.end(), first));
    for (std::vector<int>* rows : {&m_rows, &m_sorted})
        for (int& source : *rows)
            if (source > first)
                --source;
    // The source already reports its smaller row count, and the new index must be ready before
    // endRemoveRows() lets views ask again.
    indexSourceRows();
    if (row >= 0)
        endRemoveRows();
}

QVariant CallLogProxyModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || m_source == nullptr)
        return QAbstractProxyModel::headerData(section, orientation, role);
    return m_source->headerData(section, orientation, role);
}

bool CallLogProxyModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                      int role) {
    if (orientation != Qt::Horizontal || m_source == nullptr)
        return false;
    // The title is stored in the source, whose headerDataChanged comes back through the connection
    // made in setCallLog.
    return m_source->setHeaderData(section, orientation, value, role);
}

QModelIndex CallLogProxyModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || m_source == nullptr || proxyIndex.row() >= static_cast<int>(m_rows.size()))
        return {};
    // Only rows are rearranged; the column number is the same in both models.
    return m_source->index(m_rows[static_cast<std::size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex CallLogProxyModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.row() >= static_cast<int>(m_sourceToProxy.size()))
        return {};
    const int row = m_sourceToProxy[static_cast<std::size_t>(sourceIndex.row())];
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

QModelIndex CallLogProxyModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex CallLogProxyModel::parent(const QModelIndex&) const {
    return {};
}

int CallLogProxyModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CallLogProxyModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || m_source == nullptr ? 0 : m_source->columnCount();
}

} // namespace ats::client
