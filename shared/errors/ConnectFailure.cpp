/*
 * Sorts a failed connection attempt by its cause, testing for a missing path first and for an
 * unreachable server second.
 */
#include "shared/errors/ConnectFailure.h"

#include <ibase.h>

#include <algorithm>
#include <cerrno>

namespace ats::errors {

ConnectFailure classifyConnectFailure(const db::DbError& error) {
    const auto has = [&error](long code) {
        return error.errorCode() == code ||
               std::find(error.codes().begin(), error.codes().end(), code) != error.codes().end();
    };
    // An I/O error with another system error, such as EACCES, falls through to the checks below.
    if (has(isc_io_error) && (error.systemError() == ENOENT || error.systemError() == ENOTDIR))
        return ConnectFailure::WrongDatabase;
    if (has(isc_unavailable) || error.errorClass() == db::ErrorClass::LostConnection)
        return ConnectFailure::ServerStopped;
    return ConnectFailure::Other;
}

} // namespace ats::errors
