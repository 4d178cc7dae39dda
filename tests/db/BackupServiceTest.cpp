/*
 * Takes a database through backup and restore and compares the copy with what went in. The first
 * test fills a table, backs it up to a file, restores that under a new name and reads the copy
 * over a separate attachment. The second checks the refusals: a target that already exists and a
 * backup file that is missing.
 */
#include "shared/db/BackupService.h"
#include "shared/db/Script.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ats::db {
namespace {

TEST(BackupService, BackupRestoresIntoANewDatabaseWithTheSameData) {
    // Every byte lies above 0x7F, so a round trip that mangled non-ASCII text would show in the
    // MIN(V) check.
    const std::string hello = "\xCF\xF0\xE8\xE2\xE5\xF2";
    test::TestDatabase db;
    {
        Transaction write(db.connection(), TransactionMode::Write);
        // The script commits at its end because Firebird lets a statement use a new table only
        // once its DDL is committed.
        runScript(write,
                  "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(20), BL BLOB SUB_TYPE TEXT);"
                  "CREATE SEQUENCE GEN_ID_T; COMMIT;");
        Statement insert(write, "INSERT INTO T VALUES (GEN_ID(GEN_ID_T, 1), ?, ?)");
        // Each run draws the next generator value, so the IDs go from 1 to 100 and the generator
        // ends at 100.
        for (int i = 0; i < 100; ++i)
            insert.bind(hello, std::string(1000, 'x')).execute();
        write.commit();
    }

    const std::string backupFile = db.dir().file("ats.fbk");
    std::vector<std::string> backupLines;
    BackupService(db.params()).backup(backupFile, [&](const std::string& line) {
        backupLines.push_back(line);
    });
    EXPECT_TRUE(std::filesystem::file_size(backupFile) > 0);
    EXPECT_FALSE(backupLines.empty());

    ConnectionParams restored = db.params();
    restored.database = db.dir().file("restored.fdb");
    std::vector<std::string> restoreLines;
    BackupService(restored).restore(backupFile, false, 0,
                                    [&](const std::string& line) { restoreLines.push_back(line); });
    EXPECT_FALSE(restoreLines.empty());

    Connection connection(restored);
    connection.attach();
    Transaction read(connection, TransactionMode::Read);
    // GEN_ID with a step of 0 reads the generator without moving it, so 100 shows that its value
    // was restored too.
    Statement check(read, "SELECT COUNT(*), MIN(V), MAX(CHAR_LENGTH(BL)), GEN_ID(GEN_ID_T, 0) FROM T");
    const Row row = check.open().fetchAll().at(0);
    EXPECT_EQ(row.asInt(0), 100);
    EXPECT_EQ(row.asString(1), hello);
    EXPECT_EQ(row.asInt(2), 1000);
    EXPECT_EQ(row.asInt(3), 100);
}

TEST(BackupService, RestoreRefusesToOverwriteAndReportsMissingFiles) {
    test::TestDatabase db;
    const std::string backupFile = db.dir().file("ats.fbk");
    BackupService(db.params()).backup(backupFile);

    // The target exists and replace is off.
    EXPECT_THROW(BackupService(db.params()).restore(backupFile), DbError);

    ConnectionParams other = db.params();
    other.database = db.dir().file("other.fdb");
    try {
        BackupService(other).restore(db.dir().file("missing.fbk"));
        FAIL() << "restored from a missing file";
    } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.fbk"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(other.database));
}

} // namespace
} // namespace ats::db
