#pragma once

#include <QPointer>
#include <QToolBar>

#include <functional>

class QAction;

namespace ats::client {

class EditableGrid;

// The record navigator: first, previous, next, last, insert, delete, edit, post, cancel and refresh,
// working on one grid at a time (none: every button idle).
class DbNavigator final : public QToolBar {
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    DbNavigator(const QString& objectName, QWidget* parent = nullptr);

    void setGrid(EditableGrid* grid);
    EditableGrid* grid() const { return m_grid; }
    QAction* action(Button button) const { return m_actions[button]; }
    void hideButton(Button button);
    // Runs before every action; false stops it.
    std::function<bool()> beforeAction;

    // Enables the buttons for the grid's state.
    void updateButtons();

private:
    void run(Button button);

    QPointer<EditableGrid> m_grid;
    QAction* m_actions[ButtonCount] = {};
    QMetaObject::Connection m_connections[3];
};

} // namespace ats::client
