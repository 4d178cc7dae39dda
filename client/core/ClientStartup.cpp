/*
 * Brings the client from its ini file to a ready state in a fixed chain: settings, connection,
 * language, login, schema version, lookups, maintenance switches and report datasets. m_reached
 * moves on after each stage that lets the start continue, so the result can tell how far it came.
 * A failing stage leaves run through stop with an exit code. Import and deletion come after the
 * login because they need to know whether the current user is an administrator.
 */
#include "client/core/ClientStartup.h"

#include "client/core/DataModule.h"
#include "client/core/LogBackup.h"
#include "client/core/LoginService.h"
#include "client/core/OldLogImport.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/errors/ConnectFailure.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace ats::client {

namespace {

using errors::MessageKind;

} // namespace

// The whole text is compared, with no ordering of versions, so a newer schema is refused just like
// an older one.
bool schemaVersionAccepted(const QString& found) {
    return found == QLatin1String(cnst::kRequiredSchemaVersion);
}

ClientStartup::ClientStartup(DataModule& dataModule, LoginPrompt& prompt, RememberedUser& remembered)
    : m_dataModule(dataModule), m_prompt(prompt), m_remembered(remembered),
      m_clientCheck(&DataModule::databaseClientAvailable) {}

void ClientStartup::repaintSplash() const {
    if (m_splashRepaint)
        m_splashRepaint();
}

// Turns a database error into messages and false, so run only has to stop. Other exceptions are
// not caught here.
bool ClientStartup::connect() {
    DataModule& dm = m_dataModule;
    const bool technicalInfo = dm.commandLine().hasSwitch(switches::TM);
    try {
        dm.connectDatabase();
        return true;
    } catch (const db::DbError& error) {
        const std::string& text = error.message();
        // Stays null for a failure without a text of its own, which selects the general branch
        // below.
        const MessageText* box = nullptr;
        switch (errors::classifyConnectFailure(error)) {
        case errors::ConnectFailure::WrongDatabase:
            box = &msg::RSCantConnectWrongDataBase;
            break;
        case errors::ConnectFailure::ServerStopped:
            box = &msg::RSCantConnectStopServer;
            break;
        case errors::ConnectFailure::Other:
            break;
        }
        if (box != nullptr) {
            dm.showMessage(MessageKind::Warning, dm.message(*box));
            // For the two recognised failures the server's own words appear only with the TM
            // switch, in a second box; the general branch shows them regardless.
            if (technicalInfo)
                dm.showMessage(MessageKind::Warning, dm.message(msg::RSTechnicalInformation) +
                                                         QStringLiteral("\n\r") +
                                                         QString::fromStdString(text));
        } else {
            // Any other error passes the usual translation first; the start-up then tells that it
            // cannot go on, with the server's own words for why (a login the server refused, a
            // file it may not open), which no guess of the translation replaces.
            if (error.errorClass() != db::ErrorClass::LostConnection)
                dm.handleDbError(error);
            // A lost connection skips the translation above and gets this message alone.
            dm.showMessage(MessageKind::Warning, dm.message(msg::RSCantConnectToDatabase) +
                                                     QStringLiteral("\n\r") + QString::fromStdString(text));
        }
        // Both branches arrive here, so a failed attempt is closed before the caller stops.
        dm.closeConnection();
        return false;
    }
}

// Checks the right, then gets consent, then reads the file and only then touches the database. The
// value returned is the exit code that run hands to stop.
int ClientStartup::importOldLogFile() {
    DataModule& dm = m_dataModule;
    const ClientCommandLine& commandLine = dm.commandLine();
    // No current user counts as not being an administrator.
    if (!dm.currentUser() || !dm.currentUser()->isAdministrator()) {
        dm.showMessage(MessageKind::Error,
                       dm.message(msg::RSAdministratorsOnly).arg(QStringLiteral("IMPORT_LOG_101")));
        return ExitRefused;
    }
    // Without a screen (QUIT) nobody can answer the question: only /YES answers it.
    if (commandLine.SwitchPresent(switches::QUIT)) {
        if (!commandLine.hasSwitch(switches::YES)) {
            std::fprintf(stderr, "AtsRingtally: IMPORT_LOG_101 with QUIT imports only when /YES answers its "
                                 "question; nothing was imported\n");
            return ExitRefused;
        }
    } else if (!dm.confirm(dm.message(msg::RSImportOldLogQuestion))) {
        // Declining is a normal end and gives ExitOk, unlike the missing /YES above, which gives
        // ExitRefused.
        return ExitOk;
    }

    std::vector<OldLogRecord> records;
    try {
        // The whole file is read before the wait window opens and the import starts, so an
        // unreadable file leaves the log unchanged.
        records = readOldLog(kOldLogFileName);
    } catch (const OldLogError& error) {
        dm.showMessage(MessageKind::Error, QString::fromLocal8Bit(error.what()));
        return ExitFailure;
    }
    showWaitWindow(true);
    const bool imported = dm.guarded([&] {
        try {
            // The callback ignores the count and only lets pending events through, because the
            // import occupies this thread and the windows would otherwise freeze.
            importOldLog(dm.trUpdate(), records, [this](std::size_t) { keepWindowsAlive(); });
        } catch (...) {
            // Hides the wait window before the exception reaches guarded, so it is gone when the
            // error is handled. The call after guarded then changes nothing.
            showWaitWindow(false);
            throw;
        }
    });
    showWaitWindow(false);
    if (!imported)
        return ExitFailure;
    dm.showMessage(MessageKind::Information, dm.message(msg::RSImportOldLogDone));
    return ExitOk;
}

