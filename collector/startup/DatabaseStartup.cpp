/*
 * Takes the database from closed to ready in a fixed order: connect, bookkeeping tables, update
 * passes, version check. Each step relies on the one before, so run() returns at the first failure
 * with its outcome and a detail text. The settings come from the callback at each connection, both
 * the first one and those made through reconnect(). Messages are asked of the host by key, with
 * the Russian wording handed along.
 */
#include "collector/startup/DatabaseStartup.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/db/DbError.h"
#include "shared/errors/ConnectFailure.h"

namespace ats::collector {
namespace {

// One failure in two wordings: box holds line breaks for a message window, forLog is a single
// line. The log's text key is key with "ForLog" added.
struct ConnectText {
    const char* key;
    const char* box;
    const char* forLog;
};

const ConnectText kWrongDataBase = {
    "RSCantConnectWrongDataBase",
    "Не могу подсоединиться к базе данных!\n\rВозможно ошибка в параметре \"DataBase\" ini-файла.",
    "Не могу подсоединиться к базе данных! Возможно ошибка в параметре \"DataBase\" ini-файла."};
const ConnectText kStopServer = {"RSCantConnectStopServer",
                                 "Не могу подсоединиться к базе данных!\n\rВозможно остановлен сервер.",
                                 "Не могу подсоединиться к базе данных! Возможно остановлен сервер."};
const ConnectText kCannotConnect = {"RSCantConnectToDatabase", "Не могу подсоединиться к базе данных!",
                                    "Не могу подсоединиться к базе данных!"};

// An unknown key falls back to the general text, so a text is found for whatever key comes in.
const ConnectText& connectText(const std::string& key) {
    if (key == kWrongDataBase.key)
        return kWrongDataBase;
    if (key == kStopServer.key)
        return kStopServer;
    return kCannotConnect;
}

} // namespace

std::string connectFailureKey(const db::DbError& error) {
    switch (errors::classifyConnectFailure(error)) {
    case errors::ConnectFailure::WrongDatabase:
        return kWrongDataBase.key;
    case errors::ConnectFailure::ServerStopped:
        return kStopServer.key;
    case errors::ConnectFailure::Other:
        // Leaves the switch for the general key below, which also covers a class not listed here.
        break;
    }
    return kCannotConnect.key;
}

DatabaseStartup::DatabaseStartup(CollectorDatabase& database,
                                 std::function<ConnectionTimeSettings()> readSettings, UpdaterHost& host)
    : m_database(database), m_readSettings(std::move(readSettings)), m_host(host) {}

void DatabaseStartup::connect() {
    const ConnectionTimeSettings settings = m_readSettings();
    // Stored before the connection is tried; run() hands this value to the updater.
    m_updaterSettings = settings.updater;
    m_database.connect(settings.connect);
}

void DatabaseStartup::reconnect() {
    connect();
}

DatabaseStartupResult DatabaseStartup::run() {
    DatabaseStartupResult result;
    try {
        // Only a DbError from opening the database becomes CannotConnect; other exceptions pass to
        // the caller.
        connect();
    } catch (const db::DbError& error) {
        const ConnectText& text = connectText(connectFailureKey(error));
        // A service has no one to read a box, so the text goes to its log; otherwise the box is
        // enough.
        if (m_host.runningAsService())
            m_host.writeServiceLog(m_host.text(std::string(text.key) + "ForLog", text.forLog));
        else
            m_host.showBox(BoxKind::Warning, m_host.text(text.key, text.box));
        result.outcome = DatabaseStartupResult::Outcome::CannotConnect;
        result.detail = error.message();
        return result;
    }

    // The updater works on the connection and transactions owned by m_database, which survive a
    // reconnect. The settings go in by value, so those read by later reconnects do not reach this
    // updater.
    SchemaUpdater updater(m_database.connection(), m_database.Tran1(), m_database.TranUpdate1(),
                          m_database.programDir(), m_updaterSettings, m_host);
    if (!updater.EnsureBookkeepingTables()) {
        result.outcome = DatabaseStartupResult::Outcome::BookkeepingFailed;
        result.detail = updater.lastError();
        m_host.closeProgram();
        return result;
    }

    const StartupUpdateResult passes = updater.RunStartupPasses();
    // Taken over before the check below, so a failed update still reports the version the database
    // has reached.
    result.version = passes.version;
    if (!passes.finished) {
        result.outcome = DatabaseStartupResult::Outcome::UpdateFailed;
        // Passes end unfinished in two ways: -1 means a pass failed and the updater holds the
        // reason; otherwise the last pass still applied a block when the limit was reached.
        result.detail =
            passes.lastPassResult == -1
                ? updater.lastError()
                : "The update passes stopped after " + std::to_string(SchemaUpdater::kMaxPasses) + " passes";
        return result;
    }

    // The match must be exact: a database newer than the program is refused as well as an older
    // one.
    if (result.version != cnst::kRequiredSchemaVersion) {
        const std::string mismatch = m_host.text("RSMismatchDatabaseVersion",
                                                 "ВНИМАНИЕ! Несоответствие версии базы данных программы!");
        std::string compare =
            m_host.text("RSMismatchDatabaseVersionCompare", "У вас установлена версия %s, требуется %s.");
        // Each value replaces the first "%s" still left, so the installed version goes in before
        // the required one. A text with fewer placeholders is left without the remaining values.
        for (const std::string& value : {result.version, std::string(cnst::kRequiredSchemaVersion)})
            if (const auto at = compare.find("%s"); at != std::string::npos)
                compare.replace(at, 2, value);
        const std::string update = m_host.text("RSUpdateDatabase", "Обновите базу данных!");
        // The log gets the mismatch in both modes; the box is added only outside a service.
        m_host.writeServiceLog(mismatch + " " + compare + " " + update);
        if (!m_host.runningAsService())
            m_host.showBox(BoxKind::Warning, mismatch + "\n\r" + compare + "\n\r" + update);
        m_host.closeProgram();
        result.outcome = DatabaseStartupResult::Outcome::VersionMismatch;
        result.detail = compare;
        return result;
    }
    result.outcome = DatabaseStartupResult::Outcome::Ready;
    return result;
}

} // namespace ats::collector
