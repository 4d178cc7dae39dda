/*
 * Shows an editable table model as a grid, edits its cells through a delegate and decides when a
 * pending row is posted or cancelled. The delegate picks an editor by field definition, fills it
 * from the model and writes back values that changed. The grid watches the current index: leaving
 * the row under edit posts it, and a refusal brings the cursor back. Commands that must see typed
 * text call finishEditing first, so the open editor reaches the model before a post, insert,
 * delete or refresh. m_restoring marks the cursor moves that must not post or signal.
 */
#include "client/windows/EditableGrid.h"

#include "client/core/DataModule.h"
#include "client/core/EditableTableModel.h"
#include "client/windows/ColourBox.h"
#include "shared/cnst/IniFile.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace ats::client {

namespace {

const EditableTableModel* tableOf(const QModelIndex& index) {
    return qobject_cast<const EditableTableModel*>(index.model());
}

// A drop-down with a minus button that empties the value.
class ClearableChoice final : public QWidget {
public:
    explicit ClearableChoice(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("cbChoice"));
        clear = new QToolButton(this);
        clear->setObjectName(QStringLiteral("btClearChoice"));
        clear->setText(QStringLiteral("−"));
        clear->setToolTip(QStringLiteral("Удалить тип тарификации"));
        layout->addWidget(combo, 1);
        layout->addWidget(clear);
        setFocusProxy(combo);
        QObject::connect(clear, &QToolButton::clicked, this, [this] { combo->setCurrentIndex(-1); });
        combo->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == combo && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            combo->setCurrentIndex(-1);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    QComboBox* combo;
    QToolButton* clear;
};

} // namespace

QWidget* FieldDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const EditableTableModel* model = tableOf(index);
    if (model == nullptr)
        return QStyledItemDelegate::createEditor(parent, option, index);
    const FieldDef& def = model->field(index.column());
    QWidget* editor = nullptr;
    if (!def.choices.empty()) {
        QComboBox* combo = nullptr;
        if (def.clearable) {
            auto* clearable = new ClearableChoice(parent);
            combo = clearable->combo;
            editor = clearable;
        } else {
            combo = new QComboBox(parent);
            editor = combo;
        }
        for (const Choice& choice : def.choices)
            combo->addItem(choice.label, choice.value);
        // Short lists keep room for 10 entries and longer ones grow with their size: 4 choices
        // give 10, 25 give 25.
        combo->setMaxVisibleItems(std::max(10, static_cast<int>(def.choices.size())));
    } else if (def.kind == FieldKind::Colour) {
        auto* box = new ColourBox(parent);
        editor = box;
        // A chosen colour goes to the row at once; leaving the box hides it.
        connect(box, &ColourBox::colourChosen, this, [this, box] {
            // Commit comes first, since it reads the colour from the box that closeEditor
            // dismisses. The const_cast is needed because createEditor is const and the signals
            // are not.
            emit const_cast<FieldDelegate*>(this)->commitData(box);
            emit const_cast<FieldDelegate*>(this)->closeEditor(box);
        });
    } else {
        auto* line = new QLineEdit(parent);
        // In the mask 0 is an optional digit and 9 a required one, so the hour may have one digit
        // while minutes and seconds need two.
        if (def.kind == FieldKind::Time)
            line->setInputMask(QStringLiteral("09:99:99;_"));
        if (def.kind == FieldKind::Password)
            line->setEchoMode(QLineEdit::Password);
        editor = line;
    }
    // Lets finishEditing and cancelRow reach the editor; the QPointer empties itself once the
    // widget is deleted.
    m_editor = editor;
    return editor;
}

void FieldDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const EditableTableModel* model = tableOf(index);
    if (model == nullptr)
        return QStyledItemDelegate::setEditorData(editor, index);
    const FieldDef& def = model->field(index.column());
    const QVariant value = index.data(Qt::EditRole);
    // ClearableChoice declares no Q_OBJECT, so qobject_cast can't single it out; dynamic_cast
    // does, and the combo inside is then handled like a plain one.
    if (auto* clearable = dynamic_cast<ClearableChoice*>(editor))
        editor = clearable->combo;
    if (auto* box = qobject_cast<ColourBox*>(editor)) {
        box->setColour(colourFromWindows(value));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        int at = -1;
        for (int i = 0; i < combo->count(); ++i)
            if (value.isValid() && combo->itemData(i).toLongLong() == value.toLongLong())
                at = i;
        combo->setCurrentIndex(at);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        if (def.kind == FieldKind::Password) {
            // Typing starts a new password; what is stored is never shown.
            line->clear();
            line->setPlaceholderText(QString::fromUtf8(kPasswordMask));
            return;
        }
        // Doubles are edited with up to 15 significant digits rather than as displayText gives
        // them; 0.1 + 0.2 appears as 0.3.
        line->setText(def.kind == FieldKind::Double && value.isValid()
                          ? QString::number(value.toDouble(), 'g', 15)
                          : model->displayText(index.column(), value));
    }
}

void FieldDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (tableOf(index) == nullptr)
        return QStyledItemDelegate::setModelData(editor, model, index);
    if (auto* clearable = dynamic_cast<ClearableChoice*>(editor))
        editor = clearable->combo;
    if (auto* box = qobject_cast<ColourBox*>(editor)) {
        if (windowsFromColour(box->colour()) != index.data(Qt::EditRole))
            model->setData(index, windowsFromColour(box->colour()));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // An empty box becomes an invalid QVariant, which is how a cleared choice reaches the
        // model.
        const QVariant chosen = combo->currentIndex() >= 0 ? combo->currentData() : QVariant();
        if (chosen != index.data(Qt::EditRole))
            model->setData(index, chosen);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Unchanged text leaves the row alone (no edit starts for nothing).
        if (line->isModified())
            model->setData(index, line->text());
    }
}

void FieldDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex& /*index*/) const {
    editor->setGeometry(option.rect);
}

EditableGrid::EditableGrid(DataModule& dataModule, EditableTableModel& model, const QString& objectName,
                           QWidget* parent)
    : QTableView(parent), m_dataModule(dataModule), m_model(model), m_delegate(new FieldDelegate(this)),
      m_menu(new QMenu(this)) {
    setObjectName(objectName);
    // Swaps the first two characters for "pm": a grid named "dgRates" gets the menu "pmRates".
    m_menu->setObjectName(QStringLiteral("pm") + objectName.mid(2));
    setModel(&m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setAlternatingRowColors(true);
    setSortingEnabled(true);
    horizontalHeader()->setSectionsMovable(true);
    // Starts without a sort column; restoreLayout looks for this negative section when it picks a
    // default.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->hide();
    for (int column = 0; column < m_model.columnCount(); ++column) {
        setColumnHidden(column, !m_model.field(column).visible);
        // Title width plus 24 pixels, held between 70 and 260: 30 gives 70, 100 gives 124 and 300
        // gives 260.
        if (m_model.field(column).visible)
            setColumnWidth(
                column,
                std::clamp(fontMetrics().horizontalAdvance(m_model.field(column).title) + 24, 70, 260));
    }
    // setModel has to come before this, because it installs the selection model that is connected
    // here.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &EditableGrid::onCurrentChanged);
    connect(&m_model, &EditableTableModel::reopened, this, [this] {
        if (m_model.rowCount() > 0 && !currentIndex().isValid())
            moveToRow(0);
        emit currentRowChanged(currentRow());
    });
}

void EditableGrid::setMultiSelect(bool on) {
    m_multiSelect = on;
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int EditableGrid::currentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

// Walks the columns as they appear on screen, since the user may have moved them; the loop counter
// is a visual position that logicalIndex turns into a model column. Column 0 is the answer when no
// shown column can be edited.
int EditableGrid::firstEditableColumn() const {
    for (int logical = 0; logical < m_model.columnCount(); ++logical) {
        const int column = horizontalHeader()->logicalIndex(logical);
        if (column >= 0 && !isColumnHidden(column) && !m_model.field(column).readOnly)
            return column;
    }
    return 0;
}

// Out-of-range rows are ignored, which callers rely on for an empty table and at either end. The
// current column is kept, so stepping through records stays in one field.
void EditableGrid::moveToRow(int row) {
    if (row < 0 || row >= m_model.rowCount())
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : firstEditableColumn();
    setCurrentIndex(m_model.index(row, column));
    scrollTo(currentIndex());
}

std::vector<int> EditableGrid::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    if (rows.empty() && currentRow() >= 0)
        rows.push_back(currentRow());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Posts the pending row when the cursor leaves it for another row, then reports the new row. Moves
// within a row neither post nor signal, and a refused post reports nothing because the cursor is
// about to return.
void EditableGrid::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (m_restoring)
        return;
    if (m_model.isEditing() && previous.isValid() && current.row() != previous.row() &&
        m_model.editRow() == previous.row()) {
        if (!m_model.post()) {
            // The refused row keeps the cursor.
            const int back = m_model.editRow();
            // The jump back waits for the event loop, as the view is still in the middle of the
            // current-index change. m_restoring keeps it from being taken for another departure,
            // which would post again.
            QTimer::singleShot(0, this, [this, back, column = previous.column()] {
                m_restoring = true;
                if (back >= 0 && back < m_model.rowCount())
                    setCurrentIndex(m_model.index(back, column));
                m_restoring = false;
            });
            return;
        }
    }
    if (current.row() != previous.row() || !previous.isValid())
        emit currentRowChanged(current.isValid() ? current.row() : -1);
}

void EditableGrid::finishEditing() {
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = m_delegate->openEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool EditableGrid::insertRow() {
    finishEditing();
    // The new row takes the current row's place, or goes after the last one when nothing is
    // current: with 5 rows and no cursor it gets index 5.
    const int at = currentRow() >= 0 ? currentRow() : m_model.rowCount();
    if (!m_model.insert(at))
        return false;
    // Silences onCurrentChanged for this move so it can't post, which also holds back its signal;
    // hence the emit by hand below.
    m_restoring = true;
    setCurrentIndex(m_model.index(at, firstEditableColumn()));
    m_restoring = false;
    emit currentRowChanged(at);
    setFocus();
    return true;
}

bool EditableGrid::editRow() {
    if (!m_model.edit(currentRow()))
        return false;
    setFocus();
    edit(currentIndex());
    return true;
}

bool EditableGrid::postRow() {
    finishEditing();
    return m_model.post();
}

// Closes the editor without committing, so typed text never reaches the model, then drops the
// pending row. The signal goes out even if the row number is unchanged, so listeners can reread
// the values.
void EditableGrid::cancelRow() {
    if (m_delegate->openEditor() != nullptr && state() == QAbstractItemView::EditingState)
        closeEditor(m_delegate->openEditor(), QAbstractItemDelegate::RevertModelCache);
    m_model.cancel();
    emit currentRowChanged(currentRow());
}

bool EditableGrid::deleteRows() {
    finishEditing();
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return false;
    const bool several = m_multiSelect && rows.size() > 1;
    if (!m_dataModule.confirm(several ? m_dataModule.message(msg::RSDeleteMarkLines) : QString()))
        return false;
    const bool removed = m_model.remove(several ? rows : std::vector<int>{currentRow()});
    if (removed) {
        clearSelection();
        // The cursor lands on the row that moved up into the gap, or on the last one: deleting
        // rows 3 and 4 of 5 leaves 3, and min(3, 2) gives row 2.
        if (m_model.rowCount() > 0)
            moveToRow(std::min(rows.front(), m_model.rowCount() - 1));
        emit currentRowChanged(currentRow());
    }
    return removed;
}

bool EditableGrid::refreshRows() {
    finishEditing();
    // Remembers the record by its first key field, since its row number may differ after the
    // reload. If it can't be found the cursor goes to row 0, and an empty table leaves moveToRow
    // with nothing to do.
    const std::string key =
        m_model.table().keyFields.empty() ? std::string() : m_model.table().keyFields.front();
    const QVariant current = key.empty() ? QVariant() : m_model.value(currentRow(), key);
    if (!m_model.refresh())
        return false;
    const int row = current.isValid() ? m_model.locate(key, current) : -1;
    moveToRow(row >= 0 ? row : 0);
    emit currentRowChanged(currentRow());
    return true;
}

void EditableGrid::restoreLayout(cnst::IniFile& ini) {
    const std::string state = ini.readString(objectName().toStdString(), "Layout");
    if (!state.empty())
        horizontalHeader()->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
    // The restored header state carries hidden flags too, so visibility is set again from the
    // field definitions, which win over the saved layout.
    for (int column = 0; column < m_model.columnCount(); ++column)
        setColumnHidden(column, !m_model.field(column).visible);
    // With no saved layout or no sort mark, sorts ascending by the leftmost shown column; if every
    // column is hidden, the leftmost one is used.
    if (horizontalHeader()->sortIndicatorSection() < 0 || state.empty()) {
        const int first = horizontalHeader()->logicalIndex(0);
        int shown = first;
        for (int logical = 0; logical < m_model.columnCount(); ++logical)
            if (!isColumnHidden(horizontalHeader()->logicalIndex(logical))) {
                shown = horizontalHeader()->logicalIndex(logical);
                break;
            }
        horizontalHeader()->setSortIndicator(shown, Qt::AscendingOrder);
    }
}

void EditableGrid::saveLayout(cnst::IniFile& ini) const {
    ini.writeString(objectName().toStdString(), "Layout",
                    horizontalHeader()->saveState().toBase64().toStdString());
}

void EditableGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (m_menu->actions().isEmpty())
        return;
    m_menu->exec(event->globalPos());
}

void EditableGrid::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_enterMoves && currentIndex().isValid()) {
        finishEditing();
        // Continues in screen order past hidden columns; after the last shown column the cursor
        // stays and the key is still consumed, so the row is not left and not posted.
        const int visual = horizontalHeader()->visualIndex(currentIndex().column());
        for (int next = visual + 1; next < m_model.columnCount(); ++next) {
            const int column = horizontalHeader()->logicalIndex(next);
            if (!isColumnHidden(column)) {
                setCurrentIndex(m_model.index(currentIndex().row(), column));
                return;
            }
        }
        return;
    }
    // With a cell editor open Escape is left to the default handling; once none is open it cancels
    // the whole pending row.
    if (event->key() == Qt::Key_Escape && m_model.isEditing() && state() != QAbstractItemView::EditingState) {
        cancelRow();
        return;
    }
    QTableView::keyPressEvent(event);
}

void EditableGrid::mousePressEvent(QMouseEvent* event) {
    // The base class must handle the press first, because it makes the clicked cell current and
    // the test below compares against that.
    QTableView::mousePressEvent(event);
    // A click on a colour cell opens the colour box over it at once.
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && index == currentIndex() &&
        m_model.field(index.column()).kind == FieldKind::Colour &&
        (m_model.flags(index) & Qt::ItemIsEditable))
        edit(index);
}

} // namespace ats::client
