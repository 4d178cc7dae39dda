#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

namespace ats::lang {
class Translator;
}

namespace ats::client {

class DataModule;
class TfBackupResult;
class TfWait;

// The items of "Обслуживание базы" of the main window: backup and check, deletion by period and
// the whole-log export. The work itself lives in the window-free services (LogBackup,
// LogMaintenance); this class asks for files, opens the windows and tells the outcome.
class MaintenanceActions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MaintenanceActions)

public:
    using Period = std::pair<QDate, QDate>;

    MaintenanceActions(DataModule& dataModule, QWidget* window, const lang::Translator& translator);
    ~MaintenanceActions() override;

    // Where the deletion dialog takes its dates from: the main window's period.
    void setPeriodSource(std::function<Period()> source) { m_periodSource = std::move(source); }

    // "Создать резервную копию базы...": the save dialog, then backupTo.
    void miBackupClick();
    // Backs the database up into file and checks the copy in the "Результат" window.
    void backupTo(const QString& file);
    TfBackupResult* resultWindow() const;

    // "Удаление записей...": the dialog, its dates preset to the main window's period.
    void miDeleteRecordsClick();

    // "Экспорт всего лога в текстовый файл...": the save dialog and the overwrite question, then
    // exportTo.
    void miExportLogClick();
    // Writes the whole log into file behind the wait window; returns at once.
    void exportTo(const QString& file);
    bool isExporting() const noexcept { return !m_waitWindow.isNull(); }
    TfWait* waitWindow() const;

private:
    void translate(QWidget* window) const;

    DataModule& m_dataModule;
    QWidget* m_window;
    const lang::Translator& m_translator;
    std::function<Period()> m_periodSource;
    QPointer<TfBackupResult> m_resultWindow;
    QPointer<TfWait> m_waitWindow;
};

} // namespace ats::client
