#pragma once

#include "client/core/ClientCommandLine.h"
#include "client/core/ClientLanguage.h"
#include "client/core/ClientSettings.h"
#include "client/core/ClientTexts.h"
#include "client/core/ClientUi.h"
#include "client/core/LookupModel.h"
#include "client/core/UserRights.h"
#include "shared/cnst/IniFile.h"
#include "shared/db/Connection.h"
#include "shared/db/DbError.h"
#include "shared/db/Transaction.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ats::db {
class EventListener;
}

namespace ats::client {

// Exit codes of the program.
enum ExitCode : int { ExitOk = 0, ExitFailure = 1, ExitRefused = 2 };

// The one object every window of the client shares: the connection with its read and update
// transactions, the database error handler, the event listener, the logged-in user, the language
// and the shared lookup datasets. Windows reach the database only through it. Window-free: boxes
// go through the ClientUi it is given.
class DataModule final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataModule)

public:
    static constexpr const char* kDefaultDatabaseName = "ats.fdb";
    static constexpr const char* kNewRecordEvent = "NEW_RECORD_IN_LOG";
    static constexpr const char* kWatchedNumberEvent = "CALLED_ON_LOGGED_NUMBER";
    // How often an open connection is checked, so that one lost while the program is idle (ended
    // by an administrator, the database shut down) is noticed: the engine tells an event listener
    // nothing then.
    static constexpr std::chrono::seconds kConnectionCheckInterval{10};

    // programPath: the running program (its folder holds the ini file, the language folder and
    // the embedded default database).
    DataModule(const std::filesystem::path& programPath, ClientCommandLine commandLine, ClientUi& ui,
               QObject* parent = nullptr);
    ~DataModule() override;

    const std::filesystem::path& programDir() const noexcept { return m_programDir; }
    const std::string& iniPath() const noexcept { return m_iniPath; }
    const ClientCommandLine& commandLine() const noexcept { return m_commandLine; }
    ClientUi& ui() noexcept { return m_ui; }

    // --- the steps of the start-up, in their order (ClientStartup runs them) ---

    // Reads the ini file and writes its missing keys. Throws std::runtime_error.
    void seedIni();
    // Whether the database client library can be loaded.
    static bool databaseClientAvailable();
    // Reads ClientSettings (rewriting plain credentials scrambled). Throws std::runtime_error when
    // the file cannot be written; returns the values that could not be used.
    SettingsProblems readSettings();
    // The database the settings name, as the engine takes it (UTF-8): DataBase (code page 1251, as
    // the ini file holds it), or the embedded default beside the program.
    std::string effectiveDatabase() const;
    // Closes any connection and opens the database of the settings (never creating one), restarts
    // the read transaction and subscribes the events. Throws DbError.
    void connectDatabase();
    // Unsubscribes the events and closes the connection. Never throws.
    void closeConnection() noexcept;
    // Selects psProgramLanguage in the language folder.
    void loadLanguage();
    // "major.minor.build" of the database. Throws DbError.
    QString databaseVersion();
    // The server's version text. Throws DbError.
    QString serverVersion();
    // Opens qryPS and the lookup datasets in their order. Throws DbError.
    void openLookups();
    // Names the report datasets ("DM_frx" + the data source's name without its "ds").
    void createReportDatasets();
    // Deletes every call and resets the log's generator, committed at once. Throws DbError.
    void deleteAllRecordsFromLog();
    // Calls dated after today. Throws DbError.
    std::int64_t futureRecordCount();

    // --- settings and language ---
    const ClientSettings& settings() const noexcept { return m_settings; }
    cnst::IniFile& ini();
    ClientLanguage& language() noexcept { return m_language; }
    QString message(const MessageText& text) const { return m_language.message(text); }
    // The language menu: selects the language, reloads the texts, writes psProgramLanguage.
    void selectLanguage(const QString& name);
    // The watched-numbers switch of the settings window: stores it and subscribes at once.
    void setLoggedCalledNumbers(bool on);
    // "Минимизировать в трей" of the settings window: stores the switch.
    void setShowTrayIcon(bool on);
    // Saves the ini file after a change of a setting; a failure is shown (with its reason) and
    // gives false.
    bool saveIni();

    // --- boxes ---
    void showMessage(errors::MessageKind kind, const QString& text) { m_ui.showMessage(kind, text); }
    // Yes/No box with the text, or with RSAreYouSure when the text is empty.
    bool confirm(const QString& text = {});

    // --- session ---
    const std::optional<CurrentUser>& currentUser() const noexcept { return m_currentUser; }
    void setCurrentUser(CurrentUser user) { m_currentUser = std::move(user); }

    // --- database ---
    db::Connection& connection() noexcept { return m_connection; }
    // Reads; started at connection and open for the whole run.
    db::Transaction& trRead() noexcept { return m_read; }
    // Writes; committed after every change.
    db::Transaction& trUpdate() noexcept { return m_update; }

    // Runs a database operation. A database error passes the error translation (boxes, the
    // technical box with "TM") and then abandons the operation quietly: the result is false. A lost
    // connection ends the program. Errors that the translation passes on are thrown unchanged.
    bool guarded(const std::function<void()>& operation);
    // The translation of one database error (used by guarded and by code with its own catch).
    // Returns whether the operation is to be abandoned quietly.
    bool handleDbError(const db::DbError& error);
    // The database access layer reported a lost connection: tells the user and ends the program.
    void connectionLost();
    // True once the program is ending (lost connection).
    bool isEnding() const noexcept { return m_ending; }
    // Checks the connection at this interval from now on (kConnectionCheckInterval unless changed).
    void setConnectionCheckInterval(std::chrono::milliseconds interval);

    // --- events ---
    // Unregisters, lists NEW_RECORD_IN_LOG (and CALLED_ON_LOGGED_NUMBER when psLoggedCalledNumbers
    // is on) and registers again when asked to. Throws DbError.
    void rebuildEventSubscription(bool registerAgain);
    QStringList subscribedEvents() const;
    // True once the event subscription has its baseline from the server.
    bool eventsArmed() const noexcept;
    bool watchedNumberAlertArmed() const noexcept { return m_alertArmed; }

    // --- shared datasets ---
    LookupModel& qryPS() noexcept { return *m_qryPS; }
    LookupModel& qryCurrency() noexcept { return *m_qryCurrency; }
    LookupModel& qryCO() noexcept { return *m_qryCO; }
    LookupModel& qryCO_Name() noexcept { return *m_qryCO_Name; }
    LookupModel& qryCO_Operator() noexcept { return *m_qryCO_Operator; }
    LookupModel& qryEXT() noexcept { return *m_qryEXT; }
    LookupModel& qryEXT_Name() noexcept { return *m_qryEXT_Name; }
    LookupModel& qryEXT_Department() noexcept { return *m_qryEXT_Department; }
    LookupModel& qryTariffPrice() noexcept { return *m_qryTariffPrice; }
    LookupModel& qryAccountCode() noexcept { return *m_qryAccountCode; }
    LookupModel& qryUsers() noexcept { return *m_qryUsers; }
    // The lookups in their opening order (qryPS first).
    std::vector<LookupModel*> lookups() const;
    // Report dataset name ("DM_frxCO") -> dataset; filled by createReportDatasets().
    const QMap<QString, LookupModel*>& reportDatasets() const noexcept { return m_reportDatasets; }

