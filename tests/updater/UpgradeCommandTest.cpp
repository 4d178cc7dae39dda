// The headless schema upgrade of the collector program, run as an office would run it.

#include "shared/cnst/AtsCnst.h"
#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestDatabase.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using ats::test::ProgramRun;

// Each test gets its own fixture object and so its own program folder. The helpers start the
// program in that folder and then read the database file it left there through a separate
// connection.
class UpgradeCommandTest : public ::testing::Test {
protected:
    ProgramRun run(const QStringList& arguments) { return dir.run(arguments); }

    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a test starts the program.
    void writeIni(const std::string& text) {
        std::ofstream(dir.path() / "atsharvester.ini", std::ios::binary) << text;
    }

    // A count the test asks the database the program left behind.
    std::int64_t count(const std::string& sql) {
        ats::db::ConnectionParams params;
        params.database = (dir.path() / "ats.fdb").string();
        params.user = "SYSDBA";
        ats::db::Connection connection(params);
        connection.attach();
        // Stays -1 when the query yields no row, which tells that case apart from a count of 0.
        std::int64_t value = -1;
        {
            // The inner scope ends the result set, the statement and the transaction before the
            // connection is detached.
            ats::db::Transaction read(connection, ats::db::TransactionMode::Read);
            ats::db::Statement statement(read, sql);
            ats::db::ResultSet rows = statement.open();
            if (rows.next())
                value = rows.row().asInt64(0);
        }
        connection.detach();
        return value;
    }

    // A program folder of its own: the program, its update file and its factory settings.
    ats::test::HarvesterFolder dir{ATS_BIN_DIR, ATS_HARVESTER};
};

TEST_F(UpgradeCommandTest, CreatesTheEmbeddedDefaultAndBringsItToTheCurrentVersion) {
    const ProgramRun first = run({QStringLiteral("-UPGRADE")});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    // The whole output is compared, so standard output must carry the version and a line end and
    // nothing else.
    EXPECT_EQ(first.out, "1.3.5\n");
    EXPECT_TRUE(fs::exists(dir.path() / "ats.fdb"));
    EXPECT_TRUE(fs::exists(dir.path() / "atsharvester.ini"));
    // Masks out the one bit that lets other users read the file; the remaining permissions are not
    // checked.
    EXPECT_EQ(fs::status(dir.path() / "atsharvester.ini").permissions() & fs::perms::others_read,
              fs::perms::none)
        << "the ini file holds the database credentials";

    // Switches are matched in any case and with any prefix; a second run finds nothing to do.
    const ProgramRun second = run({QStringLiteral("/upgrade")});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "1.3.5\n");
}

