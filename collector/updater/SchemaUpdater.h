#pragma once

#include "collector/updater/UpdaterHost.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ats::db {
class Connection;
class Transaction;
} // namespace ats::db

namespace ats::collector {

struct UpdaterSettings {
    bool psDontClearSQLSource = false;
    bool psTryToExecuteScriptInsteadValidate = false;
};

struct SchemaVersion {
    int major = 0;
    int minor = 0;
    int build = 0;

    std::string key() const;    // 1.3.1 gives "131"
    std::string dotted() const; // "1.3.1"
};

// What the update passes at start-up came to.
struct StartupUpdateResult {
    int passesApplied = 0;  // passes that applied a block
    int lastPassResult = 0; // 1, 0 or -1 of the last pass run (0 when none ran)
    bool updateFileFound = false;
    bool finished = false; // false: a pass failed or the pass limit was reached; start-up ends here
    std::string version;   // dotted database version after the passes
};

// Brings the database up to the schema of the update file "upd.def" in the program folder, one
// version block per pass, each committed on its own.
class SchemaUpdater final {
public:
    static constexpr int kMaxPasses = 20;
    static constexpr const char* kUpdateFileName = "upd.def";
    static constexpr const char* kErrorLogName = "upd_error.log";

    SchemaUpdater(db::Connection& connection, db::Transaction& read, db::Transaction& write,
                  std::filesystem::path programDir, UpdaterSettings settings, UpdaterHost& host);

    // Creates UPDATER$PROGRAM_VERSION and UPDATER$PROGRAM_SETTINGS with their first rows when they are
    // missing. False as soon as one statement fails (lastError() tells why).
    bool EnsureBookkeepingTables();

    // One pass: 1 when a block was applied, 0 when none was due, -1 when the pass failed.
    int RunUpdatePass();

    // The passes of the start-up: while a pass applies a block, at most kMaxPasses of them.
    StartupUpdateResult RunStartupPasses();

    SchemaVersion ReadVersion();
    std::string DatabaseVersionText(); // "select vmajor||'.'||vminor||'.'||vbuild ..."

    const std::string& lastError() const noexcept { return m_lastError; }
    const UpdaterSettings& settings() const noexcept { return m_settings; }
    void setSettings(UpdaterSettings settings) { m_settings = settings; }

private:
    int applyNextBlock(std::string& appliedKey);
    std::string loadUpdateFile();
    void reportMissingFile();
    void reportFailure(const std::string& script, const std::string& reason, const std::string& fromKey,
                       const std::string& toKey);
    void clearProcedureSources();
    void grantRightsAfter(const std::string& blockKey);

    db::Connection& m_connection;
    db::Transaction& m_read;
    db::Transaction& m_write;
    std::filesystem::path m_programDir;
    UpdaterSettings m_settings;
    UpdaterHost& m_host;
    bool m_sourcesKeptReported = false;
    std::string m_lastError;
};

// Checks that a block's statements can be run: every statement complete and every text literal
// and comment closed. Returns an empty text when it can, else what is wrong.
std::string ValidateUpdateScript(const std::vector<std::string>& statements, bool lastStatementComplete);

} // namespace ats::collector
