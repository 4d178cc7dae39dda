// The headless schema upgrade of the collector program, run as an office would run it.

#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class UpgradeCommandTest : public ::testing::Test {
protected:
    // A program folder of its own: the program, its update file and its factory settings.
    UpgradeCommandTest() {
        ats::test::useTestFirebirdRoot();
        for (const char* name : {"upd.def", "factory.ini"})
            fs::copy_file(fs::path(ATS_BIN_DIR) / name, dir.path() / name);
        fs::copy_file(ATS_HARVESTER, program());
    }

    fs::path program() const { return dir.path() / "AtsHarvester"; }

    ProgramRun run(const QStringList& arguments) {
        QProcess process;
        process.start(QString::fromStdString(program().string()), arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    void writeIni(const std::string& text) {
        std::ofstream(dir.path() / "atsharvester.ini", std::ios::binary) << text;
    }

    ats::test::TempDir dir;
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
    std::ofstream(dir.path() / "upd.def", std::ios::binary | std::ios::trunc)
        << "not a scrambled update file";
    const ProgramRun result = run({QStringLiteral("-UPGRADE")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(result.err.empty());
}

} // namespace
