#pragma once

#include "collector/config/CollectorConfig.h"
#include "collector/config/ProgramSettingsRow.h"
#include "collector/startup/CollectorDatabase.h"
#include "collector/startup/DatabaseStartup.h"
#include "collector/updater/UpdaterHost.h"
#include "shared/lang/LanguageFile.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace ats::db {
class DbError;
}
namespace ats::logs {
class TextLogs;
struct LogWriteError;
} // namespace ats::logs
namespace ats::links {
class LinkManager;
}
namespace ats::mail {
class AlarmMailer;
}
namespace ats::intake {
class CallLogStore;
class Intake;
class LinkManagerIntakeLink;
} // namespace ats::intake

namespace ats::collector {

// What the program around the core shows: boxes in the desktop program, nothing in daemon mode
// (where the core writes the service log itself).
class CoreHost {
public:
    virtual ~CoreHost() = default;
    virtual void showBox(BoxKind kind, const std::string& text) = 0;
    // The program ends (exit code 0 after a normal close, non-zero after a failure).
    virtual void endProgram(int exitCode) = 0;
    // The second status panel (the exchange, or the wait for the database).
    virtual void setStatusText(const QString&) {}
    // A text log that cannot be written (empty again once every log takes its lines): the desktop
    // program shows it in its status bar.
    virtual void setLogProblemText(const QString&) {}
    // The system's beep, after a line when "Make beep" is on; a service has nobody to hear it.
    virtual void beep() {}
};

// The collector's main object below any window: owns the configuration, the database connection,
// the text logs, the intake, the live link and the timers, and runs the start-up sequence, the
// import-folder scan and the restore of a lost database connection. The desktop window and the
// daemon mode both drive this one object.
class CollectorCore final : public QObject, private UpdaterHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CollectorCore)

public:
    enum class Mode { Desktop, Service };

    CollectorCore(std::filesystem::path programDir, std::string iniPath, Mode mode, CoreHost& host,
                  QObject* parent = nullptr);
    ~CollectorCore() override;

    // Window creation and mode set-up: reads the settings, the language, starts the data-absence
    // timer; the desktop runs the start-up sequence at once, the service after its start-up delay.
    void start();
    // Closes the link (closing strings, notices) and the database. Called once at program end.
    void shutdown();

    // The start-up sequence: connect, bring the schema up to date, check the version, read the
    // settings row, connect the link, scan the import folder. False when the program must end.
    bool runStartupSequence();

    bool startupFinished() const noexcept { return m_startupFinished; }
    bool waitingForDatabase() const noexcept { return m_restoreTimer.isActive(); }
    int lostConnectionCount() const noexcept { return m_lostConnections; }
    // The "TM" switch: the server's raw text follows every translated database error.
    void setTechnicalInfo(bool on) { m_technicalInfo = on; }
    // How long a restore attempt waits before the next one (tests shorten it).
    void setRestoreInterval(std::chrono::milliseconds interval) { m_restoreTimer.setInterval(interval); }

    config::CollectorConfig& config() { return m_config; }
    CollectorDatabase& database() { return m_database; }
    logs::TextLogs& logs() { return *m_logs; }
    intake::Intake& intake() { return *m_intake; }
    links::LinkManager& links() { return *m_links; }
    const QString& statusText() const { return m_statusText; }

    // The settings dialog, however the window shows it: the data-absence timer stopped and the link
    // closed around showDialog(), then the values the dialog left in the configuration put into
    // effect, the settings row read again, and the link reopened (to where it was) if it was open.
    void runSettingsDialog(const std::function<void()>& showDialog);
    // Hands the configuration's values in effect to the logs, the intake and the link (host and
    // port reach the session at the next connect command).
    void applySettingsInEffect();
    // The settings row as last read: exchange type, installation name, login requirement.
    const config::ProgramSettingsRow& settingsRow() const noexcept { return m_settingsRow; }
    // A database error of an operation that a window started: the shared translation with the
    // collector's boxes, as for every other database error of the collector.
    void reportDatabaseError(const db::DbError& error) { onDatabaseError(error); }

    // The language file in use (empty when none could be read).
    const lang::LanguageFile& language() const noexcept { return m_language; }
    // A text of the language in use (sections Messages, MenuItems), else the built-in one.
    QString languageText(std::string_view section, std::string_view key, std::string_view builtIn) const;
    // The folder of the language files beside the program.
    std::filesystem::path languageFolder() const { return m_programDir / "LanguageLogger"; }
    // Makes another language file of the folder the one in use: the texts are read again, the connect
    // captions set again from the link's state, and psProgramLanguage is written. Throws
    // std::invalid_argument for a name that could lead out of the language folder. The name is the
    // file's without ".lng", in code page 1251 like the setting.
    void changeLanguage(const std::string& name);

    // A switch of the Settings menu by item name ("miMakeBeep"): written to [TfMain] at once and in
    // effect for the next line; switching the import folder scan on scans at once.
    void setMenuSwitch(std::string_view name, bool checked);

    // LOGGER_ASK_PASSWORD: opening the window, closing the collector and closing the link need a login.
    bool loginRequired() const noexcept { return m_settingsRow.LOGGER_ASK_PASSWORD; }
    // Whether the user (OPEN_LOGGER = 1) and password are accepted; false also when the database
    // cannot answer (the error is reported as every database error is).
    bool checkLogin(const QString& userName, const QString& password);

    // The dotted database version found by the last start-up sequence (empty before).
    const std::string& databaseVersion() const noexcept { return m_databaseVersion; }
    // The database server's version text; empty when it cannot be asked.
    QString serverVersion();

    // After the serial port setup: the port settings are written to [ComPort] and used from the next
    // time the port opens. Throws std::invalid_argument for settings the port cannot take.
    void applyComPortSettings(const links::ComPortSettings& settings);

