/*
 * Fills two menus from the templates found under the report folder and turns a clicked template,
 * or the print of the call log, into a preview or a designer window. Both routes meet in show,
 * which loads the template and then either opens the designer or passes template and inputs to
 * prepareAndShow. There the layout runs on a worker, while progress counts and the cancel flag
 * cross the threads as atomics in a shared block. m_progress doubles as the busy flag: while its
 * dialog exists, a further report is turned away. rebuild recreates the items from the state kept
 * in m_menus.
 */
#include "client/windows/ReportMenus.h"

#include "client/core/BackgroundWork.h"
#include "client/core/DataModule.h"
#include "client/reports/CommandLineReport.h"
#include "client/reports/ReportFolder.h"
#include "client/reports/ReportTexts.h"
#include "client/windows/TfReportDesigner.h"
#include "client/windows/TfReportPreview.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/Transaction.h"
#include "shared/widgets/Translator.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <climits>

namespace ats::client {

namespace {

// The minimum duration by which QProgressDialog judges whether the work is long enough to be
// shown.
constexpr int kProgressDelayMs = 400;
constexpr int kProgressRefreshMs = 100;

} // namespace

// The extensions must be set before the first rebuild, which scans by them. m_canEdit is still
// false there, so the edit item is missing until setCanEdit(true).
ReportMenus::ReportMenus(DataModule& dataModule, QMenuBar* bar, QWidget* window,
                         const lang::Translator& translator)
    : QObject(window), m_dataModule(dataModule), m_window(window), m_translator(translator) {
    m_menus[Banded].menu = bar->addMenu(QStringLiteral("Отчеты"));
    m_menus[Banded].menu->setObjectName(QStringLiteral("miReports"));
    m_menus[Banded].extension = QLatin1String(reports::kBandedExtension);
    m_menus[PlainText].menu = bar->addMenu(QStringLiteral("Отчеты (пред.версия)"));
    m_menus[PlainText].menu->setObjectName(QStringLiteral("miReportsOld"));
    m_menus[PlainText].extension = QLatin1String(reports::kPlainTextExtension);
    rebuild(Banded);
    rebuild(PlainText);
    m_translateOnRebuild = true; // the window translates itself once it is built
}

ReportMenus::~ReportMenus() = default;

// Decoded from the settings at each call, not cached.
QString ReportMenus::reportFolder() const {
    return cnst::fromCp1251(m_dataModule.settings().PathFrf);
}

// Losing the right ends design mode in both menus, so a later click cannot open the designer.
// Gaining it only brings the edit item back, unchecked.
void ReportMenus::setCanEdit(bool canEdit) {
    m_canEdit = canEdit;
    if (!canEdit)
        m_menus[Banded].designMode = m_menus[PlainText].designMode = false;
    rebuild(Banded);
    rebuild(PlainText);
}

// Without the edit right a request for design mode is stored as false. The rebuild brings the
// item's check mark in line.
void ReportMenus::setDesignMode(Kind kind, bool on) {
    m_menus[kind].designMode = on && m_canEdit;
    rebuild(kind);
}

// Recurses into folders: each becomes a submenu filled the same way. The handlers hold no design
// mode; show looks it up at the click.
void ReportMenus::fill(Kind kind, QMenu* menu, const std::vector<reports::ReportMenuNode>& nodes) {
    for (const reports::ReportMenuNode& node : nodes) {
        if (node.isFolder()) {
            fill(kind, menu->addMenu(node.caption), node.children);
            continue;
        }
        QAction* item = menu->addAction(node.caption);
        item->setData(node.path);
        // The path is captured by value because the nodes are a temporary of rebuild, gone by the
        // time of a click.
        connect(item, &QAction::triggered, this,
                [this, kind, path = node.path] { openTemplate(kind, path); });
    }
}

// clear() deletes the actions the menu owns, so pointers to its items do not outlive a rebuild.
void ReportMenus::rebuild(Kind kind) {
    QMenu* menu = m_menus[kind].menu;
    menu->clear();
    fill(kind, menu,
         reports::scanReportFolder(reports::menuRootPath(reportFolder()), m_menus[kind].extension));
    menu->addSeparator();
    // Keeps the object names of the two menus apart, such as miReReadReports and
    // miReReadReportsOld.
    const QString suffix = kind == Banded ? QString() : QStringLiteral("Old");
    if (m_canEdit) {
        QAction* edit = menu->addAction(QStringLiteral("Редактировать отчёты"));
        edit->setObjectName(QStringLiteral("miEditReports") + suffix);
        edit->setCheckable(true);
        edit->setChecked(m_menus[kind].designMode);
        // Connected after setChecked, so restoring the mark does not run the handler. The handler
        // only stores the flag; a rebuild at this point would delete the action during its own
        // signal.
        connect(edit, &QAction::toggled, this, [this, kind](bool on) { m_menus[kind].designMode = on; });
    }
    QAction* reread = menu->addAction(QStringLiteral("Перечитать список"));
    reread->setObjectName(QStringLiteral("miReReadReports") + suffix);
    // The menu is rebuilt after the click has been handled (the item belongs to it).
    connect(reread, &QAction::triggered, this, [this, kind] {
        QMetaObject::invokeMethod(
            this, [this, kind] { rebuild(kind); }, Qt::QueuedConnection);
    });
    // The fixed items in the window's language (the templates' captions are file names).
    if (m_translateOnRebuild)
        m_translator.translate(m_window);
}

// Without a filter source the default filter is used. Null rows are skipped, so no null dataset is
// set under either name.
reports::ReportInputs ReportMenus::inputs(std::shared_ptr<const reports::ReportDataset> printRows) const {
    const reports::LogFilter filter = m_filter ? m_filter() : reports::LogFilter{};
    reports::ReportInputs inputs = reports::reportInputs(m_dataModule, filter);
    if (m_log)
        if (auto rows = m_log())
            inputs.setDataset(QStringLiteral("MAIN_frxList1"), std::move(rows));
    if (printRows)
        inputs.setDataset(QStringLiteral("frxDBDataset1"), std::move(printRows));
    return inputs;
}

void ReportMenus::show(const QString& path, std::shared_ptr<const reports::ReportDataset> printRows,
                       Kind kind) {
    std::shared_ptr<const reports::ReportTemplate> layout;
    try {
        layout = std::make_shared<const reports::ReportTemplate>(reports::loadTemplate(path));
    } catch (const reports::TemplateError& error) {
        m_dataModule.showMessage(errors::MessageKind::Error,
                                 reports::reportMessage(reports::rt::TemplateUnusable)
                                     .arg(QDir::toNativeSeparators(path), QString::fromUtf8(error.what())));
        if (!m_menus[kind].designMode)
            return; // the designer opens anyway, to mend it
    }
    // After a failed load layout is null, which only design mode lets through. This branch must
    // therefore return before prepareAndShow, which dereferences it.
    if (m_menus[kind].designMode) {
        // The designer gets a function instead of finished inputs, so each call picks up the
        // filter and log rows of that moment. The captured printRows stay alive as long as the
        // function does.
        auto* designer = new TfReportDesigner(
            m_dataModule, path, reportFolder(), [this, printRows] { return inputs(printRows); }, m_window);
        // With a parent and without this flag the designer would be embedded in the window as a
        // child widget.
        designer->setWindowFlag(Qt::Window);
        m_translator.translate(designer);
        connect(designer, &TfReportDesigner::saved, this, [this] {
            rebuild(Banded);
            rebuild(PlainText);
        });
        designer->show();
        m_lastDesigner = designer;
        return;
    }
    prepareAndShow(layout, path, inputs(std::move(printRows)));
}

// Needs a non-null layout. The preview is opened later, from the completion handler.
void ReportMenus::prepareAndShow(std::shared_ptr<const reports::ReportTemplate> layout, const QString& path,
                                 reports::ReportInputs inputs) {
    if (m_progress) // one report at a time; its progress is on screen
        return;
    // The work reads only what it is handed: the rows and look-ups copied here, and the template's
    // queries through an attachment of its own.
    struct Shared {
        std::atomic<std::size_t> done{0};
        std::atomic<std::size_t> total{0};
        std::atomic<bool> cancelled{false};
        // Not atomic: only the completion handler writes and reads it, after the work has ended.
        std::shared_ptr<const reports::PreparedReport> prepared;
    };
    // Shared ownership, because the progress callback, the timer and the completion handler all
    // outlast this call.
    auto shared = std::make_shared<Shared>();
    // Called by the work; returning false asks it to stop.
    inputs.progress = [shared](std::size_t done, std::size_t total) {
        shared->done = done;
        shared->total = total;
        return !shared->cancelled;
    };

    m_progress = new QProgressDialog(m_window);
    m_progress->setObjectName(QStringLiteral("dlgReportProgress"));
    m_progress->setWindowTitle(layout->title);
    m_progress->setLabelText(QStringLiteral("Подготовка отчёта..."));
    m_progress->setCancelButtonText(QStringLiteral("Отмена"));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(kProgressDelayMs);
    // Otherwise reaching the maximum would reset and hide the dialog before the completion handler
    // has run.
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    // An empty range shows a busy bar until the work has given a total.
    m_progress->setRange(0, 0);
    // Only raises the flag. The dialog object stays, and isPreparing() with it, until the work has
    // noticed and ended.
    connect(m_progress, &QProgressDialog::canceled, this, [shared] { shared->cancelled = true; });
    // A child of the dialog, so deleting the dialog also ends the refresh.
    auto* refresh = new QTimer(m_progress);
    connect(refresh, &QTimer::timeout, m_progress, [progress = m_progress.data(), shared] {
        // The counts are capped before they are narrowed to int. With done 30 and total 120 the
        // bar gets the range 0 to 120 and the value 30.
        const auto total = static_cast<int>(std::min<std::size_t>(shared->total, INT_MAX));
        if (total > 0) {
            progress->setRange(0, total);
            progress->setValue(static_cast<int>(std::min<std::size_t>(shared->done, INT_MAX)));
        } else {
            progress->setValue(0);
        }
    });
    refresh->start(kProgressRefreshMs);

    const auto done = [this, shared, path](std::exception_ptr failure) {
        // Comes first on every outcome: it clears the QPointer, so the next report can start, and
        // takes the modal dialog away before a message or preview appears.
        delete m_progress;
        if (failure) {
            // An exception_ptr can only be examined by rethrowing it. A cancel ends silently, a
            // ReportError is told with the template's path, and the rest goes to
            // reportWorkFailure.
            try {
                std::rethrow_exception(failure);
            } catch (const reports::ReportCancelled&) {
                return;
            } catch (const reports::ReportError& error) {
                m_dataModule.showMessage(errors::MessageKind::Error,
                                         reports::reportMessage(reports::rt::TemplateFailed)
                                             .arg(QDir::toNativeSeparators(path), error.text()));
                return;
            } catch (...) {
                reportWorkFailure(m_dataModule, std::current_exception());
                return;
            }
        }
        auto* preview = new TfReportPreview(m_dataModule, shared->prepared, m_window);
        preview->setWindowFlag(Qt::Window);
        m_translator.translate(preview);
        preview->show();
        m_lastPreview = preview;
        emit previewShown(preview);
    };
    prepareReportOffThread(
        m_dataModule, this, layout, std::move(inputs),
        [shared, done](std::shared_ptr<const reports::PreparedReport> prepared, std::exception_ptr failure) {
            // Must be stored before done runs, which reads it for the preview.
            shared->prepared = std::move(prepared);
            done(failure);
        });
}

void prepareReportOffThread(
    DataModule& dataModule, QObject* context, std::shared_ptr<const reports::ReportTemplate> layout,
    reports::ReportInputs inputs,
    std::function<void(std::shared_ptr<const reports::PreparedReport>, std::exception_ptr)> done) {
    // A slot shared by two separate lambdas: the work fills it and finish reads it afterwards. On
    // failure finish passes null with the exception.
    auto result = std::make_shared<std::shared_ptr<const reports::PreparedReport>>();
    auto finish = [result, done = std::move(done)](std::exception_ptr failure) {
        done(failure ? nullptr : *result, failure);
    };
    // Drops the runner that came with the inputs, so the work cannot query through it.
    inputs.runQuery = nullptr;
    // A template without queries is laid out without taking a database connection.
    if (layout->queries.empty()) {
        runOnWorker(
            context,
            [layout, inputs = std::move(inputs), result] {
                *result =
                    std::make_shared<const reports::PreparedReport>(reports::prepareReport(layout, inputs));
            },
            std::move(finish));
        return;
    }
    runDatabaseWork(
        dataModule, context,
        [layout, inputs = std::move(inputs), result](db::Connection& connection) mutable {
            // The transaction has to stay open until prepareReport returns, since the queries run
            // through it during the layout.
            db::Transaction read(connection, db::TransactionMode::Read);
            inputs.runQuery = reports::queryRunner(read);
            *result = std::make_shared<const reports::PreparedReport>(reports::prepareReport(layout, inputs));
        },
        std::move(finish));
}

// A path without this menu's extension is ignored silently; upper or lower case does not matter.
void ReportMenus::openTemplate(Kind kind, const QString& path) {
    if (!path.endsWith(m_menus[kind].extension, Qt::CaseInsensitive))
        return;
    show(path, nullptr, kind);
}

// Skips openTemplate's extension check. Banded decides whose design mode applies.
void ReportMenus::printLog(std::shared_ptr<const reports::ReportDataset> rows) {
    show(reports::printTemplatePath(reportFolder()), std::move(rows), Banded);
}

} // namespace ats::client