TEST_F(UpgradeCommandTest, ADatabaseThatCannotBeOpenedFailsWithTheReason) {
    // The ini file names a database inside a folder that does not exist, so opening it has to
    // fail.
    writeIni("[Connect]\nDataBase=" + (dir.path() / "no-such-folder" / "ats.fdb").string() + "\n");
    const ProgramRun result = run({QStringLiteral("-UPGRADE")});
    EXPECT_NE(result.exitCode, 0);
    // Standard output stays empty on failure, so a caller reading the version from it gets
    // nothing; the reason goes to standard error.
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("Возможно ошибка в параметре \"DataBase\" ini-файла"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder")) << "a named database is never created";
}

TEST_F(UpgradeCommandTest, WithoutTheUpdateFileTheVersionCheckFails) {
    // With no upgrade steps to apply, the new database stays at its starting version 1.0.1, and
    // the message must name both that version and the required one.
    fs::remove(dir.path() / "upd.def");
    const ProgramRun result = run({QStringLiteral("-UPGRADE")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("У вас установлена версия 1.0.1, требуется 1.3.5."), std::string::npos)
        << result.err;
}

TEST_F(UpgradeCommandTest, ABrokenUpdateFileIsReportedAndLeavesNothingHalfApplied) {
    // Gives 1 while the database is still at 1.0.1 and 0 once a step has moved the version on.
    const std::string versionIs101 = "select count(*) from updater$program_version "
                                     "where vmajor = 1 and vminor = 0 and vbuild = 1";
    std::ofstream(dir.path() / "upd.def", std::ios::binary | std::ios::trunc)
        << "not a scrambled update file";
    const ProgramRun unreadable = run({QStringLiteral("-UPGRADE")});
    EXPECT_NE(unreadable.exitCode, 0);
    EXPECT_FALSE(unreadable.err.empty());
    // Also shows that the database itself was created, although its update file could not be read.
    EXPECT_EQ(count(versionIs101), 1);

    // A block whose second statement fails: its first statement must not stay either.
    std::ofstream(dir.path() / "upd.def", std::ios::binary | std::ios::trunc)
        << ats::cnst::streamScramble("%VERSION-ID 1 0 2 \n"
                                     "CREATE TABLE HALF (A INTEGER);\n"
                                     "CREATE TABLE BROKEN (A NO_SUCH_TYPE);\n"
                                     "%D.O.A.\n",
                                     ats::cnst::kUpdateFileKey);
    // This run starts from the 1.0.1 database left by the run above. The block is scrambled with
    // the real key, so it gets past the decoding and fails only at its second CREATE TABLE.
    const ProgramRun failing = run({QStringLiteral("-UPGRADE")});
    EXPECT_NE(failing.exitCode, 0);
    EXPECT_EQ(count(versionIs101), 1);
    // Unquoted names are stored in upper case in the system tables, hence the capitals. A count of
    // 0 proves that HALF was undone together with the failed statement.
    EXPECT_EQ(count("select count(*) from rdb$relations where rdb$relation_name in ('HALF', 'BROKEN')"), 0);
}

TEST_F(UpgradeCommandTest, TwinCurrentLinesAndExtensionsOfAnOlderDatabaseAreMergedIntoTheOldest) {
    // Builds a complete current database first; the statements below then turn it back into an
    // older one with twin rows.
    ASSERT_EQ(run({QStringLiteral("-UPGRADE")}).exitCode, 0);
    ats::db::ConnectionParams params;
    params.database = (dir.path() / "ats.fdb").string();
    params.user = "SYSDBA";
    ats::db::Connection connection(params);
    connection.attach();
    // Commits every statement on its own, so that later statements and the upgrade run see its
    // effect.
    const auto exec = [&](const std::string& sql) {
        ats::db::Transaction write(connection, ats::db::TransactionMode::Write);
        ats::db::Statement(write, sql).execute();
        write.commit();
    };
    // Reads the first column of the first row in a fresh transaction and so sees what the upgrade
    // committed; -1 means no row.
    const auto value = [&](const std::string& sql) {
        ats::db::Transaction read(connection, ats::db::TransactionMode::Read);
        ats::db::Statement statement(read, sql);
        ats::db::ResultSet rows = statement.open();
        return rows.next() ? rows.row().asInt64(0) : -1;
    };
    // A database of 1.3.1, before the unique key: two registrations of extension 301 and line 20 ran
    // at once, each got calls, and the younger extension row even got a history row.
    exec("DROP INDEX UNQ_EXT_LINE_CURRENT");
    // The unique indexes have to go before the twins are inserted, as they would refuse a second
    // current row.
    exec("DROP INDEX UNQ_CO_LINE_CURRENT");
    exec("DROP PROCEDURE SP_REGISTER_LINES");
    // Turns the recorded 1.3.5 into 1.3.1, so the next run has the later steps to apply again.
    exec("UPDATE UPDATER$PROGRAM_VERSION SET VBUILD = 1");
    for (int id : {11, 12, 13})
        exec("INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, FLAG_HISTORY) VALUES (" + std::to_string(id) +
             ", '301', 0)");
    // History row 14 hangs on 12, a twin that is to disappear, so the merge must also redirect
    // this link.
    exec("INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, FLAG_HISTORY, ID_EXT_LINE_HISTORY) VALUES (14, '301', 1, "
         "12)");
    for (int id : {21, 22})
        exec("INSERT INTO CO_LINE (ID_CO_LINE, CO, FLAG_HISTORY) VALUES (" + std::to_string(id) +
             ", '20', 0)");
    // Three calls refer to the pairs 11/21, 12/22 and 13/22. After the merge all three must point
    // to 11/21, the lowest ids.
    for (const char* refs : {"11, 21", "12, 22", "13, 22"})
        exec(
            std::string("INSERT INTO LOG (ID_LOG, ID_EXT_LINE, ID_CO_LINE) VALUES (GEN_ID(GEN_ID_LOG, 1), ") +
            refs + ")");
    // Detached so that the test holds no attachment while the program changes the schema.
    connection.detach();

    const ProgramRun upgrade = run({QStringLiteral("-UPGRADE")});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
    EXPECT_EQ(upgrade.out, "1.3.5\n");

    // The two lambdas hold the connection by reference, so they work again once it is reattached.
    connection.attach();
    EXPECT_EQ(value("SELECT COUNT(*) FROM EXT_LINE WHERE FLAG_HISTORY = 0"), 1);
    EXPECT_EQ(value("SELECT ID_EXT_LINE FROM EXT_LINE WHERE FLAG_HISTORY = 0"), 11);
    EXPECT_EQ(value("SELECT ID_EXT_LINE_HISTORY FROM EXT_LINE WHERE ID_EXT_LINE = 14"), 11);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CO_LINE WHERE FLAG_HISTORY = 0"), 1);
    // Three matches mean that no call was lost and that both references of every call were moved
    // to the surviving rows.
    EXPECT_EQ(value("SELECT COUNT(*) FROM LOG WHERE ID_EXT_LINE = 11 AND ID_CO_LINE = 21"), 3);
    // From now on a second current row of the same extension is refused.
    EXPECT_THROW(exec("INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, FLAG_HISTORY) VALUES (15, '301', 0)"),
                 ats::db::DbError);
    // A history row of the same extension must still be accepted, since uniqueness covers current
    // rows only; an exception here would fail the test.
    exec("INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, FLAG_HISTORY, ID_EXT_LINE_HISTORY) VALUES (16, '301', 1, "
         "11)");
    connection.detach();
}

} // namespace

// The compiled sp_select_log needs the engine's UDR module; a server without it keeps the PSQL
// procedure and still reaches the current version.
TEST_F(UpgradeCommandTest, SelectLogIsCompiledWhereTheEngineHasTheModuleAndPsqlWhereNot) {
    // The engine name is null for a PSQL procedure, hence the coalesce, and trim removes the
    // padding of the system column. A missing procedure gives no row and thus an empty name, which
    // matches neither expectation.
    const std::string engine = "select coalesce(trim(rdb$engine_name), 'PSQL') from rdb$procedures "
                               "where rdb$procedure_name = 'SP_SELECT_LOG'";
    // Connects anew on each call, because the database file is replaced between the two checks.
    const auto engineOf = [&] {
        ats::db::ConnectionParams params;
        params.database = (dir.path() / "ats.fdb").string();
        params.user = "SYSDBA";
        ats::db::Connection connection(params);
        connection.attach();
        std::string name;
        {
            ats::db::Transaction read(connection, ats::db::TransactionMode::Read);
            ats::db::Statement statement(read, engine);
            ats::db::ResultSet rows = statement.open();
            if (rows.next())
                name = rows.row().asString(0);
        }
        connection.detach();
        return name;
    };

    // A copy of the build's engine root without the module.
    const fs::path root(std::getenv("FIREBIRD")); // the build's, set by the program folder
    ats::test::TempDir bare;
    fs::copy(root, bare.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Makes sure the module was there to begin with; otherwise removing it would prove nothing.
    ASSERT_TRUE(fs::exists(bare.path() / "plugins" / "udr" / "libringudr.so"));
    fs::remove(bare.path() / "plugins" / "udr" / "libringudr.so");
    // Only the child process gets the changed FIREBIRD; the test process keeps the build's root
    // for its own connections.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), QString::fromStdString(bare.path().string()));
    const ProgramRun without = dir.run({QStringLiteral("-UPGRADE")}, environment);
    ASSERT_EQ(without.exitCode, 0) << without.err;
    EXPECT_EQ(without.out, "1.3.5\n");
    EXPECT_EQ(engineOf(), "PSQL");

    // The build's root has it: a fresh database gets the compiled procedure.
    fs::remove(dir.database());
    // The old database had to be deleted first: it is already at 1.3.5, so a run on it would find
    // nothing to do and keep the PSQL procedure.
    const ProgramRun with = run({QStringLiteral("-UPGRADE")});
    ASSERT_EQ(with.exitCode, 0) << with.err;
    EXPECT_EQ(engineOf(), "UDR");
}
