/*
 * Runs the call log of the main window: the grid, the filter dock, the popup menu, the actions and
 * the stored layout. A query goes from runQuery() through reopen() to a worker thread and comes
 * back in finishQuery(), which gives the data to the model, restores the position and refreshes
 * the totals. The grid shows a sorting and filtering proxy, so its row numbers must be mapped to
 * the source before the call log is read by row. The reduced mode, m_reduced, is fixed at
 * construction and leaves out the footer, the totals and the sorting by header clicks.
 */
#include "client/windows/CallLogBrowser.h"
#include "client/windows/WorkbookExportOutcome.h"

#include "client/core/DataModule.h"
#include "client/core/GridLayoutStore.h"
#include "client/core/GridXlsxExport.h"
#include "client/core/MainWindowRules.h"
#include "client/windows/ColumnsDialog.h"
#include "client/windows/DataGrid.h"
#include "client/windows/LogFilterPanel.h"
#include "client/windows/TfWait.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include <exception>

namespace ats::client {

// What the query thread hands back.
struct CallLogBrowser::Fetch {
    SelectLogParams params;
    // The call that was current when the query started, or 0 for none.
    std::int64_t keepId = 0;
    // Filled on the query thread and read only after that thread has finished, so it needs no
    // lock.
    std::unique_ptr<CallLogData> data;
    std::exception_ptr error;
};

// The order of the steps matters. The dock comes before the actions, which borrow the icons and
// tips of the panel's buttons. The popup comes before restoreLayout(), which sets its filter item.
// The grid comes before all three, and the first query last.
CallLogBrowser::CallLogBrowser(DataModule& dataModule, QMainWindow& window, std::function<void()> clearNote)
    : QObject(&window), m_dataModule(dataModule), m_window(window), m_clearNote(std::move(clearNote)),
      m_service(dataModule) {
    m_reduced = m_dataModule.commandLine().hasSwitch(switches::DISABLE_FOOTER);
    applyDirectionTexts();
    connect(&m_dataModule, &DataModule::languageChanged, this, &CallLogBrowser::applyDirectionTexts);
    m_model.setWatchedNumbersColoured(m_dataModule.settings().psLoggedCalledNumbers);
    m_proxy.setCallLog(&m_model);

    buildGrid();
    buildDock();
    m_wait = new TfWait(&m_window);

    m_actRun = new QAction(QStringLiteral("Выполнить запрос"), &m_window);
    m_actRun->setObjectName(QStringLiteral("actRun"));
    m_actRun->setShortcut(QKeySequence(Qt::Key_F5));
    m_actRun->setShortcutContext(Qt::WindowShortcut);
    m_actRun->setIcon(m_panel->runButton()->icon());
    m_actRun->setToolTip(m_panel->runButton()->toolTip());
    // A shortcut works only while some widget holds its action. This one is in no menu here, so
    // the window holds it.
    m_window.addAction(m_actRun);
    connect(m_actRun, &QAction::triggered, this, &CallLogBrowser::runQuery);
    connect(m_panel, &LogFilterPanel::runRequested, this, &CallLogBrowser::runQuery);
    // The print button and Ctrl+P share one action; it follows the button's enabled state.
    m_actPrint = new QAction(QStringLiteral("Печать"), &m_window);
    m_actPrint->setObjectName(QStringLiteral("actPrint"));
    m_actPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_actPrint->setShortcutContext(Qt::WindowShortcut);
    m_actPrint->setEnabled(false);
    m_actPrint->setIcon(m_panel->printButton()->icon());
    m_actPrint->setToolTip(m_panel->printButton()->toolTip());
    m_window.addAction(m_actPrint);
    connect(m_panel->printButton(), &QToolButton::clicked, m_actPrint, &QAction::trigger);
    connect(m_actPrint, &QAction::triggered, this, &CallLogBrowser::printRequested);

    // fromLocalFile() adds the file scheme; a bare path would be no valid address for openUrl().
    m_openWorkbook = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    buildPopup();
    // The order for a first start: by date, then by time within a day. restoreLayout() replaces it
    // when a layout has been stored.
    if (!m_reduced)
        m_markers.setKeys({{gridColumnOf(CallField::DATE_LOG), Qt::AscendingOrder},
                           {gridColumnOf(CallField::TIME_LOG), Qt::AscendingOrder}});
    restoreLayout();
    // restoreLayout() only changes m_markers; this call brings the keys to the header and the
    // proxy.
    applySortKeys(m_markers.keys());
    m_window.installEventFilter(this);
    // The log opens once with the empty mask.
    runQuery();
}

CallLogBrowser::~CallLogBrowser() {
    // The query thread works on the read transaction: it ends before the window goes. Its finished
    // signal may not have reached this window yet, so the thread is freed here.
    if (m_thread != nullptr) {
        // A running QThread must not be deleted, hence the wait. When the finished handler has
        // already run, m_thread is null and the deletion is left to deleteLater().
        m_thread->wait();
        delete m_thread.data();
    }
}

void CallLogBrowser::buildGrid() {
    m_grid = new DataGrid(&m_window);
    m_grid->setObjectName(QStringLiteral("grList1"));
    m_grid->setModel(&m_proxy);
    const std::vector<GridColumn>& columns = callLogColumns();
    std::vector<bool> sortable;
    std::vector<bool> filterable;
    for (const GridColumn& column : columns) {
        sortable.push_back(column.sortable);
        filterable.push_back(column.filterable);
    }
    m_grid->groupHeader()->setSortableColumns(sortable);
    m_grid->setFilterableColumns(filterable);
    m_grid->setFilterRowVisible(true);
    m_grid->setFooterVisible(!m_reduced);

    // Columns the exchange never fills, and the account code without its right.
    const QVariant atsType =
        m_dataModule.qryPS().rowCount() > 0 ? m_dataModule.qryPS().value(0, "ATS_TYPE") : QVariant();
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    const bool accountCodes = user && mainMenuState(*user).accountCodeColumn;
    // -1 stands for an exchange type that is missing or null. The hidden columns are remembered in
    // m_removedColumns, so that the stored layout and the columns dialog cannot bring them back.
    for (const CallField field : removedColumns(atsType.isNull() ? -1 : atsType.toInt(), accountCodes)) {
        const int column = gridColumnOf(field);
        m_removedColumns.insert(column);
        m_grid->setColumnHidden(column, true);
    }

    // Wide enough for the title (and a sort marker) and for a typical value.
    const QFontMetrics metrics = m_grid->fontMetrics();
    // Gives a typical long value for a field. Widths are measured from these samples and not from
    // the data, because the log is still empty when the grid is built.
    auto sample = [](CallField field) -> QString {
        switch (field) {
        case CallField::DATE_LOG:
            return QStringLiteral("00.00.0000");
        case CallField::DURATION:
            return QStringLiteral("00:00:00 / 00000");
        case CallField::DIAL_NUMBER:
            return QStringLiteral("00000000000000");
        case CallField::TFONAME:
        case CallField::TFONAME2:
        case CallField::PRICE_NAME:
            return QStringLiteral("Междугородная связь");
        case CallField::FLAG_DIRECTION:
            return QStringLiteral("Входящий/Переведенный");
        case CallField::USERNAME:
        case CallField::ACC_NAME:
            return QStringLiteral("Константинова Мария");
        case CallField::DEPARTMENT:
        case CallField::OPERATOR:
            return QStringLiteral("Бухгалтерия");
        case CallField::CONAME:
            return QStringLiteral("Городская линия");
        case CallField::SUMMA:
            return QStringLiteral("0 000 000.00");
        default:
            return QStringLiteral("00000");
        }
    };
    // The position in callLogColumns() is the grid's logical column number. It stays the same when
    // the user drags columns about; only the visual index changes.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const QString caption = titleCaption(QString::fromUtf8(columns[i].title)) + QStringLiteral(" ▲0");
        const int width =
            std::max(metrics.horizontalAdvance(caption), metrics.horizontalAdvance(sample(columns[i].field)));
        m_grid->setColumnWidth(static_cast<int>(i), width + 16);
    }

