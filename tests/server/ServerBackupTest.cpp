// The backup and check through the real server's services, over TCP.

#include "client/core/LogBackup.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/server/ServerDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ats;

// Each test gets its own ServerDatabase. GTEST_SKIP and FAIL both return from SetUp, and
// GoogleTest then leaves out the test body, so the bodies may use database without a null check.
class ServerBackupTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> why = test::ServerAccess::unavailable(access))
            GTEST_SKIP() << *why;
        if (!access.refusal.empty())
            FAIL() << access.refusal;
        database = std::make_unique<test::ServerDatabase>(access);
    }

    test::ServerAccess access;
    std::unique_ptr<test::ServerDatabase> database;
};

TEST_F(ServerBackupTest, BackupAndCheckRunThroughTheServersServices) {
    db::Connection& connection = database->connection();
    db::Transaction read(connection, db::TransactionMode::Read);
    db::Statement name(read, "select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database");
    client::BackupRequest request;
    request.service = connection.params();
    // A service connection names the server alone, without a database path. The path goes into
    // sourceDatabase and is asked from the server, so it is the name the server itself uses.
    request.service.database = access.host;
    request.sourceDatabase = name.open().fetchAll().at(0).asTrimmed(0);
    // The name is already copied out, so the transaction can end before the backup starts.
    read.commit();
    request.backupFile = test::ServerDatabase::freshName("ats-test", ".fbk");
    request.checkDatabase = test::ServerDatabase::freshName("ats", ".fdb");

    const client::BackupResult result = client::BackupAndCheck(request).run();
    EXPECT_EQ(result.outcome, client::BackupOutcome::Verified) << result.text();

    // The check database was dropped through the server.
    db::ConnectionParams check = connection.params();
    check.database = access.host + ":" + request.checkDatabase;
    db::Connection gone(check);
    EXPECT_THROW(gone.attach(), db::DbError);
    // The server writes the backup file on its own machine, so the test can delete it only when
    // both share one. The error code keeps a failed removal from throwing.
    if (access.host == "localhost") {
        std::error_code ignored;
        std::filesystem::remove(request.backupFile, ignored);
    }
}

TEST_F(ServerBackupTest, BackupIntoAFolderTheServerCannotWriteFails) {
    db::Connection& connection = database->connection();
    db::Transaction read(connection, db::TransactionMode::Read);
    db::Statement name(read, "select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database");
    client::BackupRequest request;
    request.service = connection.params();
    request.service.database = access.host;
    request.sourceDatabase = name.open().fetchAll().at(0).asTrimmed(0);
    read.commit();
    request.backupFile = "/nonexistent-folder/ats.fbk";
    request.checkDatabase = test::ServerDatabase::freshName("ats", ".fdb");

    const client::BackupResult result = client::BackupAndCheck(request).run();
    EXPECT_EQ(result.outcome, client::BackupOutcome::BackupFailed);
    // The text must carry the folder's name so that the user can see which path failed.
    EXPECT_NE(result.text().find("nonexistent-folder"), std::string::npos) << result.text();
}

} // namespace
