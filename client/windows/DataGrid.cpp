/*
 * A table view with a two-level header, a row of filter editors between the titles and the data,
 * and a footer row below. The header reports sort clicks and paints whatever sort keys it is
 * given, while both extra rows copy their cell positions from the header's sections. DataGrid
 * makes room for these rows through the viewport margins each time the base class recomputes its
 * geometry. Horizontal scrolling moves the cells too, so they stay under their columns.
 */
#include "client/windows/DataGrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace ats::client {

namespace {

// Draws the selected row in bold.
class BoldSelectionDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call comes first because it fills the option's font from the model, which would
    // otherwise overwrite the bold.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_Selected)
            option->font.setBold(true);
    }
};

} // namespace

GroupHeaderView::GroupHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignCenter);
    connect(this, &QHeaderView::sectionClicked, this, [this](int logicalIndex) {
        // An empty m_sortable lets every column sort; once it is filled, columns beyond its end
        // count as not sortable.
        if (!m_sortable.empty() && (logicalIndex >= static_cast<int>(m_sortable.size()) ||
                                    !m_sortable[static_cast<std::size_t>(logicalIndex)]))
            return;
        // Only the click and the Ctrl state are reported. The arrows stay as they are until
        // setSortKeys is called with the new keys.
        emit sortClicked(logicalIndex, QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });
}

void GroupHeaderView::setSortKeys(std::vector<SortKey> keys) {
    m_keys = std::move(keys);
    viewport()->update();
}

int GroupHeaderView::bandHeight() const {
    return fontMetrics().height() + 6;
}

// Leaves room for two bands, group titles above column titles. With a font height of 16 a band is
// 22 pixels and the header 44.
QSize GroupHeaderView::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(2 * bandHeight());
    return size;
}

QString GroupHeaderView::group(int logicalIndex) const {
    return model() == nullptr ? QString()
                              : model()->headerData(logicalIndex, orientation(), Qt::UserRole).toString();
}

// A column with a group title is drawn in the lower band only, leaving the upper one to
// paintEvent; a column without one takes the full height. Sort arrows are appended to the title,
// numbered from 1 when there are several keys: the second of two keys, descending, shows as "▼2".
void GroupHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = group(logicalIndex).isEmpty() ? rect : rect.adjusted(0, bandHeight(), 0, 0);
    option.section = logicalIndex;
    option.textAlignment = Qt::AlignCenter;
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].column != logicalIndex)
            continue;
        const QString arrow =
            m_keys[i].order == Qt::AscendingOrder ? QStringLiteral("▲") : QStringLiteral("▼");
        option.text += QLatin1Char(' ') + arrow;
        if (m_keys.size() > 1)
            option.text += QString::number(i + 1);
    }
    option.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
}

// The base class paints the sections first, then the group bands go on top with a painter of their
// own. The walk follows visual order, so moving a column out of its group splits the band in two.
void GroupHeaderView::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    // One band across each run of adjacent visible columns that share a group title.
    int visual = 0;
    const int count = this->count();
    while (visual < count) {
        const int logical = logicalIndex(visual);
        const QString title = isSectionHidden(logical) ? QString() : group(logical);
        if (title.isEmpty()) {
            ++visual;
            continue;
        }
        int left = sectionViewportPosition(logical);
        int right = left + sectionSize(logical);
        int next = visual + 1;
        for (; next < count; ++next) {
            const int nextLogical = logicalIndex(next);
            // A hidden column does not end the run, even if its own group differs: with A, hidden
            // B, A the band spans both A columns.
            if (isSectionHidden(nextLogical))
                continue;
            if (group(nextLogical) != title)
                break;
            right = sectionViewportPosition(nextLogical) + sectionSize(nextLogical);
        }
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = QRect(left, 0, right - left, bandHeight());
        option.text = title;
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
        // Continues after the run just drawn, so its columns do not start a second band.
        visual = next;
    }
}

