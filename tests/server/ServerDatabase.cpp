#include "tests/server/ServerDatabase.h"

#include "tests/schema/SchemaDatabase.h"
#include "tests/support/TestDatabase.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace ats::test {

std::optional<std::string> ServerAccess::unavailable(ServerAccess& access) {
    useTestFirebirdRoot();
    const char* host = std::getenv("ATS_SERVER_HOST");
    access.host = host != nullptr && *host != '\0' ? host : "localhost";
    if (const char* password = std::getenv("ATS_SYSDBA_PASSWORD"); password != nullptr && *password != '\0') {
        access.password = password;
    } else if (const char* file = std::getenv("ATS_SYSDBA_PASSWORD_FILE"); file != nullptr && *file != '\0') {
        std::ifstream in(file);
        std::getline(in, access.password);
    }
    if (access.password.empty())
        return "no SYSDBA password for the server on " + access.host +
               " (set ATS_SYSDBA_PASSWORD or ATS_SYSDBA_PASSWORD_FILE, as for scripts/install-server)";
    // The server's answer to a login for a file that does not exist tells whether it is there and
    // takes the password.
    db::ConnectionParams params;
    params.database = access.host + ":" + ServerDatabase::dataFolder() + "/no-such-folder/probe.fdb";
    params.user = "SYSDBA";
    params.password = access.password;
    try {
        db::Connection probe(params);
        probe.attach();
    } catch (const db::DbError& error) {
        const std::string text = error.message();
        if (text.find("Unable to complete network request") != std::string::npos ||
            text.find("Connection refused") != std::string::npos ||
            text.find("failed to establish") != std::string::npos)
            return "no Firebird server answers on " + access.host + " (" + text + ")";
        if (text.find("user name and password") != std::string::npos)
            access.refusal = "the server on " + access.host + " refused the SYSDBA password: " + text;
        // Any other answer (the missing file) proves a server is there and took the login.
    }
    return std::nullopt;
}

std::string ServerDatabase::freshName(const std::string& stem, const std::string& extension) {
    std::random_device random;
    return dataFolder() + "/" + stem + "-" + std::to_string(random()) + extension;
}

ServerDatabase::ServerDatabase(const ServerAccess& access) {
    db::ConnectionParams params;
    params.database = access.host + ":" + freshName("ats-test", ".fdb");
    params.user = "SYSDBA";
    params.password = access.password;
    m_connection = std::make_unique<db::Connection>(params);
    m_connection->create();
    buildSchema(*m_connection, ATS_UPD_DEF_PATH);
}

void ServerDatabase::reattach() {
    m_connection->abandon();
    m_connection->attach();
}

ServerDatabase::~ServerDatabase() {
    try {
        try {
            m_connection->dropDatabase();
        } catch (const db::DbError&) {
            // The attachment died with a server restart: once more on a new one.
            reattach();
            m_connection->dropDatabase();
        }
    } catch (const db::DbError&) {
        // Left for the server's administrator; the test has reported what it found.
    }
}

} // namespace ats::test
