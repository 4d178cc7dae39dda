/*
 * Shows a finished report page by page, with zoom, printing and export. The page view, the
 * printing and the export read the same shared report, which is not replaced while the window
 * lives. The toolbar's page controls go through showPage(), which keeps the view, the page box and
 * the status bar in step. Printing draws the pages on the window's thread, while exporting runs on
 * a worker that reports back through queued calls, a shared cancel flag and a handler run at the
 * end.
 */
#include "client/windows/TfReportPreview.h"

#include "client/core/BackgroundWork.h"
#include "client/core/DataModule.h"
#include "client/reports/ReportExport.h"
#include "client/reports/ReportPainter.h"
#include "client/reports/ReportTexts.h"
#include "client/windows/ReportPageView.h"
#include "client/windows/ToolIcons.h"
#include "client/windows/WindowPlacement.h"
#include "shared/cnst/Codepage.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <atomic>

namespace ats::client {

// The report must not be null, as its title and page count are read during construction.
// showPage(0) comes last because it needs both the page box from buildToolBar() and the report in
// the view.
TfReportPreview::TfReportPreview(DataModule& dataModule,
                                 std::shared_ptr<const reports::PreparedReport> report, QWidget* parent)
    : QMainWindow(parent), m_dataModule(dataModule), m_report(std::move(report)) {
    setObjectName(QStringLiteral("TfReportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Просмотр: %1").arg(m_report->layout->title));
    m_view = new ReportPageView;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sbPages"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter);
    // The scroll area takes ownership of the view, which was created without a parent.
    m_scroll->setWidget(m_view);
    setCentralWidget(m_scroll);
    buildToolBar();
    m_view->followWidthOf(m_scroll->viewport());
    m_view->setReport(m_report);
    resize(1000, 760);
    restorePlacement(m_dataModule, this);
    showPage(0);
}

TfReportPreview::~TfReportPreview() = default;

void TfReportPreview::buildToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Просмотр"));
    bar->setObjectName(QStringLiteral("tbPreview"));
    bar->setMovable(false);
    // Takes the icon from the desktop's theme, or the style's own picture where the theme has
    // none.
    const auto icon = [this](const char* theme, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(fallback));
    };
    QAction* first =
        bar->addAction(icon("go-first", QStyle::SP_MediaSkipBackward), QStringLiteral("Первая страница"));
    first->setObjectName(QStringLiteral("btFirstPage"));
    first->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
    connect(first, &QAction::triggered, this, [this] { showPage(0); });
    QAction* previous =
        bar->addAction(icon("go-previous", QStyle::SP_ArrowLeft), QStringLiteral("Предыдущая страница"));
    previous->setObjectName(QStringLiteral("btPriorPage"));
    previous->setShortcut(QKeySequence(Qt::Key_PageUp));
    connect(previous, &QAction::triggered, this, [this] { showPage(m_view->page() - 1); });
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("edPage"));
    // The box counts pages from 1 and the view from 0. A report of 12 pages gives the range 1 to
    // 12, and one without pages still gets 1 to 1.
    m_pageBox->setRange(1, std::max<int>(1, static_cast<int>(m_report->pages.size())));
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(QStringLiteral(" из %1 ").arg(m_report->pages.size()), bar);
    bar->addWidget(m_pageCount);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int value) { showPage(value - 1); });
    QAction* next =
        bar->addAction(icon("go-next", QStyle::SP_ArrowRight), QStringLiteral("Следующая страница"));
    next->setObjectName(QStringLiteral("btNextPage"));
    next->setShortcut(QKeySequence(Qt::Key_PageDown));
    connect(next, &QAction::triggered, this, [this] { showPage(m_view->page() + 1); });
    QAction* last =
        bar->addAction(icon("go-last", QStyle::SP_MediaSkipForward), QStringLiteral("Последняя страница"));
    last->setObjectName(QStringLiteral("btLastPage"));
    last->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    connect(last, &QAction::triggered, this, [this] { showPage(m_view->pageCount() - 1); });
    bar->addSeparator();

    QAction* zoomOut = bar->addAction(toolIcon("zoom-out", DrawnIcon::ZoomOut), QStringLiteral("Уменьшить"));

    zoomOut->setObjectName(QStringLiteral("btZoomOut"));
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    connect(zoomOut, &QAction::triggered, this, [this] {
        // A zoom step ends the fit-to-width mode and starts from the zoom in use. The two buttons
        // undo each other: 1.0 / 1.25 = 0.8, and 0.8 * 1.25 = 1.0.
        m_view->setFitWidth(false);
        m_view->setZoom(m_view->zoom() / 1.25);
    });
    QAction* zoomIn = bar->addAction(toolIcon("zoom-in", DrawnIcon::ZoomIn), QStringLiteral("Увеличить"));
    zoomIn->setObjectName(QStringLiteral("btZoomIn"));
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    connect(zoomIn, &QAction::triggered, this, [this] {
        m_view->setFitWidth(false);
        m_view->setZoom(m_view->zoom() * 1.25);
    });
    QAction* fit =
        bar->addAction(toolIcon("zoom-fit-width", DrawnIcon::FitWidth), QStringLiteral("По ширине"));
    fit->setObjectName(QStringLiteral("btFitWidth"));
    connect(fit, &QAction::triggered, this, [this] { m_view->setFitWidth(true); });
    QAction* actual =
        bar->addAction(toolIcon("zoom-original", DrawnIcon::ActualSize), QStringLiteral("100%"));
    actual->setObjectName(QStringLiteral("btActualSize"));
    connect(actual, &QAction::triggered, this, [this] {
        m_view->setFitWidth(false);
        m_view->setZoom(1.0);
    });
    bar->addSeparator();

    QAction* printAction =
        bar->addAction(toolIcon("document-print", DrawnIcon::Print), QStringLiteral("Печать..."));
    printAction->setObjectName(QStringLiteral("btPrint"));
    printAction->setShortcut(QKeySequence::Print);
    connect(printAction, &QAction::triggered, this, &TfReportPreview::print);

    auto* exportButton = new QToolButton(bar);
    exportButton->setObjectName(QStringLiteral("btExport"));
    exportButton->setIcon(toolIcon("document-save-as", DrawnIcon::Export));
    exportButton->setText(QStringLiteral("Экспорт"));
    exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own, so a click opens the list of formats at once.
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(exportButton);
    // The menu follows allExportFormats(), one item per format. The format is captured by value
    // because the loop variable is gone by the time an item is chosen.
    for (reports::ExportFormat format : reports::allExportFormats())
        connect(exportMenu->addAction(reports::exportFileFilter(format)), &QAction::triggered, this,
                [this, format] { chooseExport(format); });
    exportButton->setMenu(exportMenu);
    bar->addWidget(exportButton);

    QAction* close = bar->addAction(toolIcon("window-close", DrawnIcon::Close), QStringLiteral("Закрыть"));

    close->setObjectName(QStringLiteral("btClose"));
    // A main window does not react to Escape by itself as a dialog does. The action goes through
    // close(), so closeEvent() still stores the placement.
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(close, &QAction::triggered, this, &QWidget::close);
}