    // m_markers works out the new keys from the click and the add flag, then header and proxy get
    // the same list. In the reduced mode clicks change nothing.
    connect(m_grid->groupHeader(), &GroupHeaderView::sortClicked, this, [this](int column, bool add) {
        if (m_reduced)
            return;
        m_markers.click(column, add);
        applySortKeys(m_markers.keys());
    });
    connect(m_grid, &DataGrid::filterTextChanged, this,
            [this](int column, const QString& text) { m_proxy.setColumnFilter(column, text); });
    m_window.setCentralWidget(m_grid);
}

// The window owns the new item and the menu only shows it, so the same action can serve both the
// menu and a window-wide shortcut.
QAction* CallLogBrowser::addPopupItem(QMenu* menu, const char* objectName, const QString& caption,
                                      const QKeySequence& keys) {
    auto* item = new QAction(caption, &m_window);
    item->setObjectName(QString::fromUtf8(objectName));
    if (!keys.isEmpty()) {
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WindowShortcut);
        // The shortcut works without the popup: the item's state is checked when it fires.
        m_window.addAction(item);
    }
    menu->addAction(item);
    return item;
}

void CallLogBrowser::buildPopup() {
    m_popup = new QMenu(m_grid);
    m_popup->setObjectName(QStringLiteral("pmList1"));
    m_miExport = addPopupItem(m_popup, "miExportExcel", QStringLiteral("Экспорт в Excel"));
    m_miExport->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"),
                                         m_grid->style()->standardIcon(QStyle::SP_DialogSaveButton)));
    connect(m_miExport, &QAction::triggered, this, [this] { exportToSpreadsheet(); });

    QMenu* edit = m_popup->addMenu(QStringLiteral("Редактирование"));
    edit->setObjectName(QStringLiteral("miEditReferences"));
    m_miEditCO = addPopupItem(edit, "miEditCO", QStringLiteral("CO-линии в справочнике"),
                              QKeySequence(Qt::SHIFT | Qt::Key_F2));
    m_miEditEXT = addPopupItem(edit, "miEditEXT", QStringLiteral("EXT-линии в справочнике"));
    // Shift+F2 belongs to the CO item; the EXT item shows the same keys without taking them.
    m_miEditEXT->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F2));
    // With a window-wide context on both items Qt would find Shift+F2 ambiguous and trigger
    // neither.
    m_miEditEXT->setShortcutContext(Qt::WidgetShortcut);
    m_miEditTariffPlan = addPopupItem(edit, "miEditTariffPlan", QStringLiteral("Тарифного плана"),
                                      QKeySequence(Qt::SHIFT | Qt::Key_F3));
    m_miEditAccountCode = addPopupItem(edit, "miEditAccountCode", QStringLiteral("Кода доступа"),
                                       QKeySequence(Qt::SHIFT | Qt::Key_F4));
    connect(m_miEditCO, &QAction::triggered, this, [this] { openSettings(SettingsPage::CO, CallField::CO); });
    connect(m_miEditEXT, &QAction::triggered, this,
            [this] { openSettings(SettingsPage::EXT, CallField::EXT); });
    connect(m_miEditTariffPlan, &QAction::triggered, this,
            [this] { openSettings(SettingsPage::TariffPlan, CallField::ID_PRICE); });
    connect(m_miEditAccountCode, &QAction::triggered, this,
            [this] { openSettings(SettingsPage::AccountCode, CallField::ACC_CODE); });

    m_miSTFilter = addPopupItem(m_popup, "miSTFilter", QStringLiteral("Включить дополнительный фильтр"));
    m_miSTFilter->setCheckable(true);
    // Checked before the signal is connected, so setExtraFilterShown() does not run yet;
    // buildGrid() has already shown the filter row.
    m_miSTFilter->setChecked(true);
    connect(m_miSTFilter, &QAction::toggled, this, &CallLogBrowser::setExtraFilterShown);
    m_miColumns = addPopupItem(m_popup, "miColumns", QStringLiteral("Настройка колонок..."));
    connect(m_miColumns, &QAction::triggered, this, &CallLogBrowser::columnsDialog);
    m_popup->addSeparator();
    m_miDelete = addPopupItem(m_popup, "miDeleteRecord", QStringLiteral("Удалить текущую запись из базы..."),
                              QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_miDelete->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    // Visibility follows the user at the time of building and is not set again here;
    // updatePopupState() changes only the enabled state.
    m_miDelete->setVisible(user && mainMenuState(*user).deleteRecordVisible);
    connect(m_miDelete, &QAction::triggered, this, &CallLogBrowser::deleteRecords);

    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as the grid the point is in viewport coordinates, so it is mapped
    // from the viewport; mapping from the grid would be off by the height of the header.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        updatePopupState();
        m_popup->popup(m_grid->viewport()->mapToGlobal(at));
    });
    updatePopupState();
    // Shortcuts check the state at the moment they fire.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CallLogBrowser::updatePopupState);
    // A reset clears the current cell without sending currentChanged, so it needs a connection of
    // its own.
    connect(&m_proxy, &QAbstractItemModel::modelReset, this, &CallLogBrowser::updatePopupState);
}

