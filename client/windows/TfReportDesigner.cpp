/*
 * Edits one report template as plain text beside a preview of its pages. An edit restarts a timer
 * that ends in refresh(), which parses the text on the window's thread and has it laid out off it;
 * layoutDone() then brings the pages into the view. m_layoutCancel ties these steps together:
 * while it is set a layout is running, and a newer refresh() cancels that one and leaves
 * m_refreshAgain for layoutDone() to act on. A fault goes to the status label while the last good
 * pages stay. Both ways of saving end in writeTo(), which also makes the written path the current
 * one.
 */
#include "client/windows/TfReportDesigner.h"

#include "client/core/BackgroundWork.h"
#include "client/core/DataModule.h"
#include "client/reports/ReportTemplate.h"
#include "client/reports/ReportTexts.h"
#include "client/windows/ReportMenus.h"
#include "client/windows/ReportPageView.h"
#include "client/windows/WindowPlacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>

namespace ats::client {

// The status labels, the timer and the connections must exist before the template is loaded:
// loading changes the text, and the first refresh() at the end may already have a fault to show.
TfReportDesigner::TfReportDesigner(DataModule& dataModule, QString path, QString reportFolder,
                                   InputsSource inputs, QWidget* parent)
    : QMainWindow(parent), m_dataModule(dataModule), m_path(std::move(path)),
      m_reportFolder(std::move(reportFolder)), m_inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("TfReportDesigner"));
    // Closing destroys the window, so code that may run after that has to hold it by a QPointer,
    // as refresh() does.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* splitter = m_splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("spDesigner"));
    m_editor = new QPlainTextEdit(splitter);
    m_editor->setObjectName(QStringLiteral("edTemplate"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
    m_view = new ReportPageView;
    m_scroll = new QScrollArea(splitter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setWidget(m_view);
    splitter->addWidget(m_editor);
    splitter->addWidget(m_scroll);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    QToolBar* bar = addToolBar(QStringLiteral("Шаблон"));
    bar->setObjectName(QStringLiteral("tbDesigner"));
    bar->setMovable(false);
    QAction* saveAction = bar->addAction(
        QIcon::fromTheme(QStringLiteral("document-save"), style()->standardIcon(QStyle::SP_DialogSaveButton)),
        QStringLiteral("Сохранить"));
    saveAction->setObjectName(QStringLiteral("btSave"));
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, &TfReportDesigner::save);
    QAction* saveAsAction = bar->addAction(
        QIcon::fromTheme(QStringLiteral("document-save-as"), style()->standardIcon(QStyle::SP_DriveFDIcon)),
        QStringLiteral("Сохранить как..."));
    saveAsAction->setObjectName(QStringLiteral("btSaveAs"));
    saveAsAction->setShortcut(QKeySequence::SaveAs);
    connect(saveAsAction, &QAction::triggered, this, &TfReportDesigner::saveAs);
    QAction* refreshAction = bar->addAction(
        QIcon::fromTheme(QStringLiteral("view-refresh"), style()->standardIcon(QStyle::SP_BrowserReload)),
        QStringLiteral("Обновить просмотр"));
    refreshAction->setObjectName(QStringLiteral("btRefresh"));
    refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    // Asked for, the refresh also shows the line at fault.
    connect(refreshAction, &QAction::triggered, this, [this] {
        refresh();
        if (m_problemLine > 0) {
            m_editor->setTextCursor(QTextCursor(m_editor->document()->findBlockByNumber(m_problemLine - 1)));
            m_editor->centerCursor();
            m_editor->setFocus();
        }
    });
    bar->addSeparator();
    QAction* previous = bar->addAction(
        QIcon::fromTheme(QStringLiteral("go-previous"), style()->standardIcon(QStyle::SP_ArrowLeft)),
        QStringLiteral("Предыдущая страница"));
    previous->setObjectName(QStringLiteral("btPriorPage"));
    connect(previous, &QAction::triggered, this, [this] { m_view->setPage(m_view->page() - 1); });
    QAction* next = bar->addAction(
        QIcon::fromTheme(QStringLiteral("go-next"), style()->standardIcon(QStyle::SP_ArrowRight)),
        QStringLiteral("Следующая страница"));
    next->setObjectName(QStringLiteral("btNextPage"));
    connect(next, &QAction::triggered, this, [this] { m_view->setPage(m_view->page() + 1); });

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbProblem"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(m_status, 1);
    m_pages = new QLabel(this);
    statusBar()->addPermanentWidget(m_pages);
    m_view->followWidthOf(m_scroll->viewport());

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    // start() on a running timer begins the wait anew, so a burst of typing costs one refresh:
    // edits at 0, 300 and 600 ms give a single one at 1300 ms.
    m_refreshTimer->setInterval(700);
    connect(m_refreshTimer, &QTimer::timeout, this, &TfReportDesigner::refresh);
    connect(m_editor, &QPlainTextEdit::textChanged, m_refreshTimer, qOverload<>(&QTimer::start));
    connect(m_editor->document(), &QTextDocument::modificationChanged, this, &TfReportDesigner::updateTitle);

    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        m_editor->setPlainText(QString::fromUtf8(file.readAll()));
    // The text as loaded is the clean state that the title's star and the question on closing are
    // measured against.
    m_editor->document()->setModified(false);
    resize(1200, 800);
    restorePlacement(m_dataModule, this);
    // The splitter state is binary, so the ini holds it as Base64 under the window's object name,
    // the same section and key closeEvent() writes. Without an entry the two halves keep their
    // equal stretch.
    const std::string split = m_dataModule.ini().readString(objectName().toStdString(), "Splitter", "");
    if (!split.empty())
        m_splitter->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(split)));
    // Called directly because modificationChanged comes only when the flag flips, which opening a
    // file need not cause.
    updateTitle();
    // Gives the first preview without the 700 ms wait, and stops the timer that loading the text
    // may have started.
    refresh();
}

