/*
 * Builds a tool bar of record commands and forwards their clicks to whichever grid is attached. A
 * click goes to run, which asks the optional beforeAction check, calls the grid's method and then
 * sets the enabled states again. Between clicks the same states follow signals of the grid and its
 * table model, whose connections setGrid replaces. The Button value ties a command to its action,
 * its table entry and its case in run.
 */
#include "client/windows/DbNavigator.h"

#include "client/core/EditableTableModel.h"
#include "client/windows/EditableGrid.h"

#include <QAction>
#include <QIcon>
#include <QStyle>

namespace ats::client {

DbNavigator::DbNavigator(const QString& objectName, QWidget* parent) : QToolBar(parent) {
    setObjectName(objectName);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    struct ButtonEntry {
        const char* name;
        const char* theme;
        QStyle::StandardPixmap fallback;
        const char* hint;
    };
    // The entries must stay in the order of the Button enum: the loop index picks the entry, the
    // slot in m_actions and the command sent to run. Index 4, for instance, is both the "Insert"
    // entry and Insert.
    const ButtonEntry buttons[ButtonCount] = {
        {"First", "go-first", QStyle::SP_MediaSkipBackward, "Первая запись"},
        {"Prior", "go-previous", QStyle::SP_ArrowLeft, "Предыдущая запись"},
        {"Next", "go-next", QStyle::SP_ArrowRight, "Следующая запись"},
        {"Last", "go-last", QStyle::SP_MediaSkipForward, "Последняя запись"},
        {"Insert", "list-add", QStyle::SP_FileDialogNewFolder, "Вставить запись"},
        {"Delete", "list-remove", QStyle::SP_TrashIcon, "Удалить запись"},
        {"Edit", "document-edit", QStyle::SP_FileDialogDetailedView, "Редактировать запись"},
        {"Post", "dialog-ok-apply", QStyle::SP_DialogApplyButton, "Сохранить изменения"},
        {"Cancel", "dialog-cancel", QStyle::SP_DialogCancelButton, "Отменить изменения"},
        {"Refresh", "view-refresh", QStyle::SP_BrowserReload, "Обновить"},
    };
    for (int i = 0; i < ButtonCount; ++i) {
        const ButtonEntry& button = buttons[i];
        QAction* action = addAction(
            QIcon::fromTheme(QString::fromUtf8(button.theme), style()->standardIcon(button.fallback)),
            QString::fromUtf8(button.hint));
        action->setObjectName(objectName + QStringLiteral("_") + QString::fromUtf8(button.name));
        action->setToolTip(QString::fromUtf8(button.hint));
        connect(action, &QAction::triggered, this, [this, i] { run(static_cast<Button>(i)); });
        m_actions[i] = action;
    }
    updateButtons();
}

void DbNavigator::hideButton(Button button) {
    m_actions[button]->setVisible(false);
}

void DbNavigator::setGrid(EditableGrid* grid) {
    // Drops the old grid's signals first, otherwise they would go on refreshing buttons that
    // describe the new one. Default-constructed handles, as on the first call, are harmless to
    // disconnect.
    for (QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_grid = grid;
    if (grid != nullptr) {
        m_connections[0] = connect(&grid->tableModel(), &EditableTableModel::editingChanged, this,
                                   &DbNavigator::updateButtons);
        m_connections[1] = connect(grid, &EditableGrid::currentRowChanged, this, &DbNavigator::updateButtons);
        m_connections[2] =
            connect(&grid->tableModel(), &QAbstractItemModel::rowsRemoved, this, &DbNavigator::updateButtons);
    }
    updateButtons();
}

void DbNavigator::updateButtons() {
    // m_grid is a QPointer, so this also covers a grid destroyed since setGrid.
    if (m_grid == nullptr) {
        for (QAction* action : m_actions)
            action->setEnabled(false);
        return;
    }
    EditableTableModel& model = m_grid->tableModel();
    // No current row gives -1. With 5 rows that turns First and Prior off but leaves Next and Last
    // on, as -1 < 4; Next then lands on row 0.
    const int row = m_grid->currentRow();
    const int count = model.rowCount();
    const bool writable = !model.isReadOnly();
    m_actions[First]->setEnabled(count > 0 && row > 0);
    m_actions[Prior]->setEnabled(count > 0 && row > 0);
    m_actions[Next]->setEnabled(count > 0 && row < count - 1);
    m_actions[Last]->setEnabled(count > 0 && row < count - 1);
    // Needs no rows, so the first record can go into an empty open table.
    m_actions[Insert]->setEnabled(writable && model.isOpen());
    m_actions[Delete]->setEnabled(writable && count > 0);
    m_actions[Edit]->setEnabled(writable && count > 0 && !model.isEditing());
    m_actions[Post]->setEnabled(model.isEditing());
    m_actions[Cancel]->setEnabled(model.isEditing());
    m_actions[Refresh]->setEnabled(model.isOpen());
}

void DbNavigator::run(Button button) {
    // The callback is consulted only when a grid is attached; an unset one lets the command
    // through.
    if (m_grid == nullptr || (beforeAction && !beforeAction()))
        return;
    EditableGrid& grid = *m_grid;
    const int count = grid.tableModel().rowCount();
    switch (button) {
    case First:
        grid.moveToRow(0);
        break;
    case Prior:
        // At row 0 this asks for row -1, which moveToRow ignores; Next past the end is dropped the
        // same way.
        grid.moveToRow(grid.currentRow() - 1);
        break;
    case Next:
        grid.moveToRow(grid.currentRow() + 1);
        break;
    case Last:
        grid.moveToRow(count - 1);
        break;
    case Insert:
        grid.insertRow();
        break;
    case Delete:
        grid.deleteRows();
        break;
    case Edit:
        grid.editRow();
        break;
    case Post:
        grid.postRow();
        break;
    case Cancel:
        grid.cancelRow();
        break;
    case Refresh:
        grid.refreshRows();
        break;
    case ButtonCount:
        break;
    }
    updateButtons();
}

} // namespace ats::client
