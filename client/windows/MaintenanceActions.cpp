/*
 * Carries out the database maintenance commands of a window. The click handlers ask for a file or
 * a period; backupTo and exportTo do the rest and can be called directly with a path. Backup runs
 * in a result window that is reused, deletion in a modal dialog, and export on a worker behind a
 * wait window. The QPointers to these windows double as state, so a second backup or export is
 * ignored while one runs.
 */
#include "client/windows/MaintenanceActions.h"

#include "client/core/BackgroundWork.h"
#include "client/core/ClientTexts.h"
#include "client/core/DataModule.h"
#include "client/core/LogBackup.h"
#include "client/core/LogMaintenance.h"
#include "client/windows/TfBackupResult.h"
#include "client/windows/TfDeleteRecords.h"
#include "client/windows/TfWait.h"
#include "shared/db/Transaction.h"
#include "shared/widgets/Translator.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace ats::client {

namespace {

constexpr int kProgressRefreshMs = 200;

} // namespace

MaintenanceActions::MaintenanceActions(DataModule& dataModule, QWidget* window,
                                       const lang::Translator& translator)
    : QObject(window), m_dataModule(dataModule), m_window(window), m_translator(translator),
      m_periodSource([] {
          // Evaluated at each call, so a program left open past midnight still gets the current
          // day.
          return Period{QDate::currentDate(), QDate::currentDate()};
      }) {}

MaintenanceActions::~MaintenanceActions() = default;

// Defined here because converting the QPointer needs the complete window type, which the header
// only forward declares. Null before the first backup and after the window is destroyed.
TfBackupResult* MaintenanceActions::resultWindow() const {
    return m_resultWindow;
}

TfWait* MaintenanceActions::waitWindow() const {
    return m_waitWindow;
}

void MaintenanceActions::translate(QWidget* window) const {
    m_translator.translate(window);
}

// The extension is added only under the backup filter: "base" becomes "base.fbk", while
// "base.old", or a name chosen under "All files", stays as typed.
void MaintenanceActions::miBackupClick() {
    QString selectedFilter;
    const QString backupFilter = QStringLiteral("Backup files (*.fbk)");
    QString file =
        QFileDialog::getSaveFileName(m_window, QStringLiteral("Создать резервную копию базы"), QString(),
                                     backupFilter + QStringLiteral(";;All files (*)"), &selectedFilter);
    if (file.isEmpty())
        return;
    // A name typed without an extension gets the backup's.
    if (selectedFilter == backupFilter && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".fbk");
    backupTo(file);
}

void MaintenanceActions::backupTo(const QString& file) {
    if (m_resultWindow && m_resultWindow->isRunning())
        return;
    // The request is prepared before the window is created, so a failure here brings up no empty
    // result window.
    BackupRequest request;
    try {
        if (!m_dataModule.guarded(
                [&] { request = backupRequest(m_dataModule, file.toLocal8Bit().toStdString()); }))
            return;
    } catch (const std::runtime_error& error) { // no temporary name to be had
        m_dataModule.showMessage(errors::MessageKind::Error, QString::fromLocal8Bit(error.what()));
        return;
    }
    if (!m_resultWindow) {
        m_resultWindow = new TfBackupResult(m_dataModule, m_window);
        translate(m_resultWindow);
    }
    m_resultWindow->start(request);
}

void MaintenanceActions::miDeleteRecordsClick() {
    const Period period = m_periodSource();
    TfDeleteRecords dialog(m_dataModule, period.first, period.second, m_window);
    translate(&dialog);
    dialog.exec();
}

void MaintenanceActions::miExportLogClick() {
    QFileDialog dialog(m_window, QStringLiteral("Экспорт всего лога в текстовый файл"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    // The dialog adds the suffix before it returns, so the existence test below looks at the name
    // that will really be written.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // The overwrite question is the program's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().front();
    if (QFileInfo::exists(file) &&
        !m_dataModule.confirm(m_dataModule.message(msg::RSFileAlreadyExistsOverwrite)))
        return;
    exportTo(file);
}

void MaintenanceActions::exportTo(const QString& file) {
    if (isExporting())
        return;
    m_waitWindow = new TfWait(m_window);
    translate(m_waitWindow);
    m_waitWindow->open();

    // Shared by the timer and the worker, so the counter lives until the last of them lets go of
    // it.
    auto lines = std::make_shared<std::atomic<std::int64_t>>(0);
    // A child of the wait window, so it stops with it and no tick reaches a deleted window.
    auto* refresh = new QTimer(m_waitWindow);
    connect(refresh, &QTimer::timeout, m_waitWindow, [this, lines] {
        m_waitWindow->setProgress(QLocale().toString(static_cast<qlonglong>(lines->load())));
    });
    refresh->start(kProgressRefreshMs);

    runDatabaseWork(
        m_dataModule, this,
        [path = file.toLocal8Bit().toStdString(), formats = LogExportFormats::system(),
         lines](db::Connection& connection) {
            db::Transaction read(connection, db::TransactionMode::Read);
            exportWholeLog(read, path, formats, [lines](std::int64_t done) { lines->store(done); });
        },
        [this](std::exception_ptr failure) {
            // The file is closed by now; the wait window goes before any box.
            delete m_waitWindow;
            // Deleting the window has cleared the QPointer, so isExporting() is already false
            // while the message is shown.
            if (failure)
                reportWorkFailure(m_dataModule, failure);
            else
                m_dataModule.showMessage(errors::MessageKind::Information,
                                         m_dataModule.message(msg::RSExportComplete));
        });
}

} // namespace ats::client
