#pragma once

#include "client/core/LogBackup.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace ats::client {

class DataModule;

// "Результат": the output window of the backup and check. It stays on top and shows the tools'
// lines as they arrive and a status line. While the backup or the check runs it has no title-bar
// buttons and cannot be closed; afterwards it gets its system menu, maximise and close buttons
// back. Closing it disposes of it.
class TfBackupResult final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfBackupResult)

public:
    explicit TfBackupResult(DataModule& dataModule, QWidget* parent = nullptr);
    ~TfBackupResult() override;

    // Clears the text and runs the backup and check off the window's thread; returns at once.
    void start(const BackupRequest& request);
    bool isRunning() const noexcept { return m_running; }

    QString text() const;
    QString status() const;

signals:
    // The backup and check has ended (its boxes shown, the backup log written).
    void finished(ats::client::BackupOutcome outcome);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setRunning(bool running);
    void showStage(BackupStage stage);
    void finish(const BackupResult& result);

    DataModule& m_dataModule;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_status = nullptr;
    bool m_running = false;
};

} // namespace ats::client
