#pragma once

#include "shared/db/Connection.h"

#include <memory>
#include <optional>
#include <string>

namespace ats::test {

// Where the real server is: ATS_SERVER_HOST (default "localhost") and the SYSDBA password from
// ATS_SYSDBA_PASSWORD or the first line of the file ATS_SYSDBA_PASSWORD_FILE.
struct ServerAccess {
    std::string host;
    std::string password; // never printed
    // Set when a server answers but refuses the password: a broken set-up, not a missing server.
    std::string refusal;
    // Why no server can be used (the tests are skipped), or nullopt when one answers.
    static std::optional<std::string> unavailable(ServerAccess& access);
};

// A fresh database at the current schema in the server's data folder, reached over TCP; dropped
// when the object goes.
class ServerDatabase final {
public:
    explicit ServerDatabase(const ServerAccess& access);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    db::Connection& connection() noexcept { return *m_connection; }
    // "host:/path" as a program's ini file names it.
    const std::string& name() const noexcept { return m_connection->params().database; }
    // Attaches again after the server was restarted (the old attachment died with it).
    void reattach();
    // The server's folder for data files (writable by the server) and a fresh name in it.
    static std::string dataFolder() { return "/var/lib/firebird/3.0/data"; }
    static std::string freshName(const std::string& stem, const std::string& extension);

private:
    std::unique_ptr<db::Connection> m_connection;
};

} // namespace ats::test