// The page is read back from the view for the box and the status text, because the buttons simply
// ask for one page less or more, even at either end of the report.
void TfReportPreview::showPage(int page) {
    m_view->setPage(page);
    // Without the blocker setValue() would emit valueChanged, whose handler calls showPage()
    // again.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(m_view->page() + 1);
    statusBar()->showMessage(
        QStringLiteral("Страница %1 из %2").arg(m_view->page() + 1).arg(m_view->pageCount()));
}

void TfReportPreview::closeEvent(QCloseEvent* event) {
    savePlacement(m_dataModule, this);
    QMainWindow::closeEvent(event);
}

void TfReportPreview::print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_report->layout->title);
    // The paper size comes from the report and the margins are set to zero, so that a printed page
    // and a report page cover the same area and one scale serves both directions.
    printer.setPageSize(
        QPageSize(QSizeF(m_report->pageWidthMm(), m_report->pageHeightMm()), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setFromTo(1, static_cast<int>(m_report->pages.size()));
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The printer counts pages from 1, the report from 0. With 5 pages, a chosen range of 2 to 99
    // becomes from = 1 and to = 4, the last page. Without a page range or the current page chosen,
    // the whole report is printed.
    int from = 0, to = static_cast<int>(m_report->pages.size()) - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = std::max(0, printer.fromPage() - 1);
        to = std::min(to, printer.toPage() - 1);
    } else if (printer.printRange() == QPrinter::CurrentPage)
        from = to = m_view->page();
    QPainter painter;
    // Fails when the printer cannot start the job; nothing has been drawn by then, so a message is
    // enough.
    if (!painter.begin(&printer)) {
        m_dataModule.showMessage(errors::MessageKind::Error,
                                 reports::reportMessage(reports::rt::PrinterNotStarted));
        return;
    }
    // The value set after a page is its index plus one, so the end is to + 1: for the indexes 1 to
    // 3 the bar runs from 1 to 4 and is full only after the last page.
    QProgressDialog progress(QStringLiteral("Печать..."), QStringLiteral("Отмена"), from, to + 1, this);
    // Needed for Cancel to work: the loop below holds the window's thread, and setValue() handles
    // waiting events only when the dialog is modal.
    progress.setWindowModality(Qt::WindowModal);
    // Dots per inch to dots per millimetre: at 600 dpi this is about 23.62, so a page 210 mm wide
    // takes about 4961 dots.
    const double pxPerMm = printer.resolution() / 25.4;
    reports::keepPageBuffersInHeap();
    reports::PageDrawer drawer(painter, *m_report, pxPerMm);
    for (int page = from; page <= to; ++page) {
        // begin() has already opened the first page, so a new one is asked for only between pages;
        // otherwise the print would start with a blank sheet.
        if (page > from)
            printer.newPage();
        drawer.draw(page);
        progress.setValue(page + 1);
        if (progress.wasCanceled()) {
            // Asks the printer to drop the job; the pages not yet drawn are skipped, and the
            // painter is still ended below.
            printer.abort();
            break;
        }
    }
    painter.end();
}

