/*
 * Checks how a connection finds, creates, shares, loses and drops a database. The path splitting
 * cases use no database; the other tests work through Firebird, mostly on the database that a
 * TestDatabase supplies. The failure cases expect a DbError and a connection left closed. The
 * sharing and reconnect tests depend on commit order: a committed row is seen by a second
 * attachment, an uncommitted one is rolled back by a detach.
 */
#include "shared/db/Connection.h"
#include "shared/db/Script.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <ibase.h>

namespace ats::db {
namespace {

struct PathCase {
    const char* database;
    ServerPath expected;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case by its path; without
// it the struct would be printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.database;
}

class ServerPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(ServerPaths, SplitIntoServerAndPath) {
    const ServerPath split = splitServerPath(GetParam().database);
    EXPECT_EQ(split.server, GetParam().expected.server);
    EXPECT_EQ(split.path, GetParam().expected.path);
}

// A colon splits off a server only when it neither follows a drive letter nor sits in a path that
// starts with a slash. "server:C:\ATS\ATS.FDB" gives "server" and "C:\ATS\ATS.FDB", while
// "C:\ATS\ATS.FDB" alone gives an empty server. A port stays in the server part.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServerPaths,
    ::testing::Values(PathCase{"/var/db/ats.fdb", {"", "/var/db/ats.fdb"}},
                      PathCase{"ats.fdb", {"", "ats.fdb"}},
                      PathCase{"C:\\ATS\\ATS.FDB", {"", "C:\\ATS\\ATS.FDB"}},
                      PathCase{"server:C:\\ATS\\ATS.FDB", {"server", "C:\\ATS\\ATS.FDB"}},
                      PathCase{"localhost:/var/db/ats.fdb", {"localhost", "/var/db/ats.fdb"}},
                      PathCase{"10.0.0.5/3051:/var/db/ats.fdb", {"10.0.0.5/3051", "/var/db/ats.fdb"}},
                      PathCase{"/srv/odd:name.fdb", {"", "/srv/odd:name.fdb"}}));

TEST(ConnectionCreate, MakesAWin1251DialectThreeDatabase) {
    test::TestDatabase db;
    Transaction read(db.connection(), TransactionMode::Read);
    // RDB$CHARACTER_SET_NAME is a CHAR column padded with blanks, hence the TRIM. The reads below
    // spell the aliases in another letter case, so looking up a column by name must ignore case.
    Statement query(read, "SELECT TRIM(D.RDB$CHARACTER_SET_NAME) AS CS, M.MON$SQL_DIALECT AS DIALECT "
                          "FROM RDB$DATABASE D CROSS JOIN MON$DATABASE M");
    ResultSet rows = query.open();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.row().asString("cs"), "WIN1251");
    EXPECT_EQ(rows.row().asInt("Dialect"), 3);
}

// Every way of pointing at no usable database ends in a DbError with the server's
// text, and leaves the connection closed and reusable.
struct BadTarget {
    const char* name;
    // A function rather than a string, because the path lies in a temporary folder that exists
    // only once the test runs.
    std::string (*database)(const test::TempDir& dir);
    ErrorClass errorClass;
    long errorCode;
};

void PrintTo(const BadTarget& c, std::ostream* out) {
    *out << c.name;
}

class BadTargets : public ::testing::TestWithParam<BadTarget> {};

TEST_P(BadTargets, GiveADbErrorWithTheServersMessage) {
    test::useTestFirebirdRoot();
    test::TempDir dir;
    ConnectionParams params;
    params.database = GetParam().database(dir);
    params.user = "SYSDBA";
    Connection connection(params);
    try {
        connection.attach();
        FAIL() << "attached to " << params.database;
    } catch (const DbError& error) {
        EXPECT_EQ(error.errorClass(), GetParam().errorClass) << error.what();
        EXPECT_EQ(error.errorCode(), GetParam().errorCode) << error.what();
        EXPECT_EQ(error.sqlCode(), -902) << error.what();
        EXPECT_FALSE(error.message().empty());
        EXPECT_NE(std::string(error.what()).find(params.database), std::string::npos) << error.what();
    }
    EXPECT_FALSE(connection.isConnected());
    // Detaching a connection that never attached must not throw.
    EXPECT_NO_THROW(connection.detach());
}