// Sets the enabled state of the popup's items from the user's rights and the current row. With no
// user signed in it goes by default-constructed rights. It has to run after anything that changes
// the rows or the current cell, because the shortcuts go by the state left here.
void CallLogBrowser::updatePopupState() {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    const bool empty = m_proxy.rowCount() == 0;
    const QModelIndex current = m_grid->currentIndex();
    const QString accCode =
        current.isValid() ? m_model.callLog().text(m_model.callLog().row(m_proxy.mapToSource(current).row()),
                                                   CallField::ACC_CODE)
                          : QString();
    // An empty grid and a missing current cell count as the same case: there is no record to act
    // on.
    const LogPopupState state = logPopupState(user ? user->rights : UserRights{}, empty || !current.isValid(),
                                              accCode.trimmed().isEmpty());
    // Until a handler for the settings window is set, the four edit items stay disabled whatever
    // the rights.
    const bool settings = static_cast<bool>(m_openSettings);
    m_miExport->setEnabled(!empty);
    m_miEditCO->setEnabled(settings && state.editCO);
    m_miEditEXT->setEnabled(settings && state.editEXT);
    m_miEditTariffPlan->setEnabled(settings && state.editTariffPlan);
    m_miEditAccountCode->setEnabled(settings && state.editAccountCode);
    // A hidden item must not stay enabled, since deleteRecords() takes the enabled state as its
    // permission.
    m_miDelete->setEnabled(state.deleteRecord && m_miDelete->isVisible());
}