void TfReportPreview::chooseExport(reports::ExportFormat format) {
    const QString folder = QString::fromStdString(m_dataModule.programDir().string());
    const QString suggested = QDir(folder).filePath(reports::exportFileName(format));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт"), suggested,
                                                      reports::exportFileFilter(format));
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty())
        exportTo(format, path);
}

void TfReportPreview::exportTo(reports::ExportFormat format, const QString& path) {
    // On the heap because this method returns while the export is still running; the handler at
    // the end deletes it.
    auto* progress =
        new QProgressDialog(QStringLiteral("Экспорт в %1...").arg(QDir::toNativeSeparators(path)),
                            QStringLiteral("Отмена"), 0, static_cast<int>(m_report->pages.size()), this);
    progress->setObjectName(QStringLiteral("dlgExportProgress"));
    progress->setWindowModality(Qt::WindowModal);
    // An export that is done sooner does not make the dialog flash up.
    progress->setMinimumDuration(300);
    // Set by the dialog on the window's thread and read by the worker, hence atomic; the shared
    // pointer keeps it alive for whichever side finishes last.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    connect(progress, &QProgressDialog::canceled, this, [cancel] { *cancel = true; });
    reports::ExportOptions options;
    // The setting is read before the work starts, so the worker uses its own copy of the options
    // and does not reach into the data module.
    options.textInCp1251 = m_dataModule.settings().Export_TextInCp1251;
    QPointer<QProgressDialog> guard(progress);
    options.progress = [guard, cancel](int done, int) {
        // This runs on the worker, but a widget may be touched only on its own thread, so the
        // value is sent there as a queued call and the worker does not wait for it.
        QMetaObject::invokeMethod(
            guard,
            [guard, done] {
                if (guard)
                    guard->setValue(done);
            },
            Qt::QueuedConnection);
        // False asks the export to stop, so a cancel takes effect at the next progress report.
        return !*cancel;
    };
    // The worker writes it before it ends and the handler reads it afterwards, so it needs no
    // lock.
    auto error = std::make_shared<QString>();
    runOnWorker(
        this,
        [report = m_report, format, path, options, error] {
            // The work holds its own reference to the report, so the pages stay valid even if the
            // window closes. An ExportError is turned into text here; any other exception leaves
            // the work and reaches the handler as its failure.
            try {
                reports::exportReport(*report, format, path, options);
            } catch (const reports::ExportError& e) {
                *error = e.text();
            }
        },
        [this, guard, error, path](std::exception_ptr failure) {
            // The dialog is a child of the window and may already be destroyed with it.
            if (guard)
                guard->deleteLater();
            // An exception other than ExportError is handled first; after that, an empty text
            // means that the worker caught no export error.
            if (failure)
                reportWorkFailure(m_dataModule, failure);
            else if (!error->isEmpty())
                m_dataModule.showMessage(errors::MessageKind::Error, *error);
            else
                statusBar()->showMessage(QStringLiteral("Сохранено: %1").arg(QDir::toNativeSeparators(path)),
                                         8000);
        });
}

} // namespace ats::client