// These signals cover resizing, moving and changes in the number of sections. Scrolling is not
// among them, so DataGrid calls relayout for it.
ColumnAlignedRow::ColumnAlignedRow(QHeaderView* header, QWidget* parent) : QWidget(parent), m_header(header) {
    connect(header, &QHeaderView::sectionResized, this, &ColumnAlignedRow::relayout);
    connect(header, &QHeaderView::sectionMoved, this, &ColumnAlignedRow::relayout);
    connect(header, &QHeaderView::geometriesChanged, this, &ColumnAlignedRow::relayout);
    connect(header, &QHeaderView::sectionCountChanged, this, &ColumnAlignedRow::relayout);
}

// Takes ownership of the cell and deletes the one it replaces, so the cell passed must not be the
// one already there; nullptr empties the place. The index must not be negative. The final relayout
// is also what shows the new cell, since setParent hides a widget.
void ColumnAlignedRow::setCell(int logicalIndex, QWidget* cell) {
    if (logicalIndex >= static_cast<int>(m_cells.size()))
        m_cells.resize(static_cast<std::size_t>(logicalIndex) + 1, nullptr);
    delete m_cells[static_cast<std::size_t>(logicalIndex)];
    m_cells[static_cast<std::size_t>(logicalIndex)] = cell;
    if (cell != nullptr)
        cell->setParent(this);
    relayout();
}

QWidget* ColumnAlignedRow::cell(int logicalIndex) const {
    return logicalIndex >= 0 && logicalIndex < static_cast<int>(m_cells.size())
               ? m_cells[static_cast<std::size_t>(logicalIndex)]
               : nullptr;
}

void ColumnAlignedRow::relayout() {
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        QWidget* cell = m_cells[i];
        if (cell == nullptr)
            continue;
        const int logical = static_cast<int>(i);
        if (logical >= m_header->count() || m_header->isSectionHidden(logical)) {
            cell->hide();
            continue;
        }
        // The section position is in the header's viewport coordinates and already includes the
        // scroll offset. It can be used unchanged because placeRows gives this row the same left
        // edge and width as the header.
        cell->setGeometry(m_header->sectionViewportPosition(logical), 0, m_header->sectionSize(logical),
                          height());
        cell->show();
    }
}

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), m_header(new GroupHeaderView(this)), m_filterRow(nullptr), m_footerRow(nullptr) {
    setHorizontalHeader(m_header);
    m_filterRow = new ColumnAlignedRow(m_header, this);
    m_filterRow->setObjectName(QStringLiteral("filterRow"));
    m_footerRow = new ColumnAlignedRow(m_header, this);
    m_footerRow->setObjectName(QStringLiteral("footerRow"));
    // Without this the row would not paint its Window colour, and the palette set below would
    // affect only the text of the labels.
    m_footerRow->setAutoFillBackground(true);
    QPalette footerPalette = m_footerRow->palette();
    footerPalette.setColor(QPalette::Window, footerPalette.color(QPalette::ToolTipBase));
    footerPalette.setColor(QPalette::WindowText, footerPalette.color(QPalette::ToolTipText));
    m_footerRow->setPalette(footerPalette);
    m_filterRow->hide();
    m_footerRow->hide();
    setItemDelegate(new BoldSelectionDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void DataGrid::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    m_filterRow->relayout();
    m_footerRow->relayout();
}

// Builds the editors anew on each call, so text typed into earlier ones is lost without
// filterTextChanged being emitted for it. Columns beyond the vector's end keep the cell they have.
void DataGrid::setFilterableColumns(const std::vector<bool>& filterable) {
    for (std::size_t i = 0; i < filterable.size(); ++i) {
        if (!filterable[i]) {
            m_filterRow->setCell(static_cast<int>(i), nullptr);
            continue;
        }
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("edFilter%1").arg(i));
        edit->setClearButtonEnabled(true);
        edit->setFrame(true);
        const int column = static_cast<int>(i);
        connect(edit, &QLineEdit::textChanged, this,
                [this, column](const QString& text) { emit filterTextChanged(column, text); });
        m_filterRow->setCell(column, edit);
    }
}

