#pragma once

#include "client/core/ReferenceTransfer.h"
#include "client/core/TariffSheetImport.h"
#include "client/windows/TfWait.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ats::lang {
class Translator;
}

namespace ats::client {

class DataModule;
class EditableGrid;
class SettingsData;

// The text export and import commands of the settings window's grids: the file questions, the
// right of the register checked again for every command, the import off the window's thread with
// its wait window, the grid read again afterwards.
class ReferenceCommands final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReferenceCommands)

public:
    ReferenceCommands(DataModule& dataModule, SettingsData& data, QWidget* window,
                      const lang::Translator& translator);
    ~ReferenceCommands() override;

    // Adds "Экспорт в текстовый файл" and "Импорт из текстового файла" to the grid's context menu.
    void addTextCommands(EditableGrid* grid, ReferenceRegister reg);

    // Whether the logged-in user holds the register's right.
    bool allowed(ReferenceRegister reg) const;

    // The commands once the file is chosen (the menu items ask for it first).
    bool exportTo(ReferenceRegister reg, const QString& path);
    // Starts the import; importFinished follows. False when it could not start.
    bool importFrom(ReferenceRegister reg, const QString& path);
    // "Экспорт в Excel": adds the item to the grid's context menu.
    void addSheetExport(EditableGrid* grid, ReferenceRegister reg);
    // Writes the grid's rows as it shows them (its visible columns in its order, the directions'
    // colour cells in their colours) into a new .xlsx workbook in the temporary folder and opens it.
    // Returns the workbook's path, empty when nothing was written (the reason was shown).
    QString exportGrid(EditableGrid& grid, ReferenceRegister reg);

    // "Импорт из Excel" of the directions: adds the item to the grid's context menu.
    void addSheetImport(EditableGrid* grid);
    // Reads the workbook's active sheet off the window's thread, asks for the columns and "Вы
    // уверены ?", and imports rows 2 to the last; importFinished follows (false when nothing was
    // imported). False when it could not start.
    bool importSheet(const QString& path);
    bool isImporting() const noexcept { return m_busy; }
    TfWait* waitWindow() const { return m_wait; }

    // The file dialogs (tests put a script in their place): an empty text means cancelled.
    std::function<QString(ReferenceRegister reg, bool save)> askFile;
    std::function<QString()> askWorkbook;
    // Opens a written workbook in the desktop's spreadsheet program; false when none opened it.
    std::function<bool(const QString& path)> openWorkbook;
    // The column dialog "Импорт данных о тарифах из внешнего источника...": nullopt when cancelled.
    std::function<std::optional<TariffColumns>(const QStringList& headers)> askColumns;

signals:
    void importFinished(bool imported);

private:
    void exportClick(ReferenceRegister reg);
    void importClick(ReferenceRegister reg);
    void reread(ReferenceRegister reg);
    QString defaultAskFile(ReferenceRegister reg, bool save);
    QString defaultAskWorkbook();
    std::optional<TariffColumns> defaultAskColumns(const QStringList& headers);
    using ImportParameters = std::vector<std::vector<std::optional<std::string>>>;
    // Runs prepare and the import on a worker thread behind the wait window.
    bool runImport(ReferenceRegister reg, std::function<ImportParameters()> prepare);
    bool refuseWithoutRight(ReferenceRegister reg);
    void showWait();

    DataModule& m_dataModule;
    SettingsData& m_data;
    QWidget* m_window;
    const lang::Translator& m_translator;
    QPointer<TfWait> m_wait;
    bool m_busy = false;
};

} // namespace ats::client