// A missing file and a missing folder both give an I/O error of class Other. The last case relies
// on nothing listening on port 3059, which gives a network error of class LostConnection.
INSTANTIATE_TEST_SUITE_P(
    Targets, BadTargets,
    ::testing::Values(
        BadTarget{"MissingFile", [](const test::TempDir& dir) { return dir.file("missing.fdb"); },
                  ErrorClass::Other, isc_io_error},
        BadTarget{"MissingFolder",
                  [](const test::TempDir& dir) { return dir.file("no/such/folder/ats.fdb"); },
                  ErrorClass::Other, isc_io_error},
        BadTarget{"ServerDown",
                  [](const test::TempDir& dir) { return "localhost/3059:" + dir.file("x.fdb"); },
                  ErrorClass::LostConnection, isc_network_error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionCreate, RefusesAnExistingFile) {
    test::TestDatabase db;
    Connection second(db.params());
    EXPECT_THROW(second.create(), DbError);
    EXPECT_FALSE(second.isConnected());
}

TEST(ConnectionSharing, TwoAttachmentsSeeEachOthersCommits) {
    test::TestDatabase db;
    {
        Transaction ddl(db.connection(), TransactionMode::Write);
        runScript(ddl, "CREATE TABLE T (X INTEGER);");
        ddl.commit();
    }
    Connection other(db.params());
    other.attach();
    Transaction otherRead(other, TransactionMode::Read);
    Statement count(otherRead, "SELECT COUNT(*) FROM T");
    // The read transaction stays open across the other side's commit (read committed).
    otherRead.start();

    Transaction write(db.connection(), TransactionMode::Write);
    Statement insert(write, "INSERT INTO T VALUES (?)");
    insert.setInt(0, 7).execute();
    write.commit();

    // The count runs after the other side's commit; a snapshot transaction started before that
    // commit would still see 0 rows.
    ResultSet rows = count.open();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.row().asInt(0), 1);
}

TEST(ConnectionReconnect, StatementsAndTransactionsWorkAgainAfterDetachAndAttach) {
    test::TestDatabase db;
    Connection& connection = db.connection();
    Transaction write(connection, TransactionMode::Write);
    runScript(write, "CREATE TABLE T (X INTEGER); COMMIT;");
    Statement insert(write, "INSERT INTO T VALUES (?)");
    insert.setInt(0, 1).execute();
    // Detaching rolls back the open transaction and frees the prepared statement.
    connection.detach();
    EXPECT_FALSE(write.isActive());
    EXPECT_THROW(insert.execute(), DbError);

    connection.attach();
    // The same two objects serve again without being rebuilt: the insert takes a new value and the
    // transaction needs no explicit start.
    insert.setInt(0, 2).execute();
    write.commit();
    Transaction read(connection, TransactionMode::Read);
    Statement sum(read, "SELECT SUM(X), COUNT(*) FROM T");
    ResultSet rows = sum.open();
    ASSERT_TRUE(rows.next());
    // Only the value 2 was committed; had the first row survived, the sum would be 3 and the count
    // 2.
    EXPECT_EQ(rows.row().asInt(0), 2) << "the row of the rolled-back transaction is gone";
    EXPECT_EQ(rows.row().asInt(1), 1);
}

TEST(ConnectionDrop, RemovesTheDatabase) {
    test::TestDatabase db;
    db.connection().dropDatabase();
    EXPECT_FALSE(db.connection().isConnected());
    EXPECT_FALSE(std::filesystem::exists(db.path()));
}

} // namespace
} // namespace ats::db
