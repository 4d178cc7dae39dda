#pragma once

#include "client/core/CallLogProxyModel.h"

#include <QHeaderView>
#include <QTableView>

#include <vector>

class QLabel;
class QLineEdit;

namespace ats::client {

// Column titles in two bands: a group title (headerData with Qt::UserRole) drawn once across its
// adjacent columns, the column title under it, and the sort markers (direction and place) of the
// columns that sort. A title click reports the column and whether Ctrl was held.
class GroupHeaderView final : public QHeaderView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupHeaderView)

public:
    explicit GroupHeaderView(QWidget* parent = nullptr);

    void setSortKeys(std::vector<SortKey> keys);
    const std::vector<SortKey>& sortKeys() const noexcept { return m_keys; }
    // Columns whose title click sorts (all when empty).
    void setSortableColumns(std::vector<bool> sortable) { m_sortable = std::move(sortable); }

    QSize sizeHint() const override;

signals:
    void sortClicked(int column, bool addToKeys);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString group(int logicalIndex) const;
    int bandHeight() const;

    std::vector<SortKey> m_keys;
    std::vector<bool> m_sortable;
};

// A row of widgets under the titles or under the rows, each one kept below its column as the
// columns move, resize and scroll.
class ColumnAlignedRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColumnAlignedRow)

public:
    ColumnAlignedRow(QHeaderView* header, QWidget* parent);
    // The widget of a column (owned by the row); nullptr leaves the column's place empty.
    void setCell(int logicalIndex, QWidget* cell);
    QWidget* cell(int logicalIndex) const;
    void relayout();

private:
    QHeaderView* m_header;
    std::vector<QWidget*> m_cells;
};

// The grid of the client: whole-row selection, the two-band titles with multi-column sort
// markers, an optional filter row under the titles (one edit per filterable column) and an
// optional footer row under the rows; the selected row is drawn in bold.
class DataGrid final : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataGrid)

public:
    explicit DataGrid(QWidget* parent = nullptr);

    GroupHeaderView* groupHeader() const noexcept { return m_header; }
    void setModel(QAbstractItemModel* model) override;

    // Which columns get a filter edit; the row shows when switched on.
    void setFilterableColumns(const std::vector<bool>& filterable);
    void setFilterRowVisible(bool visible);
    bool isFilterRowVisible() const noexcept { return m_filterVisible; }
    QLineEdit* filterEdit(int column) const;
    void clearFilterTexts();

    void setFooterVisible(bool visible);
    bool isFooterVisible() const noexcept { return m_footerVisible; }
    void setFooterText(int column, const QString& text);
    QString footerText(int column) const;

signals:
    void filterTextChanged(int column, const QString& text);

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeRows();
    int rowHeight() const;

    GroupHeaderView* m_header;
    ColumnAlignedRow* m_filterRow;
    ColumnAlignedRow* m_footerRow;
    bool m_filterVisible = false;
    bool m_footerVisible = false;
    bool m_placing = false;
};

} // namespace ats::client