TfReportDesigner::~TfReportDesigner() {
    // The flag is shared with the running work, which holds its own reference, so it stays valid
    // after this window is gone.
    if (m_layoutCancel) // nobody waits for it any more
        m_layoutCancel->store(true);
}

QString TfReportDesigner::problem() const {
    return m_status->text();
}

void TfReportDesigner::updateTitle() {
    setWindowTitle(QStringLiteral("Редактор отчёта: %1%2")
                       .arg(QFileInfo(m_path).fileName(),
                            m_editor->document()->isModified() ? QStringLiteral(" *") : QString()));
}

// Takes a line counted from 1; 0 removes the mark, since the new list replaces the old one. Extra
// selections are not part of the document, so marking neither sets the modified flag nor starts
// another refresh.
void TfReportDesigner::markLine(int line) {
    QList<QTextEdit::ExtraSelection> marks;
    if (line > 0) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(255, 220, 220));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(m_editor->document()->findBlockByNumber(line - 1));
        marks << mark;
    }
    m_editor->setExtraSelections(marks);
}

void TfReportDesigner::showFault(int line, const QString& text) {
    m_status->setText(line > 0 ? reports::reportMessage(reports::rt::DesignerLine).arg(line).arg(text)
                               : text);
    m_status->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problemLine = line;
    markLine(line);
}

void TfReportDesigner::refresh() {
    // F5 can come while the timer is still waiting; left running, it would refresh the same text a
    // second time.
    m_refreshTimer->stop();
    std::shared_ptr<const reports::ReportTemplate> layout;
    try {
        // Shared and const because the layout work reads it off the window's thread and may
        // outlast this window.
        layout = std::make_shared<const reports::ReportTemplate>(
            reports::parseTemplate(m_editor->toPlainText(), reports::kindOfFile(m_path)));
    } catch (const reports::TemplateError& error) {
        showFault(error.line(), error.text());
        return;
    }
    if (m_layoutCancel) {
        // A layout of older text is still running: it stops, and this one follows it.
        m_layoutCancel->store(true);
        // Only a flag is needed, because the next refresh() reads the editor again: three calls
        // during one layout lead to one more run, over the newest text.
        m_refreshAgain = true;
        return;
    }
    // Laid out off the window's thread; the preview shows the last good layout meanwhile.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_layoutCancel = cancel;
    // The inputs are fetched anew for each layout, here on the window's thread, and then moved
    // into the work.
    reports::ReportInputs inputs = m_inputs();
    // Returning false tells the layout to stop. The lambda holds the flag and not the window,
    // which may be gone by then.
    inputs.progress = [cancel](std::size_t, std::size_t) { return !cancel->load(); };
    QPointer<TfReportDesigner> self(this);
    // The application is the work's context: the designer may be closed before the work ends.
    prepareReportOffThread(
        m_dataModule, QCoreApplication::instance(), layout, std::move(inputs),
        [self](std::shared_ptr<const reports::PreparedReport> prepared, std::exception_ptr failure) {
            // The pointer is null once the window has been destroyed; the result is then dropped.
            if (self)
                self->layoutDone(std::move(prepared), failure);
        });
}

