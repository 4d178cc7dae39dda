#pragma once

#include "shared/db/DbError.h"

namespace ats::errors {

// Why opening the database failed, as both programs tell the user at start-up.
enum class ConnectFailure {
    WrongDatabase, // the database file or its folder does not exist ("DataBase" of the ini file)
    ServerStopped, // no server to take the connection: unavailable, or not reachable over the network
    Other,
};

// Decided by the database error codes and the operating system's error number that came with them,
// never by the text of the message (which follows the server's language and the system's locale).
ConnectFailure classifyConnectFailure(const db::DbError& error);

} // namespace ats::errors
