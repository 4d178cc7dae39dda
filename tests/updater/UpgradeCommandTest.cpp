// The headless schema upgrade of the collector program, run as an office would run it.

#include "shared/cnst/AtsCnst.h"
#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/ProgramFolder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using ats::test::ProgramRun;

class UpgradeCommandTest : public ::testing::Test {
protected:
    ProgramRun run(const QStringList& arguments) { return dir.run(arguments); }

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
        std::int64_t value = -1;
        {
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
    EXPECT_EQ(first.out, "1.3.1\n");
    EXPECT_TRUE(fs::exists(dir.path() / "ats.fdb"));
    EXPECT_TRUE(fs::exists(dir.path() / "atsharvester.ini"));
    EXPECT_EQ(fs::status(dir.path() / "atsharvester.ini").permissions() & fs::perms::others_read,
              fs::perms::none)
        << "the ini file holds the database credentials";

    // Switches are matched in any case and with any prefix; a second run finds nothing to do.
    const ProgramRun second = run({QStringLiteral("/upgrade")});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "1.3.1\n");
}

TEST_F(UpgradeCommandTest, ADatabaseThatCannotBeOpenedFailsWithTheReason) {
    writeIni("[Connect]\nDataBase=" + (dir.path() / "no-such-folder" / "ats.fdb").string() + "\n");
    const ProgramRun result = run({QStringLiteral("-UPGRADE")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("Возможно ошибка в параметре \"DataBase\" ini-файла"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder")) << "a named database is never created";
}

TEST_F(UpgradeCommandTest, WithoutTheUpdateFileTheVersionCheckFails) {
    fs::remove(dir.path() / "upd.def");
    const ProgramRun result = run({QStringLiteral("-UPGRADE")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("У вас установлена версия 1.0.1, требуется 1.3.1."), std::string::npos)
        << result.err;
}

TEST_F(UpgradeCommandTest, ABrokenUpdateFileIsReportedAndLeavesNothingHalfApplied) {
    const std::string versionIs101 = "select count(*) from updater$program_version "
                                     "where vmajor = 1 and vminor = 0 and vbuild = 1";
    std::ofstream(dir.path() / "upd.def", std::ios::binary | std::ios::trunc)
        << "not a scrambled update file";
    const ProgramRun unreadable = run({QStringLiteral("-UPGRADE")});
    EXPECT_NE(unreadable.exitCode, 0);
    EXPECT_FALSE(unreadable.err.empty());
    EXPECT_EQ(count(versionIs101), 1);

    // A block whose second statement fails: its first statement must not stay either.
    std::ofstream(dir.path() / "upd.def", std::ios::binary | std::ios::trunc)
        << ats::cnst::streamScramble("%VERSION-ID 1 0 2 \n"
                                     "CREATE TABLE HALF (A INTEGER);\n"
                                     "CREATE TABLE BROKEN (A NO_SUCH_TYPE);\n"
                                     "%D.O.A.\n",
                                     ats::cnst::kUpdateFileKey);
    const ProgramRun failing = run({QStringLiteral("-UPGRADE")});
    EXPECT_NE(failing.exitCode, 0);
    EXPECT_EQ(count(versionIs101), 1);
    EXPECT_EQ(count("select count(*) from rdb$relations where rdb$relation_name in ('HALF', 'BROKEN')"), 0);
}

} // namespace