// Opens a settings page at the record the current call refers to. The value of keyField in that
// call, for instance its CO line, tells the page which record to show. Without a handler or a
// current row nothing happens.
void CallLogBrowser::openSettings(SettingsPage page, CallField keyField) {
    updatePopupState();
    const QModelIndex current = m_grid->currentIndex();
    if (!m_openSettings || !current.isValid())
        return;
    m_openSettings(page, m_model.callLog().value(m_proxy.mapToSource(current).row(), keyField));
}

void CallLogBrowser::setExtraFilterShown(bool shown) {
    if (!shown) {
        // A hidden row filters nothing.
        m_grid->clearFilterTexts();
        // The texts in the filter row and the proxy's filters are separate, so both are cleared;
        // otherwise rows would stay hidden with no visible reason.
        m_proxy.clearColumnFilters();
    }
    m_grid->setFilterRowVisible(shown);
    // setChecked() sends toggled, which calls this method again. Suppose restoreLayout() passes
    // false while the item is checked: the item is unchecked, the second call finds both equal and
    // the recursion ends there.
    if (m_miSTFilter->isChecked() != shown)
        m_miSTFilter->setChecked(shown);
}

// Editing works on single cells and allows several to be selected; outside it the grid selects one
// whole row.
void CallLogBrowser::setEditMode(bool on) {
    m_model.setEditable(on);
    if (on) {
        m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
        m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::SelectedClicked);
    } else {
        m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Cells picked while editing would otherwise stay selected. Clearing them and selecting
        // the current row again leaves one whole row, as the single selection expects.
        const QModelIndex current = m_grid->currentIndex();
        m_grid->clearSelection();
        if (current.isValid())
            m_grid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
    }
}

// Returns the proxy rows touched by the selection in edit mode, ascending and without repeats.
// Cells in rows 4, 4 and 7 give 4 and 7.
std::vector<int> CallLogBrowser::markedRows() const {
    std::set<int> rows;
    if (isEditMode())
        for (const QModelIndex& index : m_grid->selectionModel()->selectedIndexes())
            rows.insert(index.row());
    // A single row is no marking: the result is empty and the caller falls back to the current
    // row.
    if (rows.size() < 2)
        return {};
    return {rows.begin(), rows.end()};
}