signals:
    // NEW_RECORD_IN_LOG arrived: the main window shows it in its status bar.
    void newRecordsInLog(const QString& text);
    // The language changed: windows translate themselves again.
    void languageChanged();
    // The program is to end (lost connection) with this exit code.
    void quitRequested(int exitCode);

private:
    void onEvent(const QString& name, int count);
    void onListenerFailed(const QString& message);
    void checkConnection();
    errors::TranslationOptions translationOptions() const;

    std::filesystem::path m_programDir;
    std::string m_iniPath;
    ClientCommandLine m_commandLine;
    ClientUi& m_ui;
    std::unique_ptr<cnst::IniFile> m_ini;
    ClientSettings m_settings;
    ClientLanguage m_language;

    db::Connection m_connection;
    db::Transaction m_read;
    db::Transaction m_update;
    QPointer<db::EventListener> m_events;
    QTimer m_connectionCheck;
    bool m_alertArmed = true;
    bool m_ending = false;

    std::optional<CurrentUser> m_currentUser;

    LookupModel* m_qryPS;
    LookupModel* m_qryCurrency;
    LookupModel* m_qryCO;
    LookupModel* m_qryCO_Name;
    LookupModel* m_qryCO_Operator;
    LookupModel* m_qryEXT;
    LookupModel* m_qryEXT_Name;
    LookupModel* m_qryEXT_Department;
    LookupModel* m_qryTariffPrice;
    LookupModel* m_qryAccountCode;
    LookupModel* m_qryUsers;
    QMap<QString, LookupModel*> m_reportDatasets;
};

} // namespace ats::client