void TfReportDesigner::layoutDone(std::shared_ptr<const reports::PreparedReport> prepared,
                                  std::exception_ptr failure) {
    // Must come before the refresh() below, which would otherwise take the finished layout for a
    // running one, set m_refreshAgain again and start nothing.
    m_layoutCancel.reset();
    // The text has moved on, so pages or failure of the old layout are dropped unseen.
    if (m_refreshAgain) {
        m_refreshAgain = false;
        refresh();
        return;
    }
    if (failure) {
        try {
            // Rethrown to sort it by type: a cancelled layout shows nothing, a report error shows
            // its own text, and anything else is passed to reportWorkFailure() with a general
            // message in the status bar.
            std::rethrow_exception(failure);
        } catch (const reports::ReportCancelled&) {
        } catch (const reports::ReportError& error) {
            showFault(0, error.text());
        } catch (...) {
            reportWorkFailure(m_dataModule, std::current_exception());
            showFault(0, reports::reportMessage(reports::rt::QueryFailed));
        }
        return;
    }
    // Read before the report is replaced, so that the preview returns to the page the user was
    // looking at.
    const int page = m_view->page();
    m_view->setReport(prepared);
    m_view->setPage(page);
    m_status->setText(QString());
    m_status->setStyleSheet(QString());
    m_problemLine = 0;
    markLine(0);
    m_pages->setText(QStringLiteral("Страниц: %1").arg(prepared->pages.size()));
    emit previewUpdated();
}

bool TfReportDesigner::isLayingOut() const noexcept {
    return m_layoutCancel != nullptr;
}

// QSaveFile replaces the target only on commit, so a failed write leaves the former template as it
// was. Path, modified flag and title change only after the commit; false tells closeEvent() to
// keep the window open.
bool TfReportDesigner::writeTo(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_editor->toPlainText().toUtf8()) < 0 ||
        !file.commit()) {
        m_dataModule.showMessage(errors::MessageKind::Error,
                                 reports::reportMessage(reports::rt::CannotWrite)
                                     .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    m_path = path;
    m_editor->document()->setModified(false);
    updateTitle();
    emit saved(path);
    return true;
}

bool TfReportDesigner::save() {
    return writeTo(m_path);
}

bool TfReportDesigner::saveAs() {
    const QString extension = QFileInfo(m_path).suffix();
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить шаблон"),
        m_path.isEmpty() ? QDir(m_reportFolder).filePath(QStringLiteral("miReports"))
                         : QFileInfo(m_path).absoluteFilePath(),
        QStringLiteral("Шаблоны (*.%1)").arg(extension));
    if (path.isEmpty())
        return false;
    // The current suffix is kept because refresh() takes the template's kind from the file name.
    // With the suffix "abc", a typed "calls" becomes "calls.abc", while "calls.ABC" stays as it
    // is.
    return writeTo(path.endsWith(u'.' + extension, Qt::CaseInsensitive) ? path : path + u'.' + extension);
}

void TfReportDesigner::closeEvent(QCloseEvent* event) {
    if (m_editor->document()->isModified()) {
        const auto answer =
            QMessageBox::question(this, windowTitle(), QStringLiteral("Сохранить изменения шаблона?"),
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // A save that fails counts like Cancel, so the edited text is not lost with the window.
        // Discard falls through to closing.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save())) {
            event->ignore();
            return;
        }
    }
    const std::string section = objectName().toStdString();
    const std::string split = m_splitter->saveState().toBase64().toStdString();
    // The ini is written here only if the splitter differs from the stored state. This follows the
    // question above, so a refused close stores nothing.
    if (m_dataModule.ini().readString(section, "Splitter", "") != split) {
        m_dataModule.ini().writeString(section, "Splitter", split);
        m_dataModule.saveIni();
    }
    savePlacement(m_dataModule, this);
    QMainWindow::closeEvent(event);
}

} // namespace ats::client
