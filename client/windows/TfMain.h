#pragma once

#include "client/core/SettingsData.h"
#include "client/reports/CommandLineReport.h"
#include "shared/widgets/Translator.h"

#include <QMainWindow>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSystemTrayIcon;

namespace ats::client {

class CallLogBrowser;
class DataModule;
class LoginPrompt;
class ReportMenus;
class MaintenanceActions;

// The main window: caption with the exchange, the menus (switched by the user's rights), the status
// bar, the language menu, the About window, the lock, the notification-area icon and the call log
// that fills the window.
class TfMain final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfMain)

public:
    TfMain(DataModule& dataModule, LoginPrompt& prompt, QWidget* parent = nullptr);
    ~TfMain() override;

    // The second status-bar panel: transient notes such as new records in the log.
    QString statusNote() const;
    void setStatusNote(const QString& text);
    void clearStatusNote();

    // "Блокировка": minimises the program; every attempt to restore it asks for the password.
    void lock();
    bool isLocked() const noexcept { return m_locked; }
    // What an attempt to show or restore the window does (also the tray icon's "show" item).
    void requestRestore();

    bool trayIconShown() const;
    // Shows or hides the notification-area icon at once ("Минимизировать в трей").
    void setTrayIconShown(bool shown);

    // The settings window ("Справочники"), modal; on the given tab and positioned on the row whose
    // key (CO, EXT, ID_PRICE or ACC_CODE) equals key (the call log's "Редактирование" items).
    void openSettings(std::optional<SettingsPage> page = std::nullopt, const QVariant& key = {});
    // "Настройки доступа": the users and access rights editor, modal; administrators only.
    void openAccessSettings();

    // "Обслуживание базы": backup and check, deletion by period, whole-log export.
    MaintenanceActions& maintenance() noexcept { return *m_maintenance; }
    // "Режим редактирования лога" is checked.
    bool editMode() const;
    // The call log that fills the window (filter panel, grid, query).
    CallLogBrowser& callLog() const noexcept { return *m_callLog; }

    // Both report menus and the print of the call log.
    ReportMenus* reportMenus() const noexcept { return m_reportMenus; }
    // Print (button "Печать (Ctrl-P)", Ctrl+P): the grid's rows through "Звонки за период 1", the
    // grid's current row kept. Does nothing while the log is empty.
    void printLog();

    // The command line's period, export, mail and quit, once at start-up.
    reports::UnattendedOutcome runCommandLineReports();

signals:
    // The log edit mode was switched on or off.
    void editModeChanged(bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    QAction* addItem(QMenu* menu, const char* objectName, const QString& caption);
    void buildMenus();
    void buildStatusBar();
    void buildLanguageMenu();
    void applyRights();
    void applyTrayIcon();
    void buildCallLog();
    void wireReports();
    void retranslate();
    void askUnlock();
    void notAvailable(const QAction* item);

    void miAboutClick();
    void miLockClick();

    DataModule& m_dataModule;
    LoginPrompt& m_prompt;
    lang::Translator m_translator;
    MaintenanceActions* m_maintenance;
    QLabel* m_statusInfo = nullptr;
    QLabel* m_statusNote = nullptr;
    QMenu* m_miLanguage = nullptr;
    QActionGroup* m_languageGroup = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    CallLogBrowser* m_callLog = nullptr;
    ReportMenus* m_reportMenus = nullptr;
    bool m_locked = false;
    bool m_unlockAsking = false;
    bool m_unlockRefused = false;
};

} // namespace ats::client
