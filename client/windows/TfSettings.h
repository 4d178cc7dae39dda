#pragma once

#include "client/core/SettingsData.h"
#include "shared/widgets/Translator.h"

#include <QDialog>

#include <map>
#include <optional>

class QCheckBox;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;

namespace ats::client {

class ColourBox;
class DbNavigator;
class EditableGrid;
class ReferenceCommands;

// The note editor: one multi-line text box; changed() tells whether the user typed anything.
class TfNoteEditor final : public QDialog {
    Q_OBJECT

public:
    TfNoteEditor(const QString& title, const QString& text, QWidget* parent = nullptr);
    QString text() const;
    bool changed() const;

private:
    QPlainTextEdit* m_edit;
};

// "Праздники": the holiday calendar, every change committed at once.
class TfHolidays final : public QDialog {
    Q_OBJECT

public:
    TfHolidays(SettingsData& data, QWidget* parent = nullptr);
    EditableGrid& grid() const { return *m_grid; }

protected:
    void done(int result) override;

private:
    SettingsData& m_data;
    EditableGrid* m_grid;
};

// "Настройки": the reference data of the office in tabs, each shown by the user's rights, with one
// navigator bar working on the active tab's grid.
class TfSettings final : public QDialog {
    Q_OBJECT

public:
    TfSettings(DataModule& dataModule, QWidget* parent = nullptr);
    ~TfSettings() override;

    SettingsData& data() noexcept { return m_data; }
    // Opens the datasets and shows the first tab the user may see, or the given one positioned on
    // the row whose key (CO, EXT, ID_PRICE or ACC_CODE) equals key.
    bool openOn(std::optional<SettingsPage> page = std::nullopt, const QVariant& key = {});
    bool pageVisible(SettingsPage page) const;
    std::optional<SettingsPage> activePage() const;
    EditableGrid* grid(const QString& objectName) const;
    EditableGrid* activeGrid() const;
    DbNavigator& navigator() const { return *m_navigator; }
    // The text export and import of the grids' context menus.
    ReferenceCommands& reference() const { return *m_reference; }

signals:
    // "Минимизировать в трей" was switched.
    void trayIconSwitched(bool shown);

protected:
    void done(int result) override;

private:
    QWidget* buildHistoryPage(EditableGrid* grid, EditableGrid* history, const char* splitterName);
    void buildPages();
    // A page holding the widget (pages carry the tab's own name).
    QWidget* wrapped(QWidget* content);
    void addNoteCommand(EditableGrid* grid, SettingsData::NoteOwner owner);
    void addHistoryDelete(EditableGrid* history);
    void editNote(EditableGrid* grid, SettingsData::NoteOwner owner);
    void onTabChanged();
    void loadColours();
    void saveLayout();
    void restoreLayout();
    EditableGrid* makeGrid(EditableTableModel& model, const char* name);

    DataModule& m_dataModule;
    SettingsData m_data;
    lang::Translator m_translator;
    DbNavigator* m_navigator = nullptr;
    ReferenceCommands* m_reference = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::map<SettingsPage, QWidget*> m_pages;
    std::map<SettingsPage, EditableGrid*> m_pageGrids;
    std::vector<EditableGrid*> m_grids;
    std::vector<QSplitter*> m_historySplitters;
    QCheckBox* m_cbLoggedCalledNumbers = nullptr;
    ColourBox* m_cbWatchedColour = nullptr;
    QCheckBox* m_cbShowTrayIcon = nullptr;
    ColourBox* m_cbIncomingColour = nullptr;
    ColourBox* m_cbInternalColour = nullptr;
};

} // namespace ats::client
