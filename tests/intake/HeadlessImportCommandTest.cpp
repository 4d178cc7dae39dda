// -ATS_TYPE and -IMPORT of the collector program, run in a program folder of its own.

#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/ProgramFolder.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How far the process has read the file: the position of its descriptor; nullopt while it has the
// file not open.
std::optional<std::int64_t> readPosition(qint64 pid, const fs::path& file) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (fs::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        if (fs::read_symlink(it->path(), linkError) != file)
            continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + it->path().filename().string());
        std::string key;
        std::int64_t position = 0;
        while (info >> key)
            if (key == "pos:" && info >> position)
                return position;
    }
    return std::nullopt;
}

const char* const kSample = "kx-tda-smdr.log";

using ats::test::ProgramRun;

class ImportCommand : public ::testing::Test {
protected:
    fs::path program() const { return dir.program(); }
    fs::path database() const { return dir.database(); }
    static fs::path sample() { return fs::path(ATS_BIN_DIR) / "samples" / kSample; }

    ProgramRun run(const QStringList& arguments) { return dir.run(arguments); }

    // A value of the database the program left behind.
    std::int64_t query(const std::string& sql) {
        ats::db::ConnectionParams params;
        params.database = database().string();
        params.user = "SYSDBA";
        ats::db::Connection connection(params);
        connection.attach();
        std::int64_t value = -1;
        {
            ats::db::Transaction read(connection, ats::db::TransactionMode::Read);
            ats::db::Statement statement(read, sql);
            ats::db::ResultSet rows = statement.open();
            if (rows.next())
                value = rows.row().isNull(0) ? -1 : rows.row().asInt64(0);
        }
        connection.detach();
        return value;
    }

    ats::test::HarvesterFolder dir{ATS_BIN_DIR, ATS_HARVESTER};
};

TEST_F(ImportCommand, StoresTheTypeAndImportsTheSample) {
    const ProgramRun first = run({QStringLiteral("-ATS_TYPE=6"),
                                  QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "17 taken, 4 not taken\n");
    EXPECT_EQ(query("SELECT ATS_TYPE FROM UPDATER$PROGRAM_SETTINGS WHERE ID_PROGRAM_SETTINGS = 1"), 6);
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG"), 17);
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE FLAG_DIRECTION = 1"), 6);
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE FLAG_DIRECTION = 2"), 2);
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE FLAG_ANSWER = 0"), 2);

    // The type stays in the database; a path is taken as typed, relative to the working folder.
    const fs::path copy = dir.path() / "copy of sample.log";
    fs::copy_file(sample(), copy);
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    process.start(QString::fromStdString(program().string()), {QStringLiteral("/import=copy of sample.log")});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), "17 taken, 4 not taken\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG"), 34);

    // A file that is not there fails with its name; nothing changes.
    const ProgramRun missing =
        run({QStringLiteral("-IMPORT=") + QString::fromStdString((dir.path() / "missing.log").string())});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_NE(missing.err.find("missing.log"), std::string::npos) << missing.err;
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG"), 34);

    // -ATS_TYPE alone only stores the type.
    const ProgramRun typeOnly = run({QStringLiteral("-ATS_TYPE=24")});
    EXPECT_EQ(typeOnly.exitCode, 0) << typeOnly.err;
    EXPECT_TRUE(typeOnly.out.empty());
    EXPECT_EQ(query("SELECT ATS_TYPE FROM UPDATER$PROGRAM_SETTINGS WHERE ID_PROGRAM_SETTINGS = 1"), 24);
}

TEST_F(ImportCommand, ImportWithoutAStoredTypeFails) {
    const ProgramRun result = run({QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("-ATS_TYPE"), std::string::npos) << result.err;
}

TEST_F(ImportCommand, ABadTypeIsRefusedBeforeAnythingIsTouched) {
    for (const char* value : {"68", "-1", "six", "6x", "", " 6", "99999999999"}) {
        SCOPED_TRACE(value);
        const ProgramRun result =
            run({QStringLiteral("-ATS_TYPE=") + QString::fromUtf8(value),
                 QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find("0 to 67"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(database()));
    }
}

TEST_F(ImportCommand, OnlyARegularFileIsImported) {
    const fs::path fifo = dir.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), dir.path()}) {
        SCOPED_TRACE(path.string());
        const ProgramRun result = run({QStringLiteral("-ATS_TYPE=6"),
                                       QStringLiteral("-IMPORT=") + QString::fromStdString(path.string())});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(database()));
    }
}

TEST_F(ImportCommand, AStopSignalEndsTheImportWithNothingOfTheFileStored) {
    ASSERT_EQ(run({QStringLiteral("-ATS_TYPE=6")}).exitCode, 0);
    // The sample's calls, then a line of four gigabytes (a sparse file): its rest alone would keep
    // the import busy for a long while.
    const fs::path big = dir.path() / "big.log";
    fs::copy_file(sample(), big);
    std::ofstream(big, std::ios::binary | std::ios::app) << "1";
    fs::resize_file(big, std::uintmax_t{4} << 30);
    const auto sampleSize = static_cast<std::int64_t>(fs::file_size(sample()));

    QProcess process;
    process.start(QString::fromStdString(program().string()),
                  {QStringLiteral("-IMPORT=") + QString::fromStdString(big.string())});
    ASSERT_TRUE(process.waitForStarted());
    // Once the program reads a megabyte past the sample, the sample's calls wait in its transaction.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::optional<std::int64_t> position;
    while (!(position = readPosition(process.processId(), big)) || *position < sampleSize + (1 << 20)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never got past the sample";
        ASSERT_NE(process.state(), QProcess::NotRunning) << process.readAllStandardError().toStdString();
        std::this_thread::sleep_for(10ms);
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(120000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << err;
    EXPECT_NE(err.find("nothing of the file was stored"), std::string::npos) << err;
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG"), 0);
}

TEST_F(ImportCommand, AnUnreachableDatabaseFailsWithTheReason) {
    std::ofstream(dir.path() / "atsharvester.ini", std::ios::binary)
        << "[Connect]\nDataBase=" << (dir.path() / "no-such-folder" / "ats.fdb").string() << "\n";
    const ProgramRun result = run({QStringLiteral("-ATS_TYPE=6"),
                                   QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("DataBase"), std::string::npos) << result.err;
}

} // namespace