// Deletes the marked rows, or the current one when none are marked, after a confirmation. The
// question is asked only if the item is enabled, because the shortcut can arrive without the popup
// having been opened.
void CallLogBrowser::deleteRecords() {
    updatePopupState();
    if (!m_miDelete->isEnabled() || !m_dataModule.confirm())
        return;
    std::vector<int> rows = markedRows();
    const bool marked = !rows.empty();
    if (!marked && m_grid->currentIndex().isValid())
        rows.push_back(m_grid->currentIndex().row());
    // The ids are collected before anything is removed. Row numbers shift with each removal, ids
    // do not.
    std::vector<std::int64_t> ids;
    for (const int row : rows)
        ids.push_back(m_proxy.index(row, 0).data(CallLogModel::IdRole).toLongLong());
    const int firstRow = rows.empty() ? 0 : rows.front();
    const std::vector<std::int64_t> deleted = m_service.deleteCalls(ids);
    // Only calls the service reports as deleted leave the model, so a call that could not be
    // deleted stays in the grid. The source row is looked up afresh each time, because the removal
    // before it may have moved it.
    for (const std::int64_t id : deleted) {
        const int source = m_model.callLog().findId(id);
        if (source >= 0)
            m_model.removeCall(source);
    }
    if (marked)
        m_grid->clearSelection();
    // Goes to the row that moved up into the first deleted place. If rows 8 and 9 of ten are
    // deleted, counting from 0, eight remain and min(8, 7) selects row 7, the last one.
    if (m_proxy.rowCount() > 0) {
        const int row = std::min(firstRow, m_proxy.rowCount() - 1);
        m_grid->selectionModel()->setCurrentIndex(
            m_proxy.index(row, m_grid->currentIndex().column() < 0 ? 0 : m_grid->currentIndex().column()),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    showTotals();
    updatePopupState();
}

// Writes the rows the proxy shows, so filters and sorting apply to the workbook. An empty string
// is returned when the export is refused before writing; otherwise finishWorkbookExport() decides
// the result.
QString CallLogBrowser::exportToSpreadsheet() {
    if (m_proxy.rowCount() == 0) {
        m_dataModule.showMessage(errors::MessageKind::Warning,
                                 m_dataModule.message(msg::RSCollectionDataAbsent));
        return {};
    }
    // Checked before any file is created, because the sheet has a limited number of rows.
    if (m_proxy.rowCount() > GridXlsxExport::kMaxDataRows) {
        m_dataModule.showMessage(errors::MessageKind::Warning, m_dataModule.message(msg::RSExcelMoreRows));
        return {};
    }
    // The visible columns in the grid's order, with their titles and widths in characters.
    const std::vector<XlsxColumn> columns = visibleXlsxColumns(*m_grid, [&](int logical, XlsxColumn& column) {
        const CallField field = m_model.fieldOf(logical);
        column.title = titleCaption(m_model.title(logical));
        // The direction is exported as text whatever kind the field has, because the grid shows it
        // in words.
        switch (field == CallField::FLAG_DIRECTION ? CallFieldKind::Text : fieldKind(field)) {
        case CallFieldKind::Money:
            column.kind = XlsxCellKind::Number;
            break;
        case CallFieldKind::Integer:
            column.kind = XlsxCellKind::Integer;
            break;
        case CallFieldKind::Date:
            column.kind = XlsxCellKind::Date;
            break;
        case CallFieldKind::Time:
            column.kind = XlsxCellKind::Time;
            break;
        case CallFieldKind::Text:
            column.kind = XlsxCellKind::Text;
            break;
        }
    });
    const std::string path = GridXlsxExport::temporaryWorkbookPath(QStringLiteral("calllog"));
    if (path.empty()) {
        m_dataModule.showMessage(
            errors::MessageKind::Error,
            QStringLiteral("Не могу создать временный файл в папке %1").arg(QDir::tempPath()));
        return {};
    }
    // Written off the window's thread; the grid stays as it is meanwhile.
    setBusy(true);
    m_wait->show();
    m_wait->raise();
    GridXlsxExport::Result result;
    QPointer<TfWait> wait = m_wait;
    // The lambda may capture the locals by reference because this method does not return before
    // the thread has ended. Progress is posted to the window's thread, since widgets must not be
    // touched from another one.
    QThread* thread = QThread::create([&] {
        result = GridXlsxExport::write(m_proxy, columns, path, [wait](int rows) {
            QMetaObject::invokeMethod(
                wait.data(),
                [wait, rows] {
                    if (wait)
                        wait->setProgress(QString::number(rows));
                },
                Qt::QueuedConnection);
            return true;
        });
    });
    QEventLoop loop;
    // Connected before the thread starts. The signal comes from another thread and is queued, so
    // even a very short export still ends the loop once it runs.
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // The loop keeps the wait window painting while clicks and keys are held back, so the user
    // cannot start anything else or close the window meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is sent while the thread is still winding down; wait() makes sure it has ended
    // before it is deleted.
    thread->wait();
    delete thread;
    m_wait->hide();
    setBusy(false);
    return finishWorkbookExport(m_dataModule, path, result, m_openWorkbook);
}

// titles has an entry for each logical column, removed ones included, so that the numbers in
// listed can index it. With three columns and the second removed there are three titles, and
// listed holds 0 and 2.
void CallLogBrowser::columnsDialog() {
    QStringList titles;
    std::vector<int> listed;
    const std::vector<GridColumn>& columns = callLogColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        titles << m_model.title(static_cast<int>(i));
        if (!m_removedColumns.contains(static_cast<int>(i)))
            listed.push_back(static_cast<int>(i));
    }
    ColumnsDialog dialog(*m_grid->horizontalHeader(), titles, listed, &m_window);
    dialog.exec();
}

// The reduced mode keeps a section of its own, so its layout and that of the full mode do not
// overwrite each other.
std::string CallLogBrowser::layoutSection() const {
    return m_reduced ? "TfMain_grList1_DisableFooter" : "TfMain_grList1";
}

// The index in the result is the logical column. The layout is stored by field name, so it does
// not depend on the column numbers.
std::vector<QString> CallLogBrowser::columnNames() const {
    std::vector<QString> names;
    for (const GridColumn& column : callLogColumns())
        names.push_back(QString::fromLatin1(fieldName(column.field)));
    return names;
}

// Stores columns, sort markers, window placement, dock state and filter settings. Removed columns
// are left out. The values go into the ini object first, and saveIni() at the end saves them
// together.
void CallLogBrowser::saveLayout() {
    GridLayout layout;
    layout.keepSortMarkers = !m_reduced;
    const QHeaderView* header = m_grid->horizontalHeader();
    const std::vector<QString> names = columnNames();
    for (int logical = 0; logical < header->count(); ++logical) {
        if (m_removedColumns.contains(logical))
            continue;
        layout.columns.push_back({names[static_cast<std::size_t>(logical)], header->visualIndex(logical),
                                  header->sectionSize(logical), !header->isSectionHidden(logical)});
    }
    for (const SortKey& key : m_markers.keys())
        layout.sortMarkers.push_back(
            {names[static_cast<std::size_t>(key.column)], key.order == Qt::DescendingOrder});
    cnst::IniFile& ini = m_dataModule.ini();
    saveGridLayout(ini, layoutSection(), layout);
    // The geometry is binary, so it is written as base64 to fit a text file; restoreLayout()
    // decodes it.
    ini.writeString("TfMain", "Placement", m_window.saveGeometry().toBase64().toStdString());
    ini.writeString("TfMain", "DockState", m_window.saveState().toBase64().toStdString());
    // isHidden() tells whether the dock itself was hidden. isVisible() would also be false when
    // only the window around it is not on screen.
    ini.writeBool("TfMain", "twFiltrs.Visible", !m_dock->isHidden());
    if (const QAction* miFiltrs = m_window.findChild<QAction*>(QStringLiteral("miFiltrs")))
        ini.writeBool("TfMain", "miFiltrs.Checked", miFiltrs->isChecked());
    ini.writeBool("TfMain", "miSTFilter.Checked", m_miSTFilter->isChecked());
    m_dataModule.saveIni();
}

// Applies what saveLayout() stored. Without a stored layout the columns keep their order and
// measured widths, and the markers set in the constructor stay. It needs the grid, the dock and
// the popup to exist already.
void CallLogBrowser::restoreLayout() {
    cnst::IniFile& ini = m_dataModule.ini();
    const std::vector<QString> names = columnNames();
    if (const std::optional<GridLayout> layout = loadGridLayout(ini, layoutSection(), names, !m_reduced)) {
        QHeaderView* header = m_grid->horizontalHeader();
        // Expects a name from the list; any other would give names.size(), one past the last
        // column.
        auto logicalOf = [&names](const QString& name) {
            return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
        };
        for (const GridLayout::Column& column : layout->columns) {
            const int logical = logicalOf(column.name);
            // The present visual position is asked anew for each column, because the moves before
            // it shift the others. A stored position beyond the end is cut to the last one: with
            // 20 columns, 25 becomes 19.
            header->moveSection(header->visualIndex(logical),
                                std::min(column.visualIndex, header->count() - 1));
            // A width of zero would make the column vanish, so the measured width stays then.
            if (column.width > 0)
                header->resizeSection(logical, column.width);
            // Removed columns stay hidden even if the stored layout, perhaps saved under another
            // user, shows them.
            if (!m_removedColumns.contains(logical))
                header->setSectionHidden(logical, !column.visible);
        }
        if (!m_reduced) {
            std::vector<SortKey> keys;
            for (const GridLayout::SortMarker& marker : layout->sortMarkers)
                keys.push_back(
                    {logicalOf(marker.name), marker.descending ? Qt::DescendingOrder : Qt::AscendingOrder});
            m_markers.setKeys(keys);
        }
    }
    const QByteArray placement =
        QByteArray::fromBase64(QByteArray::fromStdString(ini.readString("TfMain", "Placement")));
    if (!placement.isEmpty())
        m_window.restoreGeometry(placement);
    const QByteArray dock =
        QByteArray::fromBase64(QByteArray::fromStdString(ini.readString("TfMain", "DockState")));
    if (!dock.isEmpty())
        m_window.restoreState(dock);
    // After restoreState(), which also sets the dock's visibility, so the separately stored flag
    // wins.
    m_dock->setVisible(ini.readBool("TfMain", "twFiltrs.Visible", true));
    setExtraFilterShown(ini.readBool("TfMain", "miSTFilter.Checked", true));
}

// Saves the layout when the window is asked to close, before the window handles the event itself.
// The event is passed on, so closing goes its usual way.
bool CallLogBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Close)
        saveLayout();
    return QObject::eventFilter(watched, event);
}