private:
    // UpdaterHost: what the schema updater and the connect step report.
    bool runningAsService() const override { return m_mode == Mode::Service; }
    void writeServiceLog(const std::string& text) override;
    void showBox(BoxKind kind, const std::string& text) override;
    void closeProgram() override;
    void reconnect() override;
    std::string text(std::string_view key, std::string_view builtIn) const override;

    // Runs the steps of the start-up sequence; throws what a step could not handle itself.
    bool runStartupSteps();
    // A start-up step failed in a way nobody can answer: the reason goes to the service log and
    // the system log, and the program ends with a non-zero code.
    void failStartup(const std::string& reason);
    // The service log and the system log, for what an administrator must see.
    void reportToAdministrator(const std::string& text);
    void onLogWriteFailed(const logs::LogWriteError& error);
    void onLogWritesAgain(const std::string& file);
    void onLinkFailure(const QString& reason);
    void applyConnectionSettings();
    void waitBeforeConnecting();
    void readSettingsRow();
    void setupImportScan();
    void onDatabaseError(const db::DbError& error);
    void onConnectionLost();
    void tryRestore();
    // A restore attempt failed: counted, written to the service log and shown in the status.
    void restoreFailed();
    void setStatus(const QString& text);
    void loadLanguage();

    std::filesystem::path m_programDir;
    Mode m_mode;
    CoreHost& m_host;
    config::CollectorConfig m_config;
    std::unique_ptr<logs::TextLogs> m_logs;
    CollectorDatabase m_database;
    std::unique_ptr<DatabaseStartup> m_startup;
    std::unique_ptr<intake::CallLogStore> m_store;
    std::unique_ptr<intake::Intake> m_intake;
    std::unique_ptr<links::LinkManager> m_links;
    std::unique_ptr<intake::LinkManagerIntakeLink> m_intakeLink;
    std::unique_ptr<mail::AlarmMailer> m_mailer;
    lang::LanguageFile m_language;
    QTimer m_serviceTimer;
    QTimer m_fileTimer;
    QTimer m_restoreTimer;
    QString m_statusText;
    config::ProgramSettingsRow m_settingsRow;
    std::string m_databaseVersion;
    std::set<std::string> m_failingLogFiles; // reported as failing, not yet as writing again
    bool m_reportingLogFailure = false;
    int m_lostConnections = 0;
    bool m_startupFinished = false;
    bool m_closing = false;
    bool m_inStartup = false;
    bool m_restoring = false; // the start-up runs again after a restore's connect succeeded
    bool m_technicalInfo = false;
};

} // namespace ats::collector
