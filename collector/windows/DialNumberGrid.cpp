/*
 * Edits a number list in a table: the delegate moves values between the cell editors and the
 * model, and the model posts the row in edit when the cursor leaves it, on Enter or from the
 * navigator. Model commands that can fail in the database run through attempt(), which turns a
 * DbError into a callback and false. An open cell editor holds text the model doesn't have yet, so
 * insert, edit, post and refresh first call finishEditing(). The navigator runs the same grid
 * commands and follows signals of the model and the grid to enable its buttons.
 */
#include "collector/windows/DialNumberGrid.h"

#include "shared/db/DbError.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>

namespace ats::collector {

using config::DialNumberListModel;

// The column decides the editor: one with choices gets a drop-down, one without gets a text line.
// An index of another model type falls back to Qt's default editor, which is not remembered in
// m_editor.
QWidget* DialNumberDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const auto* model = qobject_cast<const DialNumberListModel*>(index.model());
    if (model == nullptr)
        return QStyledItemDelegate::createEditor(parent, option, index);
    const std::vector<DialNumberListModel::Choice> choices = model->choices(index.column());
    if (!choices.empty()) {
        auto* combo = new QComboBox(parent);
        // The label is what the user sees; the value rides along as item data, by which
        // setEditorData() finds the entry and which setModelData() writes back.
        for (const auto& [value, label] : choices)
            combo->addItem(label, value);
        // createEditor() is const, hence the mutable member. As a QPointer it turns null by itself
        // when the view deletes the editor.
        m_editor = combo;
        return combo;
    }
    auto* line = new QLineEdit(parent);
    line->setMaxLength(model->maxLength(index.column()));
    m_editor = line;
    return line;
}

void DialNumberDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::EditRole);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Index -1 leaves the drop-down without a selection; a null value gets it directly, and
        // findData() gives it for a value that is not in the list.
        combo->setCurrentIndex(value.isNull() ? -1 : combo->findData(value));
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(value.toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void DialNumberDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Nothing picked means nothing written, so opening and closing the drop-down over a null
        // value leaves the null in place.
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, line->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

DialNumberGrid::DialNumberGrid(DialNumberListModel& model, const QString& objectName, QWidget* parent)
    : QTableView(parent), m_model(model) {
    setObjectName(objectName);
    setModel(&model);
    // The view does not take ownership of a delegate, so the grid is made its parent. The typed
    // pointer is kept because finishEditing() and cancelRow() need openEditor().
    m_delegate = new DialNumberDelegate(this);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    // The row header is just wide enough for one asterisk plus 16 pixels.
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QLatin1Char('*')) + 16);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    fitColumns();
    connect(&model, &QAbstractItemModel::headerDataChanged, this, &DialNumberGrid::fitColumns);
    // The selection model exists only since setModel() above, so this connection has to come after
    // it; another setModel() would bring a new selection model without this connection.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &DialNumberGrid::onCurrentChanged);
    // A reset leaves the view without a current index. The view's own reset handler was connected
    // in setModel() and so runs before this one, which then puts the cursor on the first row; an
    // empty list stays without one.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model.rowCount() > 0)
            moveToRow(0);
    });
}

// The last column is left out because it stretches over the remaining width. A title 100 pixels
// wide gives 132, one of 60 gives 92 and is raised to the minimum of 120.
void DialNumberGrid::fitColumns() {
    const QFontMetrics metrics(horizontalHeader()->font());
    for (int column = 0; column + 1 < m_model.columnCount(); ++column) {
        const QString title = m_model.headerData(column, Qt::Horizontal).toString();
        setColumnWidth(column, std::max(120, metrics.horizontalAdvance(title) + 32));
    }
}

int DialNumberGrid::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Rows out of range are ignored, so callers may pass currentRow() - 1 or + 1 unchecked. The column
// is kept. The move goes through onCurrentChanged() and can therefore post the row in edit.
void DialNumberGrid::moveToRow(int row) {
    if (row < 0 || row >= m_model.rowCount())
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(m_model.index(row, column));
}

// Only DbError is caught; any other exception passes through to the caller. Without a handler in
// onDatabaseError the failure shows only in the false result.
bool DialNumberGrid::attempt(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const db::DbError& error) {
        if (onDatabaseError)
            onDatabaseError(error);
        return false;
    }
}

