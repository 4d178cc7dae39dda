#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

class QMenu;

namespace ats::cnst {
class IniFile;
}

namespace ats::client {

class DataModule;
class EditableTableModel;

// The cell editors of an editable grid, chosen by the field: drop-downs for fields with choices
// (with a minus button for a clearable one; Delete empties it too), a colour box over colour cells,
// an input mask for times and plain text for the rest (the model converts and checks what is typed).
class FieldDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The editor open now, if any.
    QWidget* openEditor() const { return m_editor; }

private:
    mutable QPointer<QWidget> m_editor;
};

// A grid over an editable table model: a pending row is posted when the current row moves to
// another row (a refused row keeps the cursor), columns sort by their titles, the layout is kept in
// the ini file, and a context menu takes the commands of the grid's owners.
class EditableGrid final : public QTableView {
    Q_OBJECT

public:
    EditableGrid(DataModule& dataModule, EditableTableModel& model, const QString& objectName,
                 QWidget* parent = nullptr);

    EditableTableModel& tableModel() noexcept { return m_model; }
    // The grid's context menu; commands are added by whoever owns the grid.
    QMenu* contextMenu() const noexcept { return m_menu; }
    // Several rows may be selected (the navigator's delete then asks once for all of them).
    void setMultiSelect(bool on);
    bool multiSelect() const noexcept { return m_multiSelect; }
    // Enter moves to the next cell instead of ending the edit.
    void setEnterMovesToNextCell(bool on) { m_enterMoves = on; }

    int currentRow() const;
    void moveToRow(int row);
    // The selected rows, the current one when nothing else is selected.
    std::vector<int> selectedRows() const;

    // Hands an open cell editor's text to the model and closes it.
    void finishEditing();
    // The navigator's commands.
    bool insertRow();
    bool editRow();
    bool postRow();
    void cancelRow();
    bool deleteRows();
    bool refreshRows();

    // Column order, widths and sort mark in the ini section named after the grid.
    void restoreLayout(cnst::IniFile& ini);
    void saveLayout(cnst::IniFile& ini) const;

signals:
    void currentRowChanged(int row);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    int firstEditableColumn() const;

    DataModule& m_dataModule;
    EditableTableModel& m_model;
    FieldDelegate* m_delegate;
    QMenu* m_menu;
    bool m_multiSelect = false;
    bool m_enterMoves = false;
    bool m_restoring = false;
};

} // namespace ats::client
