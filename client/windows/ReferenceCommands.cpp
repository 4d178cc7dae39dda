/*
 * Adds text and spreadsheet import and export to the context menus of the reference grids and runs
 * them. Each command checks the user's right for its register first. Both kinds of import end in
 * runImport, which prepares the data and writes it on a worker; a workbook is read in an earlier
 * worker step, followed by the choice of columns. m_busy admits one import or sheet export at a
 * time, and m_wait is the window shown meanwhile. An import that has started returns true at once,
 * and its outcome comes through importFinished.
 */
#include "client/windows/ReferenceCommands.h"
#include "client/windows/WorkbookExportOutcome.h"

#include "client/core/BackgroundWork.h"
#include "client/core/DataModule.h"
#include "client/core/GridXlsxExport.h"
#include "client/core/SettingsData.h"
#include "client/core/TariffSheetImport.h"
#include "client/core/WorkbookReader.h"
#include "client/windows/EditableGrid.h"
#include "client/windows/TfImportTariff.h"
#include "client/windows/TfWait.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/Transaction.h"
#include "shared/widgets/Translator.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>

namespace ats::client {

namespace {

constexpr int kProgressRefreshMs = 150;

struct RegisterInfo {
    UserRights::Right right;
    const char* caption; // what the right is called in the refusal
    const char* name;    // object name part of the menu items
};

// Ties a register to its right, its wording and its object name, so "Tariff" gives the menu item
// "miExportTextTariff". Price leaves the switch and takes the final return, and so would a
// register without a case. With no default label, a compiler can warn about such a gap.
RegisterInfo infoOf(ReferenceRegister reg) {
    switch (reg) {
    case ReferenceRegister::Tariff:
        return {UserRights::EditTariff, "Редактирование тарифов", "Tariff"};
    case ReferenceRegister::CoLine:
        return {UserRights::EditCO, "Редактирование CO линий", "CO"};
    case ReferenceRegister::ExtLine:
        return {UserRights::EditEXT, "Редактирование EXT линий", "EXT"};
    case ReferenceRegister::AccountCode:
        return {UserRights::EditAccountCode, "Редактирование кодов доступа", "AccountCode"};
    case ReferenceRegister::Price:
        break;
    }
    return {UserRights::EditTariffPlan, "Редактирование тарифных планов", "Price"};
}

// What the worker shares with the window's progress refresh.
struct ImportState {
    // The counters are read singly, so atomics are enough; done and total may come from slightly
    // different moments, which matters little for a display. The string needs the mutex.
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::mutex mutex;
    std::string key;
};

} // namespace

ReferenceCommands::ReferenceCommands(DataModule& dataModule, SettingsData& data, QWidget* window,
                                     const lang::Translator& translator)
    : QObject(window), m_dataModule(dataModule), m_data(data), m_window(window), m_translator(translator) {
    // The questions to the user are function members preset with the real dialogs, so one can be
    // replaced without touching the flow. An empty path or nullopt means the user cancelled.
    askFile = [this](ReferenceRegister reg, bool save) { return defaultAskFile(reg, save); };
    askWorkbook = [this] { return defaultAskWorkbook(); };
    askColumns = [this](const QStringList& headers) { return defaultAskColumns(headers); };
    openWorkbook = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

ReferenceCommands::~ReferenceCommands() = default;

bool ReferenceCommands::allowed(ReferenceRegister reg) const {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    return user && user->rights.has(infoOf(reg).right);
}

void ReferenceCommands::addTextCommands(EditableGrid* grid, ReferenceRegister reg) {
    const QString name = QString::fromUtf8(infoOf(reg).name);
    QAction* exportItem = grid->contextMenu()->addAction(QIcon::fromTheme(QStringLiteral("document-save-as")),
                                                         QStringLiteral("Экспорт в текстовый файл"));
    exportItem->setObjectName(QStringLiteral("miExportText") + name);
    QAction* importItem = grid->contextMenu()->addAction(QIcon::fromTheme(QStringLiteral("document-open")),
                                                         QStringLiteral("Импорт из текстового файла"));
    importItem->setObjectName(QStringLiteral("miImportText") + name);
    // Worked out each time the menu opens, since the current user and m_busy change over time.
    // Text export ignores m_busy because it runs to its end within the call.
    connect(grid->contextMenu(), &QMenu::aboutToShow, this, [this, importItem, exportItem, reg] {
        exportItem->setEnabled(allowed(reg));
        importItem->setEnabled(allowed(reg) && !m_busy);
    });
    connect(exportItem, &QAction::triggered, this, [this, grid, reg] {
        // The open editor is closed and the pending row posted before anything else, so the file
        // holds what the user sees. If the post fails, the command stops there.
        grid->finishEditing();
        if (grid->tableModel().post())
            exportClick(reg);
    });
    connect(importItem, &QAction::triggered, this, [this, grid, reg] {
        grid->finishEditing();
        if (grid->tableModel().post())
            importClick(reg);
    });
}

QString ReferenceCommands::defaultAskFile(ReferenceRegister reg, bool save) {
    const QString filter = reg == ReferenceRegister::Tariff && !save
                               ? QStringLiteral("Текстовый файл (*.txt)")
                               : QStringLiteral("Text files (*.txt);;All files (*)");
    QFileDialog dialog(m_window, save ? QStringLiteral("Экспорт в текстовый файл")
                                      : QStringLiteral("Импорт из текстового файла"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    // With the suffix added by the dialog, exportClick tests the final file name for existence.
    if (save) {
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        // The overwrite question is the program's own.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

void ReferenceCommands::exportClick(ReferenceRegister reg) {
    // The empty path is not used: exportTo checks the right again, shows the refusal and returns.
    if (!allowed(reg)) {
        exportTo(reg, {}); // tells why
        return;
    }
    const QString path = askFile(reg, true);
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path) &&
        !m_dataModule.confirm(m_dataModule.message(msg::RSFileAlreadyExistsOverwrite)))
        return;
    exportTo(reg, path);
}

bool ReferenceCommands::exportTo(ReferenceRegister reg, const QString& path) {
    if (!allowed(reg)) {
        m_dataModule.showMessage(
            errors::MessageKind::Error,
            m_dataModule.message(msg::RSNoRightFor).arg(QString::fromUtf8(infoOf(reg).caption)));
        return false;
    }
    bool written = false;
    try {
        written = m_dataModule.guarded([&] {
            // The account code query's current sort order is passed along whichever register is
            // exported. The call blocks until the file is written.
            exportReference(m_dataModule.trRead(), reg, path.toLocal8Bit().toStdString(),
                            ReferenceTextFormats::system(), m_dataModule.qryAccountCode().orderBy());
        });
    } catch (const ReferenceFileError& error) {
        m_dataModule.showMessage(errors::MessageKind::Error, QString::fromLocal8Bit(error.what()));
        return false;
    }
    if (written)
        m_dataModule.showMessage(errors::MessageKind::Information,
                                 m_dataModule.message(msg::RSExportComplete));
    return written;
}

void ReferenceCommands::importClick(ReferenceRegister reg) {
    if (!allowed(reg)) {
        importFrom(reg, {}); // tells why
        return;
    }
    if (m_busy || !m_dataModule.confirm())
        return;
    const QString path = askFile(reg, false);
    if (path.isEmpty())
        return;
    importFrom(reg, path);
}

// The path and the system's formats are captured here, but the file is read later on the worker. A
// missing or malformed file therefore shows up as a failed import, not as a false return.
bool ReferenceCommands::importFrom(ReferenceRegister reg, const QString& path) {
    return runImport(
        reg, [reg, file = path.toLocal8Bit().toStdString(), formats = ReferenceTextFormats::system()] {
            return referenceParameters(reg, readReferenceFile(file), formats);
        });
}

// True means refused, with the message already shown, so callers test it before m_busy and simply
// leave.
bool ReferenceCommands::refuseWithoutRight(ReferenceRegister reg) {
    if (allowed(reg))
        return false;
    m_dataModule.showMessage(
        errors::MessageKind::Error,
        m_dataModule.message(msg::RSNoRightFor).arg(QString::fromUtf8(infoOf(reg).caption)));
    return true;
}

// The caller has to delete m_wait when its work ends, before showing any message. The text is set
// after translating, so the translation can't replace it.
void ReferenceCommands::showWait() {
    m_wait = new TfWait(m_window);
    m_translator.translate(m_wait);
    m_wait->setText(m_dataModule.message(msg::RSPleaseWait));
    m_wait->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_wait->open();
}

// Starts the import and returns; false means it was refused or another job is running, and then
// importFinished isn't emitted. The worker touches only the shared state, and the timer, a child
// of the wait window, carries it to the screen.
bool ReferenceCommands::runImport(ReferenceRegister reg, std::function<ImportParameters()> prepare) {
    if (refuseWithoutRight(reg) || m_busy)
        return false;
    m_busy = true;
    showWait();

    auto state = std::make_shared<ImportState>();
    auto* refresh = new QTimer(m_wait);
    const bool showCode = reg == ReferenceRegister::Tariff;
    connect(refresh, &QTimer::timeout, m_wait, [this, state, showCode] {
        const std::size_t total = state->total.load();
        const std::size_t done = state->done.load();
        m_wait->setTotal(static_cast<int>(total));
        m_wait->setValue(static_cast<int>(done));
        if (showCode) {
            std::lock_guard lock(state->mutex);
            // The key arrives as CP1251 bytes and is cut to 20 characters after decoding. Tariffs
            // show this code as progress; the other registers show the number of lines done.
            m_wait->setProgress(
                m_dataModule.message(msg::RSImportCode).arg(cnst::fromCp1251(state->key).left(20)));
        } else {
            m_wait->setProgress(
                m_dataModule.message(msg::RSImportLines).arg(QLocale().toString(qulonglong{done})));
        }
    });
    refresh->start(kProgressRefreshMs);

    runDatabaseWork(
        m_dataModule, this,
        [reg, prepare = std::move(prepare), state](db::Connection& connection) {
            // Runs before the write transaction is opened, so a bad file fails without having
            // started one, and slow reading holds no locks. Until it returns, total stays 0. All
            // rows then go through a single transaction.
            const ImportParameters parameters = prepare();
            state->total = parameters.size();
            db::Transaction update(connection, db::TransactionMode::Write);
            importReference(update, reg, parameters,
                            [state](std::size_t done, std::size_t, const std::string& key) {
                                state->done = done;
                                std::lock_guard lock(state->mutex);
                                state->key = key;
                            });
        },
        [this, reg](std::exception_ptr failure) {
            // Everything is committed or rolled back by now; the wait window goes before any box.
            delete m_wait;
            m_busy = false;
            if (failure) {
                try {
                    // Rethrown to sort by type: a problem with the file gets the import's own
                    // message, anything else the general report for background work.
                    std::rethrow_exception(failure);
                } catch (const ReferenceFileError& error) {
                    m_dataModule.showMessage(
                        errors::MessageKind::Error,
                        m_dataModule.message(msg::RSImportFailed).arg(QString::fromLocal8Bit(error.what())));
                } catch (...) {
                    reportWorkFailure(m_dataModule, std::current_exception());
                }
                emit importFinished(false);
                return;
            }
            m_dataModule.showMessage(errors::MessageKind::Information,
                                     m_dataModule.message(msg::RSImportComplete));
            // Comes before the signal, so listeners already find the new rows.
            reread(reg);
            emit importFinished(true);
        });
    return true;
}

void ReferenceCommands::addSheetImport(EditableGrid* grid) {
    QAction* item = grid->contextMenu()->addAction(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet")),
                                                   QStringLiteral("Импорт из Excel"));
    item->setObjectName(QStringLiteral("miImportSheetTariff"));
    connect(grid->contextMenu(), &QMenu::aboutToShow, this,
            [this, item] { item->setEnabled(allowed(ReferenceRegister::Tariff) && !m_busy); });
    connect(item, &QAction::triggered, this, [this, grid] {
        grid->finishEditing();
        if (!grid->tableModel().post() || refuseWithoutRight(ReferenceRegister::Tariff) || m_busy)
            return;
        const QString path = askWorkbook();
        if (!path.isEmpty())
            importSheet(path);
    });
}

// Works in two stages. A worker reads the active sheet without touching the database; back on the
// window's thread the user assigns the columns and confirms, and runImport does the writing. The
// sheet is shared, so it outlives this call and stays alive until the second worker has used it.
bool ReferenceCommands::importSheet(const QString& path) {
    if (refuseWithoutRight(ReferenceRegister::Tariff) || m_busy)
        return false;
    m_busy = true;
    showWait();
    auto sheet = std::make_shared<WorkbookSheet>();
    runOnWorker(
        this, [path, sheet] { *sheet = readActiveSheet(path); },
        [this, sheet, path](std::exception_ptr failure) {
            delete m_wait;
            // Has to be cleared before the second stage, because runImport refuses to start while
            // m_busy is set. It raises the flag and opens a wait window again for itself.
            m_busy = false;
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    m_dataModule.showMessage(errors::MessageKind::Error,
                                             m_dataModule.message(msg::RSWorkbookUnreadable)
                                                 .arg(path, QString::fromLocal8Bit(error.what())));
                }
                emit importFinished(false);
                return;
            }
            // A header row alone: nothing to choose from, nothing to import.
            if (sheet->rows <= 1) {
                emit importFinished(false);
                return;
            }
            const std::optional<TariffColumns> columns = askColumns(sheetHeaders(*sheet));
            // importSheet returned true long ago, so cancelling, an incomplete choice of columns
            // or a "no" to the question must be told through the signal.
            if (!columns || !columns->complete() || !m_dataModule.confirm()) {
                emit importFinished(false);
                return;
            }
            runImport(ReferenceRegister::Tariff,
                      [sheet, columns = *columns, source = QFileInfo(path).fileName().toStdString()] {
                          return tariffSheetParameters(*sheet, columns, source);
                      });
        });
    return true;
}

QString ReferenceCommands::defaultAskWorkbook() {
    return QFileDialog::getOpenFileName(
        m_window, QStringLiteral("Импорт из Excel"), QString(),
        QStringLiteral(
            "Файл Microsoft Excel (*.xls *.xlsx);;OpenDocument (*.ods);;Все таблицы (*.xls *.xlsx *.ods)"));
}

std::optional<TariffColumns> ReferenceCommands::defaultAskColumns(const QStringList& headers) {
    TfImportTariff dialog(headers, m_window);
    m_translator.translate(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.columns();
}

void ReferenceCommands::addSheetExport(EditableGrid* grid, ReferenceRegister reg) {
    QAction* item = grid->contextMenu()->addAction(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet")),
                                                   QStringLiteral("Экспорт в Excel"));
    item->setObjectName(QStringLiteral("miExportSheet") + QString::fromUtf8(infoOf(reg).name));
    connect(grid->contextMenu(), &QMenu::aboutToShow, this,
            [this, item, reg] { item->setEnabled(allowed(reg) && !m_busy); });
    connect(item, &QAction::triggered, this, [this, grid, reg] {
        grid->finishEditing();
        if (grid->tableModel().post())
            exportGrid(*grid, reg);
    });
}

// Writes the grid to a temporary workbook and hands it to finishWorkbookExport, whose result is
// returned. Empty when the right is missing, a job is running, the grid has no rows or no
// temporary file can be made. Unlike the imports, it returns only when the file is done.
QString ReferenceCommands::exportGrid(EditableGrid& grid, ReferenceRegister reg) {
    if (refuseWithoutRight(reg) || m_busy)
        return {};
    const EditableTableModel& model = grid.tableModel();
    if (model.rowCount() == 0) {
        m_dataModule.showMessage(errors::MessageKind::Warning,
                                 m_dataModule.message(msg::RSCollectionDataAbsent));
        return {};
    }
    // The visible columns in the grid's order, with their titles and widths in characters.
    const std::vector<XlsxColumn> columns = visibleXlsxColumns(grid, [&](int logical, XlsxColumn& column) {
        const FieldDef& field = model.field(logical);
        column.title = field.title;
        // Keeps the width within 4 to 255 characters: a column of 2 becomes 4, one of 300 becomes
        // 255, and 40 stays.
        column.width = std::clamp(column.width, 4, 255);
        // A field with a list of choices skips the switch and keeps the kind the column came with,
        // even if the field itself is an Integer.
        if (field.choices.empty())
            switch (field.kind) {
            case FieldKind::Integer:
            case FieldKind::Flag:
                column.kind = XlsxCellKind::Integer;
                break;
            case FieldKind::Double:
                column.kind = XlsxCellKind::Number;
                break;
            case FieldKind::Date:
                column.kind = XlsxCellKind::Date;
                break;
            case FieldKind::Time:
                column.kind = XlsxCellKind::Time;
                break;
            default: // texts, the colour's caption in its colour, timestamps as shown
                column.kind = XlsxCellKind::Text;
                break;
            }
    });
    // Obtained before m_busy and the wait window are set, so a failure here has nothing to undo.
    const std::string path = GridXlsxExport::temporaryWorkbookPath(QString::fromUtf8(infoOf(reg).name));
    if (path.empty()) {
        m_dataModule.showMessage(
            errors::MessageKind::Error,
            QStringLiteral("Не могу создать временный файл в папке %1").arg(QDir::tempPath()));
        return {};
    }
    // Written off the window's thread; the window takes no input meanwhile, so the rows stay.
    m_busy = true;
    showWait();
    GridXlsxExport::Result result;
    auto rowsDone = std::make_shared<std::atomic<int>>(0);
    // The lambda uses the model, columns, path and result by reference. That works because this
    // function doesn't leave until the thread has ended; an early return after start() would leave
    // it with dangling references.
    QThread* thread = QThread::create([&] {
        result = GridXlsxExport::write(model, columns, path, [rowsDone](int rows) {
            rowsDone->store(rows);
            return true;
        });
    });
    auto* refresh = new QTimer(m_wait);
    connect(refresh, &QTimer::timeout, m_wait,
            [this, rowsDone] { m_wait->setProgress(QLocale().toString(rowsDone->load())); });
    refresh->start(kProgressRefreshMs);
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // Timers and painting go on, so the progress moves, but clicks and keys are held back until a
    // later event loop takes them. That keeps the user from editing the model while the thread
    // reads it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted slightly before the thread has really ended, and destroying a QThread
    // that still runs aborts the program. After wait() the result can also be read without a lock.
    thread->wait();
    delete thread;
    delete m_wait;
    m_busy = false;
    return finishWorkbookExport(m_dataModule, path, result, openWorkbook);
}

void ReferenceCommands::reread(ReferenceRegister reg) {
    // The last branch stands for account codes and would also catch a register added without a
    // line here.
    m_data.reread(reg == ReferenceRegister::Tariff    ? SettingsPage::Tariff
                  : reg == ReferenceRegister::CoLine  ? SettingsPage::CO
                  : reg == ReferenceRegister::ExtLine ? SettingsPage::EXT
                  : reg == ReferenceRegister::Price   ? SettingsPage::TariffPlan
                                                      : SettingsPage::AccountCode);
}

} // namespace ats::client
