/*
 * Runs the client's backup against a real test database: a backup is made, then checked by
 * restoring it into a temporary database. backupRequest gathers the paths and settings from the
 * connected module, BackupAndCheck carries out both steps while passing on output lines and
 * stages, and appendBackupLog writes the result to a file if the settings ask for it. The tests
 * write the ini file before they connect, then compare the outcome, the output and the files left
 * behind.
 */
#include "client/core/LogBackup.h"
#include "client/core/ClientTexts.h"
#include "shared/auth/PasswordHash.h"
#include "shared/cnst/Codepage.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace ats;
using client::BackupOutcome;
using client::BackupStage;
namespace fs = std::filesystem;

using ats::test::readFile;

// Looks for the text anywhere within a line, since the tools put other words around it.
bool holds(const std::vector<std::string>& lines, const char* part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

class LogBackupTest : public testing::Test, public test::ClientFixture {
protected:
    // Commits one call dated 2010-03-01, as other connections, such as the backup's, see only
    // committed rows. The restored copy is later searched for this date.
    void SetUp() override {
        database().exec("insert into log (id_log, date_log, time_log, dial_number, duration) values "
                        "(gen_id(gen_id_log, 1), date '2010-03-01', time '10:00:00', '5551234', "
                        "time '00:01:00')");
        database().commit();
    }

    // Connects the client, builds the request and runs it to the end, keeping what the callbacks
    // deliver. The lists are added to and not cleared, so they match one result only if a test
    // calls this once.
    client::BackupResult backUp(const std::string& backupFile) {
        client::BackupAndCheck job(client::backupRequest(connected(), backupFile, tempFolder.path()));
        // Kept because the job is gone when this method returns, while the tests still need to
        // know where the check database was.
        checkDatabase = job.request().checkDatabase;
        return job.run([this](const std::string& line) { streamed.push_back(line); },
                       [this](BackupStage stage) { stages.push_back(stage); });
    }

    test::TempDir tempFolder;
    test::TempDir target;
    std::string checkDatabase;
    std::vector<std::string> streamed;
    std::vector<BackupStage> stages;
};

TEST_F(LogBackupTest, BackupIsCheckedByATrialRestoreThatIsRemovedAfterwards) {
    const std::string backupFile = target.file("ats.fbk");
    const client::BackupResult result = backUp(backupFile);

    EXPECT_EQ(result.outcome, BackupOutcome::Verified) << result.text();
    EXPECT_TRUE(holds(result.lines, client::kBackupClosingLine)) << result.text();
    EXPECT_TRUE(holds(result.lines, client::kRestoreClosingLine)) << result.text();
    // The lines passed on during the run and those in the result must be the same, in the same
    // order.
    EXPECT_EQ(streamed, result.lines);
    EXPECT_EQ(stages, (std::vector<BackupStage>{BackupStage::MakingBackup, BackupStage::BackupDone,
                                                BackupStage::CheckingBackup, BackupStage::CheckDone}));
    EXPECT_GT(fs::file_size(backupFile), 0U);
    // The temporary folder starts out empty, so the first name tried, number 0, is free.
    EXPECT_EQ(checkDatabase, (tempFolder.path() / "ats-0.fdb").string());
    EXPECT_FALSE(fs::exists(checkDatabase));
}

TEST_F(LogBackupTest, CheckDatabaseStaysWhenSoConfiguredAndHoldsTheCalls) {
    // Must be written before backUp, which connects the module and takes the request from it.
    writeIni("Backup", "DeleteTempBaseAfterRestore", "0");
    const client::BackupResult result = backUp(target.file("ats.fbk"));
    ASSERT_EQ(result.outcome, BackupOutcome::Verified) << result.text();
    ASSERT_TRUE(fs::exists(checkDatabase));

    // Same server and login as the test database, with only the database replaced by the restored
    // copy.
    db::ConnectionParams params = database().connection().params();
    params.database = checkDatabase;
    db::Connection restored(params);
    restored.attach();
    // The transaction and the statements use the connection, so they are declared after it and
    // destroyed before it.
    db::Transaction read(restored, db::TransactionMode::Read);
    db::Statement count(read, "select count(*) from log where date_log = date '2010-03-01'");
    EXPECT_EQ(count.open().fetchAll().at(0).asInt(0), 1);
    // The check database is made with the check's page size.
    db::Statement pageSize(read, "select mon$page_size from mon$database");
    EXPECT_EQ(pageSize.open().fetchAll().at(0).asInt(0), client::kCheckPageSize);
}

TEST_F(LogBackupTest, CheckTakesTheFirstFreeTemporaryName) {
    // With 0 and 1 taken the search has to arrive at ats-2.fdb. The content "taken" later shows
    // whether either file was touched.
    for (const char* taken : {"ats-0.fdb", "ats-1.fdb"})
        std::ofstream(tempFolder.file(taken)) << "taken";
    EXPECT_EQ(client::freeCheckDatabaseName(tempFolder.path()), tempFolder.path() / "ats-2.fdb");

    const client::BackupResult result = backUp(target.file("ats.fbk"));
    EXPECT_EQ(result.outcome, BackupOutcome::Verified) << result.text();
    EXPECT_EQ(checkDatabase, tempFolder.file("ats-2.fdb"));
    EXPECT_FALSE(fs::exists(checkDatabase));
    // The files that were there before are left alone.
    EXPECT_EQ(readFile(tempFolder.file("ats-0.fdb")), "taken");
    EXPECT_EQ(readFile(tempFolder.file("ats-1.fdb")), "taken");
}

TEST_F(LogBackupTest, BackupIntoAFolderThatCannotExistFailsWithTheToolsReason) {
    // A regular file where the folder should be: no user, root included, can write below it.
    const std::string notAFolder = target.file("plain-file");
    std::ofstream(notAFolder) << "x";
    const std::string backupFile = notAFolder + "/ats.fbk";
    const client::BackupResult result = backUp(backupFile);

    EXPECT_EQ(result.outcome, BackupOutcome::BackupFailed);
    EXPECT_FALSE(holds(result.lines, client::kBackupClosingLine));
    // The output has to name the backup file, so that the reader learns what could not be written.
    EXPECT_TRUE(holds(result.lines, "ats.fbk")) << result.text();
    // The check never ran.
    EXPECT_EQ(stages, (std::vector<BackupStage>{BackupStage::MakingBackup, BackupStage::BackupDone}));
    EXPECT_FALSE(fs::exists(checkDatabase));
}

// The request is built by hand instead of through backUp, because the path of the check database
// has to be changed before the job starts. run() is also called without callbacks here.
TEST_F(LogBackupTest, CheckThatCannotRestoreIsNoSuccess) {
    const std::string backupFile = target.file("ats.fbk");
    client::BackupRequest request = client::backupRequest(connected(), backupFile, tempFolder.path());
    // The folder does not exist, so the restore cannot create its database there although the
    // backup before it succeeds.
    request.checkDatabase = target.file("missing-folder/ats-0.fdb");
    const client::BackupResult result = client::BackupAndCheck(request).run();

    EXPECT_EQ(result.outcome, BackupOutcome::CheckFailed) << result.text();
    EXPECT_TRUE(holds(result.lines, client::kBackupClosingLine));
    EXPECT_FALSE(holds(result.lines, client::kRestoreClosingLine));
    EXPECT_TRUE(holds(result.lines, "missing-folder")) << result.text();
    // A failed check leaves the backup file in place.
    EXPECT_GT(fs::file_size(backupFile), 0U);
}

TEST_F(LogBackupTest, OutputIsAppendedToTheBackupLogWhenAsked) {
    const std::string logFile = target.file("backup.log");
    writeIni("Log", "MakeLogBackup", "1");
    writeIni("Log", "FileLogBackup", logFile);
    const client::BackupResult result = backUp(target.file("ats.fbk"));
    // The same result is written twice to show that the second call adds to the file and does not
    // replace it.
    client::appendBackupLog(dataModule().settings(), result);
    client::appendBackupLog(dataModule().settings(), result);

    // Two entries, each with the whole output and closed by a line end.
    const std::string text = readFile(logFile);
    const std::size_t first = text.find(client::kRestoreClosingLine);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from one past the first hit finds the closing line of the second entry.
    EXPECT_NE(text.find(client::kRestoreClosingLine, first + 1), std::string::npos) << text;
    EXPECT_NE(text.find(client::kBackupClosingLine), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// The ini file holds the paths in code page 1251; the database and the backup log lie in folders with
// Cyrillic names (the database's reached through a link of such a name).
TEST_F(LogBackupTest, TheDatabaseAndTheBackupLogAreFoundInCyrillicFolders) {
    const fs::path databaseFolder = target.path() / "База АТС";
    // The link gives the real database folder a second, Cyrillic name, so the database need not be
    // moved.
    fs::create_directory_symlink(fs::path(databasePath()).parent_path(), databaseFolder);
    // storedPath turns the path into the form the ini file holds; the raw path would put UTF-8
    // bytes where code page 1251 is expected.
    writeIni("Connect", "DataBase", cnst::storedPath(databaseFolder / fs::path(databasePath()).filename()));
    const fs::path logFile = target.path() / "Журналы" / "резервные копии.log";
    fs::create_directories(logFile.parent_path());
    writeIni("Log", "MakeLogBackup", "1");
    writeIni("Log", "FileLogBackup", cnst::storedPath(logFile));

    const client::BackupResult result = backUp(target.file("ats.fbk"));
    EXPECT_EQ(result.outcome, BackupOutcome::Verified) << result.text();
    client::appendBackupLog(dataModule().settings(), result);
    // The log is opened by its real path, so finding the text shows that the stored form was
    // turned back into the right name.
    EXPECT_NE(readFile(logFile.string()).find(client::kRestoreClosingLine), std::string::npos);
}

TEST_F(LogBackupTest, NoBackupLogWhenSwitchedOff) {
    const std::string logFile = target.file("backup.log");
    writeIni("Log", "MakeLogBackup", "0");
    writeIni("Log", "FileLogBackup", logFile);
    // No backup is needed, as an empty result will do. The log file's name is set, so only the
    // switch can keep the file from being made.
    client::appendBackupLog(connected().settings(), client::BackupResult{});
    EXPECT_FALSE(fs::exists(logFile));
}

} // namespace
