#pragma once

#include "collector/core/CollectorCore.h"
#include "collector/windows/DesktopUi.h"
#include "collector/windows/TrayRules.h"
#include "shared/widgets/Translator.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QActionGroup;
class QSystemTrayIcon;

namespace ats::collector {

class TfMain;

// The collector as a desktop program: the core below, the main window and the tray icon above it,
// and the rules between them: the login before the window opens, before the collector closes and
// before the link closes; the exit question; the menu switches, the languages, the log-file import
// with its progress and Esc; the About box, the help page and the serial port setup.
class DesktopProgram final : public QObject, public CoreHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopProgram)

public:
    // The help page shipped beside the program.
    static constexpr const char* kHelpPage = "ats-help.html";
    static constexpr const char* kExitQuestion =
        "Cannot exit when there are active connections. Kill connections?";
    static constexpr const char* kPickLogFileTitle = "Выберите файл лога...";

    // ui shows the dialogs; nullptr: the real ones.
    DesktopProgram(std::filesystem::path programDir, std::string iniPath, DesktopUi* ui = nullptr,
                   QObject* parent = nullptr);
    ~DesktopProgram() override;

    void setTechnicalInfo(bool on) { m_core->setTechnicalInfo(on); }
    // Window creation and the start-up sequence; then the tray icon, or the window where the desktop
    // has no notification area. useTray false: never a tray icon.
    void start(bool useTray = true);

    CollectorCore& core() { return *m_core; }
    TfMain& window() { return *m_window; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    const lang::Translator& translator() const { return m_translator; }
    // The program ended (endProgram) and with which code.
    std::optional<int> exitCode() const { return m_exitCode; }

    // "&Properties" and the tray icon's double click: the login when required, then the window.
    bool openWindow();
    // "&Close": the login when required, the exit question while the link is open, then the end.
    bool closeCollector();
    // SIGTERM or SIGINT: the collector ends without questions (the session is ending).
    void endOnStopSignal();
    void trayClicked(TrayClick click);
    // "Add log-file...": picks a file, imports it with its progress in the status bar (Esc aborts)
    // and tells the outcome.
    void addLogFile();
    void chooseLanguage(const QString& name);
    void openHelp();
    void showAbout();
    void setupComPort();
    // The login dialog until a pair is accepted (three attempts); the last user name is remembered.
    bool login();

signals:
    // The program ends with this code (the event loop around it stops).
    void ended(int exitCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // CoreHost: what the core shows.
    void showBox(BoxKind kind, const std::string& text) override;
    void endProgram(int exitCode) override;
    void setStatusText(const QString& text) override;
    void setLogProblemText(const QString& text) override;
    void beep() override;

    void wireWindow();
    void afterStartup();
    void buildLanguagesMenu();
    void translate();
    void updateLinkState();
    void setConnectCaption(const QString& caption);
    void hideWindow();
    QString menuText(std::string_view key, const char* builtIn) const;

    std::filesystem::path m_programDir;
    std::unique_ptr<DesktopUi> m_ownUi;
    DesktopUi* m_ui;
    std::unique_ptr<CollectorCore> m_core;
    std::unique_ptr<TfMain> m_window;
    QSystemTrayIcon* m_tray = nullptr;
    QActionGroup* m_languageGroup = nullptr;
    lang::Translator m_translator;
    std::optional<int> m_exitCode;
    QString m_importText; // the status bar's text while a file is imported
    bool m_layoutRestored = false;
};

// The desktop program's whole run: single instance, window, tray, event loop. The exit code.
int runDesktop(const std::filesystem::path& program, int argc, char** argv);

} // namespace ats::collector
