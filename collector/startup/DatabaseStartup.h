#pragma once

#include "collector/startup/CollectorDatabase.h"
#include "collector/updater/SchemaUpdater.h"

#include <functional>
#include <string>

namespace ats::collector {

// What the database part of the start-up came to.
struct DatabaseStartupResult {
    enum class Outcome {
        Ready,         // connected, up to date, version as required
        CannotConnect, // the database could not be opened
        BookkeepingFailed,
        UpdateFailed,    // a pass failed or the pass limit was reached
        VersionMismatch, // the version after the updates is not the one required
    };
    Outcome outcome = Outcome::CannotConnect;
    std::string version; // dotted database version, when it could be read
    std::string detail;  // what went wrong, for the terminal or the service log
};

// The texts that tell why a connection failed, chosen by the error's codes (classifyConnectFailure).
std::string connectFailureKey(const db::DbError& error);

// Connect, bookkeeping tables, update passes and version check, without any window: opens the
// database, brings it up to date and compares its version with the one this program was built for.
// Messages go to the host.
// The settings taken at every database connection.
struct ConnectionTimeSettings {
    ConnectSettings connect;
    UpdaterSettings updater;
};

class DatabaseStartup final {
public:
    // readSettings gives the settings of the configuration, read anew before every connection.
    DatabaseStartup(CollectorDatabase& database, std::function<ConnectionTimeSettings()> readSettings,
                    UpdaterHost& host);

    DatabaseStartupResult run();
    // Opens the database again with the settings read at every connection (after each pass).
    void reconnect();

private:
    void connect();

    CollectorDatabase& m_database;
    std::function<ConnectionTimeSettings()> m_readSettings;
    UpdaterHost& m_host;
    UpdaterSettings m_updaterSettings;
};

} // namespace ats::collector
