#pragma once

// The grid of one number list of the settings dialog with its navigator: pick lists in the flag
// columns, the row in edit posted as the cursor leaves it (a row the database refuses keeps the
// cursor and stays in edit), and the navigator's ten buttons.

#include "collector/config/DialNumberListModel.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>

#include <functional>

class QAction;

namespace ats::db {
class DbError;
}

namespace ats::collector {

// The cell editors: a drop-down over a pick list column, a line of limited length for the rest.
class DialNumberDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The editor open now, if any.
    QWidget* openEditor() const { return m_editor; }

private:
    mutable QPointer<QWidget> m_editor;
};

class DialNumberGrid final : public QTableView {
    Q_OBJECT

public:
    DialNumberGrid(config::DialNumberListModel& model, const QString& objectName, QWidget* parent = nullptr);

    config::DialNumberListModel& listModel() noexcept { return m_model; }

    // Told about every database error of the grid's commands (the collector's error handler).
    std::function<void(const db::DbError&)> onDatabaseError;
    // Asks before a row is deleted; true deletes.
    std::function<bool()> confirmDelete;

    int currentRow() const;
    void moveToRow(int row);

    // The navigator's commands; false when the database refused (the error is told).
    bool insertRow();
    bool editRow();
    bool postRow();
    void cancelRow();
    bool deleteRow();
    bool refreshRows();

    // Widens each column to its title.
    void fitColumns();

    // Hands an open cell editor's text to the model and closes it.
    void finishEditing();

signals:
    void currentRowChanged(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs a command of the model; a database error is told and gives false.
    bool attempt(const std::function<void()>& command);
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);

    config::DialNumberListModel& m_model;
    DialNumberDelegate* m_delegate;
    bool m_returning = false; // moving the cursor back to a refused row
};

// The record navigator of a number grid.
class DialNumberNavigator final : public QToolBar {
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    DialNumberNavigator(DialNumberGrid& grid, const QString& objectName, QWidget* parent = nullptr);

    QAction* action(Button button) const { return m_actions[button]; }
    void run(Button button);
    void updateButtons();

private:
    DialNumberGrid& m_grid;
    QAction* m_actions[ButtonCount] = {};
};

} // namespace ats::collector
