#pragma once

#include "shared/db/Connection.h"
#include "shared/db/Transaction.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ats::cnst {
class IniFile;
}

namespace ats::collector {

// The [Connect] keys, read at every database connection.
struct ConnectSettings {
    std::string DataBase; // empty: the embedded default beside the program
    std::string SQLUserName;
    std::string SQLPassword;                // never logged
    std::optional<std::string> SQLRoleName; // only when the key exists
};

// Defaults that stand for the database server's factory settings. They are deployment settings of
// their own ("factory.ini" beside the program), not literals in the code.
struct FactoryDefaults {
    std::string sqlUserName = "sysdba";
    std::string sqlPassword;
    std::string telnetPassword; // the exchange's factory password for call-record output

    static constexpr const char* kFileName = "factory.ini";
    static FactoryDefaults load(const std::filesystem::path& programDir);
};

// Reads the [Connect] keys. Scrambled keys are unscrambled; a plain value is used as typed and
// written back scrambled at once, and so are the defaults of a missing user name and password.
ConnectSettings readConnectSettings(cnst::IniFile& ini, const FactoryDefaults& defaults);

// The database to open, as the engine takes it (UTF-8): DataBase (code page 1251, as the ini file holds
// it), or "<programDir>/ats.fdb" when it is empty.
std::string effectiveDatabase(const std::string& dataBase, const std::filesystem::path& programDir);

// The collector's connection with its two transactions: Tran1 reads and stays open for the whole
// run, TranUpdate1 writes and is committed after each statement (or file).
class CollectorDatabase final {
public:
    static constexpr const char* kDefaultDatabaseName = "ats.fdb";

    explicit CollectorDatabase(std::filesystem::path programDir);

    // Closes any open connection and opens the database of the settings. The embedded default is
    // created (character set WIN1251) when it does not exist yet; a database that is named in the
    // settings is never created. Throws DbError when the database cannot be opened.
    void connect(const ConnectSettings& settings);
    void close() noexcept;
    bool isConnected() const noexcept { return m_connection.isConnected(); }
    // True when the last connect created the database.
    bool created() const noexcept { return m_created; }

    db::Connection& connection() noexcept { return m_connection; }
    db::Transaction& Tran1() noexcept { return m_read; }
    db::Transaction& TranUpdate1() noexcept { return m_write; }
    const std::filesystem::path& programDir() const noexcept { return m_programDir; }

private:
    std::filesystem::path m_programDir;
    db::Connection m_connection;
    db::Transaction m_read;
    db::Transaction m_write;
    bool m_created = false;
};

} // namespace ats::collector
