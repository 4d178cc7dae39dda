#pragma once

#include "client/core/CallLogFilter.h"
#include "client/core/CallLogModel.h"
#include "client/core/CallLogProxyModel.h"
#include "client/core/CallLogService.h"
#include "client/core/SettingsData.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <set>

class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;

namespace ats::client {

class DataGrid;
class DataModule;
class LogFilterPanel;
class TfWait;

// The call log of the main window: the filter panel (a dock at the top), the grid of priced calls
// with its footer and extra filter row, and the query that fills it. The query runs off the
// window's thread while the wait box shows.
class CallLogBrowser final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallLogBrowser)

public:
    // Builds the panel and the grid into the window. clearNote clears the status bar's note when a
    // query has run.
    CallLogBrowser(DataModule& dataModule, QMainWindow& window, std::function<void()> clearNote);
    ~CallLogBrowser() override;

    // --- what the reports and other windows read ---
    const CallLogFilter& filter() const;
    // The fourteen parameters the log was last opened with.
    const SelectLogParams& openedParams() const noexcept { return m_params; }
    // The parameters the panel gives now (with the mask captured at the last run).
    SelectLogParams currentParams() const;
    CallLogModel& model() noexcept { return m_model; }
    CallLogProxyModel& proxy() noexcept { return m_proxy; }
    DataGrid* grid() const noexcept { return m_grid; }
    QDockWidget* filterDock() const noexcept { return m_dock; }
    LogFilterPanel* filterPanel() const noexcept { return m_panel; }
    const CallLogTotals& totals() const noexcept { return m_totals; }
    // The ID_LOG of the grid's current row, or 0.
    std::int64_t currentId() const;
    // Makes the call with this ID_LOG the current row, or the first row when it is not shown.
    void moveToCall(std::int64_t idLog);
    // The grid's rows (indexes into the model's call log) in the order shown.
    std::vector<int> shownRows() const;

    // Run query: captures the mask and opens the log again keeping the position.
    void runQuery();
    bool isQueryRunning() const noexcept { return m_thread != nullptr; }

    // Opens the settings window modally on the page, at the row whose key (CO, EXT, ID_PRICE or
    // ACC_CODE) equals the value. Until one is set the "Редактирование" items stay disabled.
    using SettingsOpener = std::function<void(SettingsPage page, const QVariant& key)>;
    void setSettingsOpener(SettingsOpener opener) { m_openSettings = std::move(opener); }
    // Opens a written workbook with the desktop's program for it; false when there is none.
    using WorkbookOpener = std::function<bool(const QString& path)>;
    void setWorkbookOpener(WorkbookOpener opener) { m_openWorkbook = std::move(opener); }

    QMenu* popupMenu() const noexcept { return m_popup; }
    // Sets the popup items' enabled states from the rights, the log and the current call.
    void updatePopupState();
    // "Режим редактирования лога": cell editing of the editable columns and marking of several rows.
    void setEditMode(bool on);
    bool isEditMode() const noexcept { return m_model.isEditable(); }
    // The grid rows marked in edit mode (several selected rows), in grid order.
    std::vector<int> markedRows() const;
    // "Удалить текущую запись из базы...": asks, then deletes the marked calls or else the current one.
    void deleteRecords();
    // "Экспорт в Excel": writes the grid's visible columns to a workbook and opens it. Returns the
    // workbook's path (empty when nothing was written).
    QString exportToSpreadsheet();
    // "Настройка колонок...".
    void columnsDialog();
    void setExtraFilterShown(bool shown);

    // The layout of the grid and the window in the ini file.
    void saveLayout();
    void restoreLayout();

    // "Печать": the print button and Ctrl+P; enabled while the log holds calls (never in the reduced
    // mode). Triggering it emits printRequested; the report engine prints currentParams().
    QAction* printAction() const noexcept { return m_actPrint; }
    // "Выполнить запрос" (F5) and "Экспорт в Excel", for the window's tool bar.
    QAction* runAction() const noexcept { return m_actRun; }
    QAction* exportAction() const noexcept { return m_miExport; }

signals:
    // The log has been opened again (or the attempt failed: ok false).
    void queryFinished(bool ok);
    // The user asked to print the log (print button or Ctrl+P).
    void printRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Fetch;
    void buildPopup();
    // The direction column's texts in the current language.
    void applyDirectionTexts();
    QAction* addPopupItem(QMenu* menu, const char* objectName, const QString& caption,
                          const QKeySequence& keys = {});
    void openSettings(SettingsPage page, CallField keyField);
    std::string layoutSection() const;
    std::vector<QString> columnNames() const;
    void buildGrid();
    void buildDock();
    void reopen();
    void finishQuery(const std::shared_ptr<Fetch>& fetch);
    void showTotals();
    void applySortKeys(const std::vector<SortKey>& keys);
    void setBusy(bool busy);

    DataModule& m_dataModule;
    QMainWindow& m_window;
    std::function<void()> m_clearNote;
    CallLogService m_service;
    CallLogModel m_model;
    CallLogProxyModel m_proxy;
    SortMarkers m_markers;
    SelectLogParams m_params;
    QString m_capturedMask;
    CallLogTotals m_totals;
    std::set<int> m_removedColumns;
    bool m_reduced = false;
    DataGrid* m_grid = nullptr;
    QDockWidget* m_dock = nullptr;
    LogFilterPanel* m_panel = nullptr;
    TfWait* m_wait = nullptr;
    QPointer<QThread> m_thread;
    QAction* m_actRun = nullptr;
    QAction* m_actPrint = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_miExport = nullptr;
    QAction* m_miEditCO = nullptr;
    QAction* m_miEditEXT = nullptr;
    QAction* m_miEditTariffPlan = nullptr;
    QAction* m_miEditAccountCode = nullptr;
    QAction* m_miSTFilter = nullptr;
    QAction* m_miColumns = nullptr;
    QAction* m_miDelete = nullptr;
    SettingsOpener m_openSettings;
    WorkbookOpener m_openWorkbook;
};

} // namespace ats::client
