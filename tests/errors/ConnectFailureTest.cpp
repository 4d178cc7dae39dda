/*
 * Checks how a failed attach is sorted into a wrong database, a stopped server or something else.
 * The first test builds errors by hand from status codes and an errno, with texts that are empty
 * of meaning or even misleading; the second lets the engine fail on paths that do not exist and
 * classifies what it throws. Together they tie the hand-made codes to what the engine delivers.
 */
#include "shared/errors/ConnectFailure.h"
#include "shared/db/Connection.h"
#include "shared/db/DbError.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <ibase.h>

#include <cerrno>

namespace {

using ats::db::DbError;
using ats::db::ErrorClass;
using ats::errors::classifyConnectFailure;
using ats::errors::ConnectFailure;

// The first code also serves as the main error code, or 0 for an empty list. It has to be read
// here, before the next statement moves the list away.
DbError failure(ErrorClass errorClass, std::vector<long> codes, int systemError, std::string message) {
    DbError error(errorClass, -902, codes.empty() ? 0 : codes.front(), std::move(message));
    error.withDetails(std::move(codes), systemError);
    return error;
}

// Three rows share the same two codes and differ in errno: ENOENT and ENOTDIR give WrongDatabase,
// EACCES gives Other. The login row carries the text of a missing file and must still give Other.
TEST(ConnectFailure, DecidedByCodesAndErrnoWhateverTheMessageSays) {
    const struct {
        const char* what;
        DbError error;
        ConnectFailure expected;
    } cases[] = {
        // The system's text follows its locale; the codes do not.
        {"missing file, German system",
         failure(ErrorClass::Other, {isc_io_error, isc_io_open_err}, ENOENT,
                 "I/O error during \"open\" operation for file \"/x/ats.fdb\"\n-Error while trying to open "
                 "file\n-Datei oder Verzeichnis nicht gefunden"),
         ConnectFailure::WrongDatabase},
        {"missing folder", failure(ErrorClass::Other, {isc_io_error, isc_io_open_err}, ENOTDIR, "-"),
         ConnectFailure::WrongDatabase},
        {"file without access", failure(ErrorClass::Other, {isc_io_error, isc_io_open_err}, EACCES, "-"),
         ConnectFailure::Other},
        {"no server", failure(ErrorClass::Other, {isc_unavailable}, 0, "nicht verfügbar"),
         ConnectFailure::ServerStopped},
        {"network", failure(ErrorClass::LostConnection, {isc_network_error}, ECONNREFUSED, "-"),
         ConnectFailure::ServerStopped},
        {"login", failure(ErrorClass::Security, {isc_login}, 0, "No such file or directory"),
         ConnectFailure::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyConnectFailure(c.error), c.expected) << c.what;
}

TEST(ConnectFailure, AMissingDatabaseFileOfTheRealEngine) {
    ats::test::useTestFirebirdRoot();
    const ats::test::TempDir dir;
    // A missing file and a missing parent folder both end in ENOENT; ENOTDIR would need a path
    // that runs through an ordinary file.
    for (const auto& path : {dir.path() / "missing.fdb", dir.path() / "no-folder" / "ats.fdb"}) {
        ats::db::ConnectionParams params;
        params.database = path.string();
        params.user = "SYSDBA";
        ats::db::Connection connection(params);
        try {
            connection.attach();
            // Not fatal, so the second path is tried even when the first one opens.
            ADD_FAILURE() << path << " opened";
        } catch (const DbError& error) {
            EXPECT_EQ(classifyConnectFailure(error), ConnectFailure::WrongDatabase) << error.what();
            EXPECT_EQ(error.systemError(), ENOENT) << error.what();
        }
    }
}

} // namespace