void DialNumberGrid::finishEditing() {
    // A closed editor is deleted later by the event loop, so the pointer alone does not prove that
    // editing is still going on; the view's state has to confirm it.
    if (QWidget* editor = m_delegate->openEditor();
        editor != nullptr && state() == QAbstractItemView::EditingState) {
        // commitData() brings the text to the model through the delegate's setModelData(), so it
        // has to precede the closing; NoHint opens no further editor.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool DialNumberGrid::insertRow() {
    finishEditing();
    // The new row goes in at the cursor, or at the end without one: with five rows, cursor row 2
    // asks for 2 and no cursor asks for 5. The model's answer, not this wish, decides where the
    // cursor goes.
    const int at = currentRow() < 0 ? m_model.rowCount() : currentRow();
    int row = -1;
    if (!attempt([&] { row = m_model.insert(at); }))
        return false;
    // While the flag is set onCurrentChanged() returns at once, so placing the cursor on the new
    // row cannot post anything.
    m_returning = true;
    setCurrentIndex(m_model.index(row, 0));
    m_returning = false;
    setFocus();
    return true;
}

bool DialNumberGrid::editRow() {
    finishEditing();
    const int row = currentRow();
    if (row < 0)
        return false;
    // The row enters edit in the model before the cell editor opens; if the database refuses, no
    // editor appears.
    if (!attempt([&] { m_model.edit(row); }))
        return false;
    edit(currentIndex());
    return true;
}

bool DialNumberGrid::postRow() {
    finishEditing();
    const bool posted = attempt([&] { m_model.post(); });
    viewport()->update();
    return posted;
}

// Unlike finishEditing(), this closes the cell editor without committing it, so the typed text
// never reaches the model before the row's changes are cancelled.
void DialNumberGrid::cancelRow() {
    if (QWidget* editor = m_delegate->openEditor();
        editor != nullptr && state() == QAbstractItemView::EditingState)
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    m_model.cancel();
}

bool DialNumberGrid::deleteRow() {
    const int row = currentRow();
    if (row < 0)
        return false;
    // Without a confirmDelete callback the row is deleted unasked. False can mean no current row,
    // a declined question or a database refusal.
    if (confirmDelete && !confirmDelete())
        return false;
    return attempt([&] { m_model.remove(row); });
}

bool DialNumberGrid::refreshRows() {
    finishEditing();
    return attempt([&] { m_model.refresh(); });
}

void DialNumberGrid::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (m_returning)
        return;
    // Leaving the row in edit posts it; a refusal brings the cursor back to it.
    if (m_model.isEditing() && previous.isValid() && current.row() != previous.row() &&
        previous.row() == m_model.editRow()) {
        if (!attempt([&] { m_model.post(); })) {
            // Going back raises currentChanged again from inside this handler; the flag makes that
            // nested call return, and the signal below then reports the kept row once.
            m_returning = true;
            setCurrentIndex(previous);
            m_returning = false;
            emit currentRowChanged(previous.row());
            return;
        }
    }
    emit currentRowChanged(current.isValid() ? current.row() : -1);
}