void CallLogBrowser::buildDock() {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    m_panel = new LogFilterPanel(m_dataModule, user && mainMenuState(*user).accountCodeColumn);
    m_dock = new QDockWidget(QStringLiteral("Панель фильтров"), &m_window);
    // saveState() and restoreState() recognise a dock by its object name; a changed name would
    // lose the stored position.
    m_dock->setObjectName(QStringLiteral("twFiltrs"));
    m_dock->setWidget(m_panel);
    m_dock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    m_dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                        QDockWidget::DockWidgetClosable);
    m_window.addDockWidget(Qt::TopDockWidgetArea, m_dock);
    // A docked panel stretches across the window. When it comes loose it is narrowed to the least
    // width its contents need, and the height stays.
    connect(m_dock, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating)
            m_dock->resize(m_panel->minimumSizeHint().width(), m_dock->height());
    });
}

// Also runs when the language changes, so the direction words in the grid follow without a new
// query.
void CallLogBrowser::applyDirectionTexts() {
    DirectionTexts directions;
    directions.outgoing = m_dataModule.message(msg::RSOutgoing);
    directions.incoming = m_dataModule.message(msg::RSIncoming);
    directions.internal = m_dataModule.message(msg::RSInternal);
    directions.translated = m_dataModule.message(msg::RSTranslated);
    directions.transit = m_dataModule.message(msg::RSTransit);
    directions.unanswered = m_dataModule.message(msg::RSUnanswered);
    m_model.setDirectionTexts(directions);
}

