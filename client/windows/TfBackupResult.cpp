/*
 * Shows the progress of a backup and check that runs on a worker thread. start puts the window
 * into its running state and hands over the job, whose callbacks touch no widget themselves but
 * post each line and stage to the window. The completion handler ends in finish, which gives the
 * buttons back, shows the outcome, passes the result to the backup log and emits finished.
 * m_running spans that work and is what closeEvent goes by.
 */
#include "client/windows/TfBackupResult.h"

#include "client/core/BackgroundWork.h"
#include "client/core/ClientTexts.h"
#include "client/core/DataModule.h"
#include "client/windows/WindowPlacement.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace ats::client {

namespace {

// CustomizeWindowHint turns off the default title-bar hints, so that what is named here is what
// appears: a title, but no system menu and no close button.
constexpr Qt::WindowFlags kRunningFlags =
    Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
constexpr Qt::WindowFlags kIdleFlags =
    kRunningFlags | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

} // namespace

TfBackupResult::TfBackupResult(DataModule& dataModule, QWidget* parent)
    : QWidget(parent, kIdleFlags), m_dataModule(dataModule) {
    setObjectName(QStringLiteral("TfBackupResult"));
    setWindowTitle(QStringLiteral("Результат"));
    // An accepted close deletes the object, so it has to be created with new, and a pointer to it
    // is stale afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("mmResult"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_status->setFrameShape(QFrame::StyledPanel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_status);

    resize(720, 480);
    // The centred position comes first so that restorePlacement can override it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    restorePlacement(m_dataModule, this);
}

TfBackupResult::~TfBackupResult() = default;

QString TfBackupResult::text() const {
    return m_text->toPlainText();
}

QString TfBackupResult::status() const {
    return m_status->text();
}

void TfBackupResult::setRunning(bool running) {
    m_running = running;
    // Read before the flags change, because afterwards the window is hidden. A run that starts
    // shows the window in any case; one that ends brings it back only if it was visible.
    const bool visible = isVisible();
    // Changing the flags hides the window; it comes back at once.
    setWindowFlags(running ? kRunningFlags : kIdleFlags);
    if (visible || running)
        show();
}

void TfBackupResult::showStage(BackupStage stage) {
    switch (stage) {
    case BackupStage::MakingBackup:
        m_status->setText(m_dataModule.message(msg::RSMakingBackupCopy));
        break;
    case BackupStage::BackupDone:
        m_status->setText(m_dataModule.message(msg::RSMakeBackupCopyDone));
        break;
    case BackupStage::CheckingBackup:
        m_status->setText(m_dataModule.message(msg::RSCheckingBackupCopy));
        break;
    case BackupStage::CheckDone:
        m_status->setText(m_dataModule.message(msg::RSCheckBackupCopyDone));
        break;
    }
}

void TfBackupResult::start(const BackupRequest& request) {
    m_text->clear();
    setRunning(true);
    raise();
    // The worker fills this object and the completion handler reads it; the copies of the pointer
    // in the lambdas keep it alive until then.
    auto result = std::make_shared<BackupResult>();
    runOnWorker(
        this,
        [this, request, result] {
            *result = BackupAndCheck(request).run(
                [this](const std::string& line) {
                    // Called on the worker, so the line becomes a QString owned by the posted
                    // lambda, and only the append is left to the window.
                    postTo(this,
                           [this, text = QString::fromLocal8Bit(line)] { m_text->appendPlainText(text); });
                },
                [this](BackupStage stage) { postTo(this, [this, stage] { showStage(stage); }); });
        },
        [this, result](std::exception_ptr failure) {
            if (failure) {
                // Nothing of the job throws by design; should it, the window still tells why.
                try {
                    // Rethrowing is the way to reach the message in an exception_ptr. The message
                    // goes into the result as well, so that finish passes it on to
                    // appendBackupLog.
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    result->lines.push_back(error.what());
                    m_text->appendPlainText(QString::fromLocal8Bit(error.what()));
                }
            }
            finish(*result);
        });
}

void TfBackupResult::finish(const BackupResult& result) {
    setRunning(false);
    if (result.outcome == BackupOutcome::BackupFailed)
        m_dataModule.showMessage(errors::MessageKind::Error, m_dataModule.message(msg::RSBackupFailed));
    else if (result.outcome == BackupOutcome::Verified)
        m_dataModule.showMessage(errors::MessageKind::Information,
                                 m_dataModule.message(msg::RSBackupVerified));
    // A backup log that cannot be written is reported, but finished is emitted all the same.
    try {
        appendBackupLog(m_dataModule.settings(), result);
    } catch (const std::runtime_error& error) {
        m_dataModule.showMessage(errors::MessageKind::Error, QString::fromLocal8Bit(error.what()));
    }
    emit finished(result.outcome);
}

void TfBackupResult::closeEvent(QCloseEvent* event) {
    // The job's callbacks hold this, and an accepted close would delete the window under them. The
    // placement is saved only when the close goes through.
    if (m_running) {
        event->ignore();
        return;
    }
    savePlacement(m_dataModule, this);
    QWidget::closeEvent(event);
}

} // namespace ats::client
