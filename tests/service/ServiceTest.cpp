/*
 * Tests three parts the collector needs as a service: the lock that admits one copy, the systemd
 * unit it writes and removes, and the login check against the users table. The lock and unit tests
 * work on plain paths, mostly in temporary folders, and need no running systemd. The login tests
 * run against a database with the real schema, where users are added and committed first and then
 * checked through one login object.
 */
#include "collector/service/CollectorLogin.h"
#include "collector/service/InstanceLock.h"
#include "collector/service/SystemdUnit.h"
#include "shared/auth/PasswordHash.h"
#include "shared/cnst/Codepage.h"
#include "tests/schema/SchemaDatabase.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ats;

// Takes the lock, lets a forked child try the same path, then takes it again once the first holder
// has been destroyed.
TEST(InstanceLock, ASecondCopyIsRefusedUntilTheFirstGoes) {
    test::TempDir dir;
    const std::string path = dir.file("ATSHARVESTER_TELNET.lock");
    {
        collector::InstanceLock first(path);
        ASSERT_TRUE(first.tryAcquire());

        // Another process, as a second copy of the program would be.
        const pid_t child = ::fork();
        // The child reports through its exit status: 0 when it was refused, 1 when it got the
        // lock. It leaves by _exit() so that it runs none of the destructors copied from the
        // parent, which would remove the temporary folder, nor the rest of the test run.
        if (child == 0) {
            collector::InstanceLock second(path);
            ::_exit(second.tryAcquire() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal has no exit status to trust, hence WIFEXITED first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second copy must not get the lock";
    }
    collector::InstanceLock again(path);
    EXPECT_TRUE(again.tryAcquire()) << "the lock goes with its holder";
}

// A lock held by another copy gives false, while a lock file that cannot be created throws, so a
// caller can tell the two apart.
TEST(InstanceLock, AnUnusableLockFolderIsAnError) {
    collector::InstanceLock lock("/nonexistent-folder/x.lock");
    EXPECT_THROW(lock.tryAcquire(), std::runtime_error);
}

TEST(SystemdUnit, InstallWritesTheUnitAndUninstallRemovesIt) {
    test::TempDir dir;
    // The first name becomes the file name with ".service" added, the second the Description. The
    // last argument is the folder for units, here a temporary one.
    const collector::SystemdUnit unit({"ATSRingtallyLoggerTelnet2", "ATS Ringtally - Logger (Telnet)2"},
                                      "/opt/ats/AtsHarvester", dir.path());
    ASSERT_FALSE(unit.installed());
    unit.install();
    ASSERT_TRUE(unit.installed());
    EXPECT_EQ(unit.unitPath(), dir.path() / "ATSRingtallyLoggerTelnet2.service");

    std::ifstream file(unit.unitPath());
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Each expected text ends in a newline, so extra words after a value would fail the match. The
    // working directory is the folder of the program: "/opt/ats" for "/opt/ats/AtsHarvester".
    for (const char* line :
         {"Description=ATS Ringtally - Logger (Telnet)2\n", "After=network.target firebird3.0.service\n",
          "Wants=firebird3.0.service\n", "ExecStart=\"/opt/ats/AtsHarvester\" -DAEMON\n",
          "WorkingDirectory=\"/opt/ats\"\n", "WantedBy=multi-user.target\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    unit.uninstall();
    EXPECT_FALSE(unit.installed());
    EXPECT_NO_THROW(unit.uninstall()) << "removing what is not there is no error";
}

TEST(SystemdUnit, ADisplayNameCannotAddLinesToTheUnit) {
    const collector::SystemdUnit unit({"X", "Logger\nExecStartPre=/bin/evil"}, "/opt/ats/AtsHarvester",
                                      "/tmp");
    // The search starts with the newline, so the words may remain inside the Description, but not
    // as a line of their own.
    EXPECT_EQ(unit.unitText().find("\nExecStartPre"), std::string::npos);
}

// Each bad name must be reported by unitNameProblem() and also stop install() and uninstall() by
// themselves, so a caller that skips the check still cannot reach another folder. Seen from the
// unit folder, "../victim/keep" with ".service" added names the victim file.
TEST(SystemdUnit, ANameThatWouldLeadOutOfTheUnitFolderIsRefused) {
    test::TempDir dir;
    const std::filesystem::path unitDir = dir.path() / "units";
    std::filesystem::create_directories(dir.path() / "victim");
    const std::filesystem::path victim = dir.path() / "victim" / "keep.service";
    std::ofstream(victim) << "kept\n";
    // Besides paths, the list covers a leading hyphen or dot, an empty name, a blank, a line
    // break, and 300 characters, which is over the usual 255-byte limit for a file name.
    for (const std::string& name :
         std::vector<std::string>{"../victim/keep", "../../../../tmp/x", "a/b", "-x", ".hidden", "", "a b",
                                  "name\nline", std::string(300, 'a')}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(collector::SystemdUnit::unitNameProblem(name).has_value());
        const collector::SystemdUnit unit({name, "Logger"}, "/opt/ats/AtsHarvester", unitDir);
        EXPECT_THROW(unit.install(), std::runtime_error);
        EXPECT_THROW(unit.uninstall(), std::runtime_error);
    }
    EXPECT_TRUE(std::filesystem::exists(victim)) << "uninstall must not remove a file outside the folder";
    EXPECT_FALSE(std::filesystem::exists(unitDir / "x.service"));
    // Dots, colons, underscores and hyphens are fine inside a name; the list above refuses a dot
    // or hyphen only at its start.
    for (const char* name : {"ATSRingtallyLoggerTelnet", "ATSRingtallyLoggerTelnet2", "a.b:c_d-e"})
        EXPECT_FALSE(collector::SystemdUnit::unitNameProblem(name).has_value()) << name;
}

class CollectorLoginTest : public ::testing::Test {
protected:
    // The name is stored in code page 1251, and a pass of nullopt is stored as null. The commit is
    // needed because the login also works with a read transaction of its own, which cannot see
    // uncommitted rows.
    void addUser(int id, const std::string& name, const std::optional<std::string>& pass, int openLogger) {
        db.exec("insert into users (id_user, name, pass, group_user, open_logger) values (?, ?, ?, 1, ?)", id,
                cnst::utf8ToCp1251(name), pass, openLogger);
        db.commit();
    }
    std::string storedPass(int id) {
        return db.row("select C(pass) from users where id_user = ?", id).asString(0);
    }

    // Keep this order: the read transaction is built on db's connection, and login on both, so db
    // must be created first and destroyed last.
    test::SchemaDatabase db;
    db::Transaction read{db.connection(), db::TransactionMode::Read};
    collector::CollectorLogin login{read, db.tx()};
};

// One stored user is tried with several spellings. Case is ignored for the name, Cyrillic letters
// included, but counts for the password. An unknown name gives false like a wrong password, not an
// exception.
TEST_F(CollectorLoginTest, NameWithoutCaseAndPasswordExactly) {
    addUser(100, "Оператор", auth::hashPassword("Secret"), 1);
    struct Case {
        const char* name;
        const char* password;
        bool accepted;
    } cases[] = {
        {"Оператор", "Secret", true},
        {"ОПЕРАТОР", "Secret", true},
        {"оператор", "Secret", true},
        {"Оператор", "secret", false},
        {"Оператор", "", false},
        {"Other", "Secret", false},
        {"Оператор-dispatcher", "Secret", false}, // longer than any user name: refused, no error
    };
    // check() takes the name in the code page the table uses, so the UTF-8 literals are converted
    // first.
    for (const Case& c : cases)
        EXPECT_EQ(login.check(cnst::utf8ToCp1251(c.name), c.password), c.accepted)
            << c.name << " / " << c.password;
}

// Name and password are both right here, so the refusal can only come from open_logger being 0.
TEST_F(CollectorLoginTest, AUserWithoutTheCollectorRightCannotLogIn) {
    addUser(101, "clerk", auth::hashPassword("pw"), 0);
    EXPECT_FALSE(login.check("clerk", "pw"));
}

// The order matters: the wrong password comes first, while the stored one is still plain, to show
// that only an accepted login rewrites it.
TEST_F(CollectorLoginTest, APlainPasswordIsReplacedByItsHashOnTheFirstLogin) {
    addUser(102, "old", std::string("pw"), 1);
    EXPECT_FALSE(login.check("old", "PW"));
    EXPECT_EQ(storedPass(102), "pw") << "a refused login changes nothing";
    EXPECT_TRUE(login.check("old", "pw"));
    EXPECT_TRUE(auth::isPasswordHash(storedPass(102)));
    // The same password now has to match against the hash, and the next line shows that a wrong
    // one still fails.
    EXPECT_TRUE(login.check("old", "pw"));
    EXPECT_FALSE(login.check("old", "other"));
}

} // namespace