const CallLogFilter& CallLogBrowser::filter() const {
    return m_panel->filter();
}

// Joins the panel's present filter with the mask frozen by the last runQuery(). Text typed into
// the mask since then does not count until the next run.
SelectLogParams CallLogBrowser::currentParams() const {
    return selectLogParams(m_panel->filter(), m_capturedMask);
}

// 0 means no current call, which moveToCall() takes as a wish for the first row.
std::int64_t CallLogBrowser::currentId() const {
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.data(CallLogModel::IdRole).toLongLong() : 0;
}

// Makes the given call current. If it is 0, gone from the log or filtered out, the first row is
// taken; in an empty grid nothing happens.
void CallLogBrowser::moveToCall(std::int64_t idLog) {
    int row = idLog != 0 ? m_proxy.rowOfId(idLog) : -1;
    if (row < 0 && m_proxy.rowCount() > 0)
        row = 0;
    if (row >= 0) {
        // logicalIndex(0) is the column that now stands leftmost, which need not be column 0 once
        // the user has moved columns.
        m_grid->setCurrentIndex(m_proxy.index(row, m_grid->horizontalHeader()->logicalIndex(0)));
        m_grid->scrollTo(m_proxy.index(row, 0));
    }
}

// Source rows in the order shown, with filters applied: if the grid shows source rows 5 and 2 in
// that order, the result is 5, 2.
std::vector<int> CallLogBrowser::shownRows() const {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(m_proxy.rowCount()));
    for (int row = 0; row < m_proxy.rowCount(); ++row)
        rows.push_back(m_proxy.mapToSource(m_proxy.index(row, 0)).row());
    return rows;
}