void ClientStartup::showWaitWindow(bool shown) {
    // The callback runs only on a real change, so hiding twice is harmless. The state is recorded
    // even when no callback is set.
    if (m_waitWindow && shown != m_waitShown)
        m_waitWindow(shown);
    m_waitShown = shown;
}

void ClientStartup::keepWindowsAlive() const {
    // Without a wait window callback no events are processed, so a run without windows does not
    // enter the event loop here.
    if (m_waitWindow)
        QCoreApplication::processEvents();
}

// The maintenance jobs also leave through stop when they succeed, so their outcome is told by the
// exit code and not by the state reached.
StartupResult ClientStartup::run() {
    DataModule& dm = m_dataModule;
    const ClientCommandLine& commandLine = dm.commandLine();

    // The ini file: missing keys, then the settings with their scrambled values.
    try {
        dm.seedIni();
        // Checked before the connection is tried, so a missing client library gets its own message
        // instead of a connection error.
        if (!m_clientCheck()) {
            dm.showMessage(MessageKind::Error, dm.message(msg::RSCantLoadDatabaseClient));
            return stop(ExitFailure);
        }
        // Unusable values only cause a warning and the start goes on; an exception from here ends
        // it.
        const SettingsProblems problems = dm.readSettings();
        if (!problems.text.isEmpty())
            dm.showMessage(MessageKind::Warning,
                           dm.message(msg::RSIniValueProblem).arg(problems.text.trimmed()));
    } catch (const std::runtime_error& error) {
        // The ini file cannot be read or written (permissions, a folder in its place, ...).
        dm.showMessage(MessageKind::Error, QString::fromUtf8(error.what()));
        return stop(ExitFailure);
    }
    m_reached = StartupState::SettingsRead;

    if (!connect())
        return stop(ExitFailure);
    m_reached = StartupState::Connected;

    // A language that cannot be loaded does not stop the start: the reason goes to stderr and the
    // stage still counts as reached.
    dm.loadLanguage();
    if (!dm.language().problem().isEmpty())
        std::fprintf(stderr, "AtsRingtally: the built-in texts are used: %s\n",
                     dm.language().problem().toLocal8Bit().constData());
    m_reached = StartupState::LanguageLoaded;

    if (!runLogin(dm, m_prompt, m_remembered))
        return stop(ExitFailure);
    m_reached = StartupState::LoggedIn;

    QString version;
    if (!dm.guarded([&] { version = dm.databaseVersion(); }))
        return stop(ExitFailure);
    if (!schemaVersionAccepted(version)) {
        dm.showMessage(MessageKind::Warning, dm.message(msg::RSDatabaseVersionMismatch)
                                                 .arg(version, QLatin1String(cnst::kRequiredSchemaVersion)));
        return stop(ExitFailure);
    }
    m_reached = StartupState::VersionAccepted;

    if (!dm.guarded([&] { dm.openLookups(); }))
        return stop(ExitFailure);
    m_reached = StartupState::LookupsOpen;

    // The import of the older log format ends the program, also when the user declines it.
    if (commandLine.hasSwitch(switches::IMPORT_LOG_101)) {
        repaintSplash();
        return stop(importOldLogFile());
    }

    // For anyone but an administrator the switch is passed over without a message. An
    // administrator who declines also carries on with the normal start, whereas declining the
    // import ends the program.
    if (commandLine.hasSwitch(switches::DELETE_ALL_RECORDS_FROM_LOG) && dm.currentUser() &&
        dm.currentUser()->isAdministrator()) {
        repaintSplash();
        if (dm.confirm(dm.message(msg::RSDeleteAllRecordsQuestion))) {
            const bool deleted = dm.guarded([&] { dm.deleteAllRecordsFromLog(); });
            if (deleted)
                dm.showMessage(MessageKind::Information, dm.message(msg::RSDeleteAllRecordsDone));
            return stop(deleted ? ExitOk : ExitFailure);
        }
    }

    // The unattended backup and check ends the program with its own exit code.
    if (commandLine.SwitchPresent(switches::BACKUP))
        return stop(
            runUnattendedBackup(dm, commandLine.SwitchValueAsGiven(switches::BACKUP), std::cout, std::cerr));

    std::int64_t future = 0;
    // A failed count ends the start only when the data module is ending as well. Otherwise future
    // stays 0, no notice appears and the start continues.
    if (!dm.guarded([&] { future = dm.futureRecordCount(); }) && dm.isEnding())
        return stop(ExitFailure);
    if (future > 0)
        dm.showMessage(MessageKind::Information, dm.message(msg::RSFutureRecords));

    dm.createReportDatasets();
    m_reached = StartupState::Ready;
    // The only return in run that does not go through stop, and so the one that lets the program
    // go on.
    return {true, ExitOk, m_reached};
}

} // namespace ats::client