QLineEdit* DataGrid::filterEdit(int column) const {
    return qobject_cast<QLineEdit*>(m_filterRow->cell(column));
}

// Each editor that held text emits filterTextChanged with an empty string, so listeners are told
// column by column.
void DataGrid::clearFilterTexts() {
    for (int i = 0; i < m_header->count(); ++i)
        if (QLineEdit* edit = filterEdit(i))
            edit->clear();
}

void DataGrid::setFilterRowVisible(bool visible) {
    // Only the flag is set here; placeRows, reached through updateGeometries, reserves the space
    // and shows or hides the row.
    m_filterVisible = visible;
    updateGeometries();
}

void DataGrid::setFooterVisible(bool visible) {
    m_footerVisible = visible;
    updateGeometries();
}

// The label is created on first use and reused afterwards, so later calls change just the text. An
// empty text leaves the label in place.
void DataGrid::setFooterText(int column, const QString& text) {
    auto* label = qobject_cast<QLabel*>(m_footerRow->cell(column));
    if (label == nullptr) {
        label = new QLabel;
        label->setObjectName(QStringLiteral("lbFooter%1").arg(column));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setContentsMargins(2, 0, 4, 0);
        m_footerRow->setCell(column, label);
    }
    label->setText(text);
}

QString DataGrid::footerText(int column) const {
    const auto* label = qobject_cast<const QLabel*>(m_footerRow->cell(column));
    return label == nullptr ? QString() : label->text();
}

int DataGrid::rowHeight() const {
    return fontMetrics().height() + 10;
}

void DataGrid::updateGeometries() {
    // Setting the margins in placeRows resizes the viewport, which can lead back here; the flag
    // stops that recursion.
    if (m_placing)
        return;
    // The base class sizes the header and sets its own margins, so placeRows has to run afterwards
    // to read that height and replace those margins.
    QTableView::updateGeometries();
    placeRows();
}

// Stacks header, filter row, data and footer around the viewport. With a header of 44 and extra
// rows of 26, the top margin is 70 and the bottom one 26; the header then starts 70 pixels above
// the data and the filter row 26 above it. A row that is switched off counts as 0, so the header
// closes up to the data.
void DataGrid::placeRows() {
    m_placing = true;
    const QMargins margins = viewportMargins();
    const int top = m_header->isHidden() ? 0 : m_header->height();
    const int filter = m_filterVisible ? rowHeight() : 0;
    const int footer = m_footerVisible ? rowHeight() : 0;
    setViewportMargins(margins.left(), top + filter, 0, footer);
    // Read only after the margins are set, because they determine where the viewport lies.
    const QRect area = viewport()->geometry();
    // The titles sit above the filter row (the table places them right above the rows).
    if (!m_header->isHidden())
        m_header->setGeometry(area.left(), area.top() - filter - top, area.width(), top);
    m_filterRow->setGeometry(area.left(), area.top() - filter, area.width(), filter);
    m_filterRow->setVisible(m_filterVisible);
    // QRect::bottom is the last row of pixels inside the rectangle, so the footer starts one below
    // it.
    m_footerRow->setGeometry(area.left(), area.bottom() + 1, area.width(), footer);
    m_footerRow->setVisible(m_footerVisible);
    m_filterRow->relayout();
    m_footerRow->relayout();
    m_placing = false;
}

void DataGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // The base call has moved the header's offset by now, so relayout reads the new positions.
    // Vertical scrolling leaves the columns where they are and needs none of this.
    if (dx != 0) {
        m_filterRow->relayout();
        m_footerRow->relayout();
    }
}

} // namespace ats::client