// The header draws the markers and the proxy sorts. Both must get the same keys, or the arrows
// would not match the order of the rows.
void CallLogBrowser::applySortKeys(const std::vector<SortKey>& keys) {
    m_grid->groupHeader()->setSortKeys(keys);
    m_proxy.setSortKeys(keys);
}

// Ignored while a query is running, because m_thread and the read transaction serve one query at a
// time.
void CallLogBrowser::runQuery() {
    if (isQueryRunning())
        return;
    m_capturedMask = convertMask(m_panel->filter().mask);
    reopen();
}

void CallLogBrowser::setBusy(bool busy) {
    m_panel->setEnabled(!busy);
    m_grid->setEnabled(!busy);
    m_actRun->setEnabled(!busy);
    // Comes after the panel is enabled: a button in a disabled panel reports itself disabled too,
    // and the action would then stay off.
    m_actPrint->setEnabled(!busy && m_panel->printButton()->isEnabled());
}

// Fetches the log again with the mask captured before. Everything taken from widgets is read here,
// ahead of the thread, which may touch only the shared Fetch and the transaction.
void CallLogBrowser::reopen() {
    // Shared by the thread's function and the finished handler, so it lives until the later of the
    // two is done with it.
    auto fetch = std::make_shared<Fetch>();
    fetch->params = currentParams();
    fetch->keepId = currentId();
    setBusy(true);
    m_wait->show();
    m_wait->raise();
    db::Transaction& read = m_dataModule.trRead();
    QPointer<TfWait> wait = m_wait;
    m_thread = QThread::create([fetch, &read, wait] {
        try {
            fetch->data = CallLogService::fetch(read, fetch->params, [wait](int rows) {
                QMetaObject::invokeMethod(
                    wait.data(),
                    [wait, rows] {
                        if (wait)
                            wait->setProgress(QString::number(rows));
                    },
                    Qt::QueuedConnection);
            });
        } catch (...) {
            // Handed to the window's thread, where it is translated.
            fetch->error = std::current_exception();
        }
    });
    m_thread->setObjectName(QStringLiteral("callLogQuery"));
    // With this as the context the handler runs in the window's thread, where widgets may be used.
    // m_thread is cleared before finishQuery(), so listeners of queryFinished no longer find the
    // old thread there.
    connect(m_thread, &QThread::finished, this, [this, fetch] {
        m_thread->deleteLater();
        m_thread = nullptr;
        finishQuery(fetch);
    });
    m_thread->start();
}

// Ends a query in the window's thread. After a failure the old data and the old m_params stay, so
// the parameters still describe the rows on screen.
void CallLogBrowser::finishQuery(const std::shared_ptr<Fetch>& fetch) {
    m_wait->hide();
    m_clearNote();
    setBusy(false);
    bool ok = false;
    if (fetch->error) {
        // The exception is thrown again inside guarded(), which gets the first chance to handle
        // it; one derived from std::exception that still comes through is shown with its own text.
        try {
            m_dataModule.guarded([&] { std::rethrow_exception(fetch->error); });
        } catch (const std::exception& error) {
            m_dataModule.showMessage(errors::MessageKind::Error, QString::fromStdString(error.what()));
        }
    } else {
        m_params = fetch->params;
        m_model.setData(std::move(fetch->data));
        ok = true;
    }
    // The position: the remembered call, or else the first row.
    moveToCall(fetch->keepId);
    showTotals();
    if (!m_reduced) {
        // Goes by the loaded calls, not by the rows left after the column filters, so a filter
        // that hides them all does not switch printing off.
        m_panel->printButton()->setEnabled(m_model.rowCount() > 0);
        m_actPrint->setEnabled(m_model.rowCount() > 0);
    }
    // Sent after a failure too, with false, so that a listener waiting for the end is not left
    // hanging.
    emit queryFinished(ok);
}

// The totals cover the whole loaded log, including calls hidden by the column filters.
void CallLogBrowser::showTotals() {
    m_totals = m_reduced ? CallLogTotals{} : callLogTotals(m_model.callLog());
    // Stands before the early return, because the popup has to follow the data in the reduced mode
    // as well.
    updatePopupState();
    if (m_reduced)
        return;
    m_grid->setFooterText(gridColumnOf(CallField::DATE_LOG), m_totals.countText());
    m_grid->setFooterText(gridColumnOf(CallField::DURATION), m_totals.durationText());
    m_grid->setFooterText(gridColumnOf(CallField::SUMMA), m_totals.sumText());
}

} // namespace ats::client