// The keys act as row commands only while no cell editor is open. Enter and Escape are taken only
// with a row in edit, and Delete only with Ctrl; otherwise the view handles them.
void DialNumberGrid::keyPressEvent(QKeyEvent* event) {
    if (state() != QAbstractItemView::EditingState) {
        switch (event->key()) {
        case Qt::Key_Insert:
            insertRow();
            return;
        case Qt::Key_Delete:
            if (event->modifiers() & Qt::ControlModifier) {
                deleteRow();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (m_model.isEditing()) {
                cancelRow();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_model.isEditing()) {
                postRow();
                return;
            }
            break;
        // On an empty list both sides of the test are -1, so Down adds the first row. While
        // isNewRow() holds, the key goes to the view instead.
        case Qt::Key_Down:
            // Down on the last row appends a new one, as the grid's users expect.
            if (currentRow() == m_model.rowCount() - 1 && !m_model.isNewRow()) {
                insertRow();
                moveToRow(m_model.rowCount() - 1);
                return;
            }
            break;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

DialNumberNavigator::DialNumberNavigator(DialNumberGrid& grid, const QString& objectName, QWidget* parent)
    : QToolBar(parent), m_grid(grid) {
    setObjectName(objectName);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    struct Entry {
        const char* name;
        const char* theme;
        QStyle::StandardPixmap fallback;
        const char* hint;
    };
    // The entries must keep the order of enum Button, because the loop casts the index to a Button
    // and stores the action under it.
    const Entry entries[ButtonCount] = {
        {"First", "go-first", QStyle::SP_MediaSkipBackward, "Первая запись"},
        {"Prior", "go-previous", QStyle::SP_ArrowLeft, "Предыдущая запись"},
        {"Next", "go-next", QStyle::SP_ArrowRight, "Следующая запись"},
        {"Last", "go-last", QStyle::SP_MediaSkipForward, "Последняя запись"},
        {"Insert", "list-add", QStyle::SP_FileDialogNewFolder, "Вставить"},
        {"Delete", "list-remove", QStyle::SP_TrashIcon, "Удалить"},
        {"Edit", "document-edit", QStyle::SP_FileDialogDetailedView, "Редактировать"},
        {"Post", "dialog-ok-apply", QStyle::SP_DialogApplyButton, "Сохранить"},
        {"Cancel", "dialog-cancel", QStyle::SP_DialogCancelButton, "Отменить"},
        {"Refresh", "view-refresh", QStyle::SP_BrowserReload, "Обновить"},
    };
    for (int i = 0; i < ButtonCount; ++i) {
        const Entry& entry = entries[i];
        QAction* action = addAction(
            QIcon::fromTheme(QString::fromLatin1(entry.theme), style()->standardIcon(entry.fallback)),
            QString::fromUtf8(entry.hint));
        action->setObjectName(objectName + QLatin1Char('_') + QString::fromLatin1(entry.name));
        action->setToolTip(QString::fromUtf8(entry.hint));
        connect(action, &QAction::triggered, this, [this, i] { run(static_cast<Button>(i)); });
        m_actions[i] = action;
    }
    // Commands given by key or mouse in the grid bypass run(), so the buttons also follow these
    // signals.
    DialNumberListModel& model = grid.listModel();
    connect(&model, &DialNumberListModel::editingChanged, this, &DialNumberNavigator::updateButtons);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &DialNumberNavigator::updateButtons);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &DialNumberNavigator::updateButtons);
    connect(&model, &QAbstractItemModel::modelReset, this, &DialNumberNavigator::updateButtons);
    connect(&grid, &DialNumberGrid::currentRowChanged, this, &DialNumberNavigator::updateButtons);
    updateButtons();
}

void DialNumberNavigator::updateButtons() {
    DialNumberListModel& model = m_grid.listModel();
    const int row = m_grid.currentRow();
    const int count = model.rowCount();
    // With five rows, row 0 turns off First and Prior, and row 4 turns off Next and Last. Without
    // a cursor the row is -1, which leaves Next enabled, and it leads to row 0.
    m_actions[First]->setEnabled(count > 0 && row > 0);
    m_actions[Prior]->setEnabled(count > 0 && row > 0);
    m_actions[Next]->setEnabled(count > 0 && row < count - 1);
    m_actions[Last]->setEnabled(count > 0 && row < count - 1);
    m_actions[Insert]->setEnabled(true);
    m_actions[Delete]->setEnabled(count > 0);
    m_actions[Edit]->setEnabled(count > 0 && !model.isEditing());
    m_actions[Post]->setEnabled(model.isEditing());
    m_actions[Cancel]->setEnabled(model.isEditing());
    m_actions[Refresh]->setEnabled(true);
}

// Moves past either end need no check here: Prior on row 0 and Last on an empty list both pass -1,
// which moveToRow() ignores.
void DialNumberNavigator::run(Button button) {
    const int count = m_grid.listModel().rowCount();
    switch (button) {
    case First:
        m_grid.moveToRow(0);
        break;
    case Prior:
        m_grid.moveToRow(m_grid.currentRow() - 1);
        break;
    case Next:
        m_grid.moveToRow(m_grid.currentRow() + 1);
        break;
    case Last:
        m_grid.moveToRow(count - 1);
        break;
    case Insert:
        m_grid.insertRow();
        break;
    case Delete:
        m_grid.deleteRow();
        break;
    case Edit:
        m_grid.editRow();
        break;
    case Post:
        m_grid.postRow();
        break;
    case Cancel:
        m_grid.cancelRow();
        break;
    case Refresh:
        m_grid.refreshRows();
        break;
    case ButtonCount:
        break;
    }
    // insertRow() moves the cursor without currentRowChanged, so the states are worked out again
    // after the command, whether it succeeded or not.
    updateButtons();
}

} // namespace ats::collector
