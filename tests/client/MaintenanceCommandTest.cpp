// The maintenance switches of the real program, run as a scheduled job would run it.

#include "client/core/LogBackup.h"
#include "shared/auth/PasswordHash.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace ats;
namespace fs = std::filesystem;

// Runs a copy of the program as a separate process against the fixture's database and judges it by
// exit code, output and the files it leaves. The three folders keep apart what the program writes:
// temporary files, settings and backups.
class MaintenanceCommandTest : public testing::Test, public test::ClientFixture {
protected:
    // The passwords are stored in capitals because the command line turns its values into capitals
    // before they are checked: /LOGIN_PASS=boss arrives as BOSS.
    void SetUp() override {
        addUser("Boss", auth::hashPassword("BOSS"), 0);
        addUser("Clerk", auth::hashPassword("CLERK"), 2);
        fs::copy_file(ATS_RINGTALLY, programPath());
        environment = QProcessEnvironment::systemEnvironment();
        // With Qt's offscreen platform the program can create its windows on a machine without a
        // display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A temporary folder of its own lets a test see what this run left behind, without files
        // from other programs or from tests running at the same time.
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(tempFolder.path().string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.path().string()));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    }

    test::ProgramRun run(const QStringList& arguments) {
        return test::runProgram(programPath(), arguments, environment);
    }
    // Looks at the top level of the private temporary folder for a name that begins with "ats-",
    // the mark of the database restored for the check.
    bool anyCheckDatabaseLeft() const {
        for (const auto& entry : fs::directory_iterator(tempFolder.path()))
            if (entry.path().filename().string().starts_with("ats-"))
                return true;
        return false;
    }

    QProcessEnvironment environment;
    test::TempDir tempFolder;
    test::TempDir home;
    test::TempDir target;
};

// The login values lose their case on the command line, but the backup path must not. The name
// mixes capitals and small letters, so on a case-sensitive file system a changed path would leave
// backupFile missing.
TEST_F(MaintenanceCommandTest, UnattendedBackupPrintsTheToolsLinesAndKeepsThePathsCase) {
    const std::string backupFile = target.file("Nightly-Ats.FBK");
    const test::ProgramRun result =
        run({QStringLiteral("/LOGIN_USER=boss"), QStringLiteral("/LOGIN_PASS=boss"),
             QStringLiteral("/BACKUP=") + QString::fromStdString(backupFile), QStringLiteral("/QUIT")});

    EXPECT_EQ(result.exitCode, client::BackupVerified) << result.err;
    EXPECT_NE(result.out.find(client::kBackupClosingLine), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(client::kRestoreClosingLine), std::string::npos) << result.out;
    EXPECT_TRUE(fs::exists(backupFile));
    EXPECT_FALSE(anyCheckDatabaseLeft());
}

// The clerk logs in with a correct password but belongs to group 2. The refusal has to come before
// the backup tool creates a file.
TEST_F(MaintenanceCommandTest, UnattendedBackupIsForAdministratorsOnly) {
    const std::string backupFile = target.file("ats.fbk");
    const test::ProgramRun result =
        run({QStringLiteral("/LOGIN_USER=clerk"), QStringLiteral("/LOGIN_PASS=clerk"),
             QStringLiteral("/BACKUP=") + QString::fromStdString(backupFile), QStringLiteral("/QUIT")});

    EXPECT_EQ(result.exitCode, client::BackupRefused) << result.err;
    EXPECT_NE(result.err.find("group 0"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(backupFile));
}

// The target folder is an ordinary file, so the backup can't be written. The closing line of the
// restore must be missing too, since there is nothing to check.
TEST_F(MaintenanceCommandTest, UnattendedBackupThatFailsSaysSoAndExitsWithOne) {
    const std::string notAFolder = target.file("plain-file");
    std::ofstream(notAFolder) << "x";
    const test::ProgramRun result =
        run({QStringLiteral("/LOGIN_USER=boss"), QStringLiteral("/LOGIN_PASS=boss"),
             QStringLiteral("/BACKUP=") + QString::fromStdString(notAFolder) + QStringLiteral("/ats.fbk"),
             QStringLiteral("/QUIT")});

    EXPECT_EQ(result.exitCode, client::BackupNotVerified);
    EXPECT_NE(result.err.find("Ошибка создания резервной копии!"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find(client::kRestoreClosingLine), std::string::npos) << result.out;
    EXPECT_FALSE(anyCheckDatabaseLeft());
}

// Without a value the switch names no target, and the program refuses instead of choosing a file
// itself.
TEST_F(MaintenanceCommandTest, BackupSwitchWithoutAFileIsRefused) {
    const test::ProgramRun result =
        run({QStringLiteral("/LOGIN_USER=boss"), QStringLiteral("/LOGIN_PASS=boss"),
             QStringLiteral("/BACKUP"), QStringLiteral("/QUIT")});
    EXPECT_EQ(result.exitCode, client::BackupRefused) << result.err;
}

} // namespace
