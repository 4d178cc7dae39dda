// -ATS_TYPE and -IMPORT of the collector program, run in a program folder of its own.

#include "collector/formats/FormatTable.h"
#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/FileBytes.h"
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

#include <iterator>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How far the process has read the file: the position of its descriptor; nullopt while it has the
// file not open.
std::optional<std::int64_t> readPosition(qint64 pid, const fs::path& file) {
    // The file is compared with link targets of /proc, which are absolute and resolved, so it must
    // be given in that form. A process that has ended has no such folder, and the answer is then
    // nullopt.
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    // Descriptors come and go while the folder is scanned; with the error code a folder that
    // vanishes ends the loop instead of throwing into the test.
    for (fs::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        // A descriptor closed since the listing gives an empty target, which matches no file, so
        // linkError needs no check of its own.
        if (fs::read_symlink(it->path(), linkError) != file)
            continue;
        // The fdinfo entry of the descriptor carries its offset as a word "pos:" followed by the
        // number, which is why the text is read word by word below.
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + it->path().filename().string());
        std::string key;
        std::int64_t position = 0;
        while (info >> key)
            if (key == "pos:" && info >> position)
                return position;
    }
    // Also the answer when the process has the file open but its fdinfo entry could not be read;
    // the caller just asks again.
    return std::nullopt;
}

// Read as type 6, this sample gives 17 calls and 4 lines that are not taken; the tests below count
// on these numbers.
const char* const kSample = "kx-tda-smdr.log";

using ats::test::ProgramRun;

// Each test gets a fixture, and so a program folder, of its own. Runs within one test are separate
// processes that share just what lies in that folder: the database with the stored type and calls,
// and atsharvester.ini. That is how a later run can do without -ATS_TYPE.
class ImportCommand : public ::testing::Test {
protected:
    fs::path program() const { return dir.program(); }
    fs::path database() const { return dir.database(); }
    static fs::path sample() { return fs::path(ATS_BIN_DIR) / "samples" / kSample; }

    ProgramRun run(const QStringList& arguments) { return dir.run(arguments); }

    // A value of the database the program left behind.
    std::int64_t query(const std::string& sql) {
        // Attaches anew for each question, so what it sees is what the finished program committed,
        // not a state held over from an earlier query.
        ats::db::ConnectionParams params;
        params.database = database().string();
        params.user = "SYSDBA";
        ats::db::Connection connection(params);
        connection.attach();
        // No row and a NULL both come back as -1, a value no COUNT(*) can have, so a missing
        // result fails the comparison instead of passing for 0.
        std::int64_t value = -1;
        {
            // The inner block ends the result set, the statement and the transaction, in that
            // order, before the connection they depend on is detached.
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
    // Both options in one run: the type has to be in force before the first line is parsed, as the
    // folder has none stored yet.
    const ProgramRun first = run({QStringLiteral("-ATS_TYPE=6"),
                                  QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "17 taken, 4 not taken\n");
    EXPECT_EQ(query("SELECT ATS_TYPE FROM UPDATER$PROGRAM_SETTINGS WHERE ID_PROGRAM_SETTINGS = 1"), 6);
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG"), 17);
    // Direction 1 is an incoming call and 2 one between extensions; with 6 and 2 of them, 9 of the
    // 17 calls are left for the other directions.
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE FLAG_DIRECTION = 1"), 6);
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE FLAG_DIRECTION = 2"), 2);
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE FLAG_ANSWER = 0"), 2);

    // The type stays in the database; a path is taken as typed, relative to the working folder.
    const fs::path copy = dir.path() / "copy of sample.log";
    // The blanks in the name check that the path survives as a single argument.
    fs::copy_file(sample(), copy);
    // Started directly because run() takes just the arguments and this case needs a working
    // folder. The option is also spelled with a slash and in lower case, and no type is given.
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    process.start(QString::fromStdString(program().string()), {QStringLiteral("/import=copy of sample.log")});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), "17 taken, 4 not taken\n");
    // 17 + 17: importing the same lines again stores them again, there is no check for duplicates.
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG"), 34);

    // A file that is not there fails with its name; nothing changes.
    const ProgramRun missing =
        run({QStringLiteral("-IMPORT=") + QString::fromStdString((dir.path() / "missing.log").string())});
    // Standard output stays empty on failure, so a script reading the counts cannot mistake a
    // failed import for one with 0 lines.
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

// The folder is fresh, so no earlier run has left a type to fall back on; the message has to name
// the option that is wanting.
TEST_F(ImportCommand, ImportWithoutAStoredTypeFails) {
    const ProgramRun result = run({QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("-ATS_TYPE"), std::string::npos) << result.err;
}

TEST_F(ImportCommand, ABadTypeIsRefusedBeforeAnythingIsTouched) {
    // One past the top of the range, one below it, a word, a number with a tail, nothing, a
    // leading blank, and a number too large for 32 bits. A lenient conversion would let "6x" or "
    // 6" through as 6.
    for (const char* value : {"68", "-1", "six", "6x", "", " 6", "99999999999"}) {
        SCOPED_TRACE(value);
        const ProgramRun result =
            run({QStringLiteral("-ATS_TYPE=") + QString::fromUtf8(value),
                 QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
        // Exit code 2 stands for bad arguments, against 1 for a database that cannot be reached.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find("0 to 67"), std::string::npos) << result.err;
        // A run that gets past its arguments leaves a database here. The values share one folder,
        // so a database made for one of them would fail those after it as well.
        EXPECT_FALSE(fs::exists(database()));
    }
}

TEST_F(ImportCommand, OnlyARegularFileIsImported) {
    // Nobody writes to this pipe, so a program that opened it for reading would wait for ever;
    // /dev/zero would never end, and a folder has no lines at all. The kind of file must therefore
    // be checked before it is opened.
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
    // Stores the type in a run of its own, so that the interrupted run has nothing to commit
    // except calls.
    ASSERT_EQ(run({QStringLiteral("-ATS_TYPE=6")}).exitCode, 0);
    // The sample's calls, then a line of four gigabytes (a sparse file): its rest alone would keep
    // the import busy for a long while.
    const fs::path big = dir.path() / "big.log";
    fs::copy_file(sample(), big);
    // Opens a last line that has no end: resize_file fills the rest up to 4294967296 bytes with
    // zeros, among which there is no CR or LF.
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
    // An empty position means that the program has not opened the file yet, which is a reason to
    // wait, not to fail. The megabyte is 1048576 bytes beyond the sample.
    while (!(position = readPosition(process.processId(), big)) || *position < sampleSize + (1 << 20)) {
        // The loop has two ways out besides success, the deadline and a program that ended early;
        // without them a broken import would hang the test run.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never got past the sample";
        ASSERT_NE(process.state(), QProcess::NotRunning) << process.readAllStandardError().toStdString();
        std::this_thread::sleep_for(10ms);
    }
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(120000));
    // Reading empties the process's buffer, so the text is kept for the two checks that need it.
    const std::string err = process.readAllStandardError().toStdString();
    // A process killed by the signal itself would be reported as CrashExit. NormalExit together
    // with 128 + 15 = 143 shows that the program handled SIGTERM and left by its own path.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM) << err;
    EXPECT_NE(err.find("nothing of the file was stored"), std::string::npos) << err;
    // The sample's 17 calls had been read by then, so a 0 here means that the whole file is one
    // transaction and was rolled back.
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG"), 0);
}

TEST_F(ImportCommand, AnUnreachableDatabaseFailsWithTheReason) {
    // Points the program at a folder that does not exist, so the database can be neither opened
    // nor created there. The arguments are valid, hence exit code 1 and not 2.
    std::ofstream(dir.path() / "atsharvester.ini", std::ios::binary)
        << "[Connect]\nDataBase=" << (dir.path() / "no-such-folder" / "ats.fdb").string() << "\n";
    const ProgramRun result = run({QStringLiteral("-ATS_TYPE=6"),
                                   QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("DataBase"), std::string::npos) << result.err;
}

using ats::test::readFile;

TEST_F(ImportCommand, ChangingTheTypeDropsTheDateFormatsOfTheOldOne) {
    // Left behind by an exchange that printed dd.mm.yy dates.
    std::ofstream(dir.path() / "atsharvester.ini", std::ios::binary)
        << "[ATS]\r\nDateSeparatorInLog=.\r\nDateFormatInLog=dd.mm.yy\r\nTimeFormatInLog=hh:mm\r\n";
    // The database holds no type yet, so setting 6 counts as a change and must clear the formats
    // before the import uses them.
    const ProgramRun result = run({QStringLiteral("-ATS_TYPE=6"),
                                   QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The same counts as with no ini at all: the stale formats did not reach the parser.
    EXPECT_EQ(result.out, "17 taken, 4 not taken\n");
    const std::string ini = readFile(dir.path() / "atsharvester.ini");
    // The keys must be gone altogether; one left with an empty value would still be found.
    for (const char* key : {"DateSeparatorInLog", "DateFormatInLog", "TimeFormatInLog"})
        EXPECT_EQ(ini.find(key), std::string::npos) << key << " is still in\n" << ini;
    // The Panasonic KX-TDA logs in with the call-record user, as the dialog's "Default" sets it.
    EXPECT_NE(ini.find("UserName=smdr"), std::string::npos) << ini;

    // The same type again leaves formats typed for it alone.
    std::ofstream(dir.path() / "atsharvester.ini", std::ios::binary | std::ios::app)
        << "[ATS]\r\nDateFormatInLog=mm/dd/yy\r\n";
    // 6 is stored already, so this is no change of type and the clearing must not happen.
    ASSERT_EQ(run({QStringLiteral("-ATS_TYPE=6")}).exitCode, 0);
    EXPECT_NE(readFile(dir.path() / "atsharvester.ini").find("DateFormatInLog=mm/dd/yy"), std::string::npos);
}

TEST_F(ImportCommand, AnAtsLogOfACodePage866ExchangeImportsLikeTheExchangesOwnOutput) {
    // Panasonic KX-TD1232 (P271F) prints its Russian PM marker and "incoming" (Latin BXO, then
    // Cyrillic letters) in code page 866; the collector's ats log keeps the same lines in 1251.
    const std::string cp866 = "03/15/10 02:40\x8F\x8F  205  02 BXO\x84\x9F\x99\x88\x89   5550199"
                              "             00:00'41";
    const std::string cp1251 = "03/15/10 02:40\xCF\xCF  205  02 BXO\xC4\xDF\xD9\xC8\xC9   5550199"
                               "             00:00'41";
    const fs::path exchangeFile = dir.path() / "exchange.log";
    const fs::path atsLog = dir.path() / "ats.log";
    std::ofstream(exchangeFile, std::ios::binary) << cp866 << "\r\n";
    std::ofstream(atsLog, std::ios::binary) << cp1251 << "\r\n";

    const ProgramRun fromExchange =
        run({QStringLiteral("-ATS_TYPE=0"),
             QStringLiteral("-IMPORT=") + QString::fromStdString(exchangeFile.string())});
    ASSERT_EQ(fromExchange.exitCode, 0) << fromExchange.err;
    EXPECT_EQ(fromExchange.out, "1 taken, 0 not taken\n") << fromExchange.err;
    // No type here: the 0 stored by the first run applies, so both files go through the same
    // layout and differ just in their code page.
    const ProgramRun fromAtsLog = run({QStringLiteral("-IMPORT=") + QString::fromStdString(atsLog.string())});
    ASSERT_EQ(fromAtsLog.exitCode, 0) << fromAtsLog.err;
    EXPECT_EQ(fromAtsLog.out, "1 taken, 0 not taken\n") << fromAtsLog.err;
    // Both are the same incoming call at 14:40.
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE FLAG_DIRECTION = 1 AND TIME_LOG = '14:40:00'"), 2);
}

TEST_F(ImportCommand, EveryLineNotTakenIsListedWithItsNumberAndReason) {
    const fs::path file = dir.path() / "mixed.log";
    {
        // The block closes the stream, so the lines are on disk before the program starts.
        std::ofstream out(file, std::ios::binary);
        out << "03/15/10 04:18PM   204 10 5550123                   0'07 00:01'05\r\n" // taken
            << "\r\n"                                                                  // blank: skipped
            << "no call here\r\n";                                                     // line 3
        for (int i = 0; i < 105; ++i)
            out << "garbage " << i << "\r\n"; // lines 4 .. 108
    }
    const ProgramRun result = run(
        {QStringLiteral("-ATS_TYPE=6"), QStringLiteral("-IMPORT=") + QString::fromStdString(file.string())});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "1 taken, 106 not taken\n");
    const std::string prefix = file.string() + ":";
    EXPECT_NE(result.err.find(prefix + "3: not taken: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(prefix + "102: not taken: "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(prefix + "103: not taken"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(file.string() + ": 6 more lines not taken"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(prefix + "1:"), std::string::npos) << result.err;
}

TEST_F(ImportCommand, AnEmptyFileNameIsABadValue) {
    // An option without "=" and one with nothing after it must end alike, in either spelling,
    // instead of being passed over as if no import had been asked for.
    for (const char* argument : {"-IMPORT=", "-IMPORT", "/import="}) {
        SCOPED_TRACE(argument);
        const ProgramRun result = run({QStringLiteral("-ATS_TYPE=6"), QString::fromUtf8(argument)});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("-IMPORT"), std::string::npos) << result.err;
    }
}

TEST_F(ImportCommand, ATypeWithoutALayoutIsRefused) {
    int missing = 0;
    // Looks for the lowest type without a layout, so the test needs no change as layouts are
    // added. The bound is tested first, so hasLayout is not asked about 68, which is outside the
    // range.
    while (missing < 68 && ats::formats::hasLayout(missing))
        ++missing;
    if (missing == 68)
        GTEST_SKIP() << "every exchange type has its layout";
    const ProgramRun result = run({QStringLiteral("-ATS_TYPE=") + QString::number(missing),
                                   QStringLiteral("-IMPORT=") + QString::fromStdString(sample().string())});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("exchange type " + std::to_string(missing)), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(database()));
}

TEST_F(ImportCommand, AnInternalCallPaddedWithBlanksIsTakenLikeTheShortLine) {
    // Panasonic KX-TDA (type 6): a call between extensions prints no duration; exchanges pad the line.
    std::string line = "03/15/10 04:15PM  201     EXT202";
    // The text is 32 characters long, so 48 blanks are added, and substr(0, 32) below gives back
    // the short line exactly.
    line.resize(80, ' ');
    const fs::path file = dir.path() / "padded.log";
    std::ofstream(file, std::ios::binary) << line << "\r\n" << line.substr(0, 32) << "\r\n";
    const ProgramRun result = run(
        {QStringLiteral("-ATS_TYPE=6"), QStringLiteral("-IMPORT=") + QString::fromStdString(file.string())});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 taken, 0 not taken\n") << result.err;
    // With no duration printed, zero is stored; blanks where it would stand must not be read as a
    // broken duration.
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE FLAG_DIRECTION = 2 AND DURATION = '00:00:00'"), 2);
}

TEST_F(ImportCommand, TwoImportsAtOnceRegisterEachExtensionAndLineOnceAndLoseNoCall) {
    // With the type stored and the database in place, the two imports compete just over calls,
    // extensions and lines.
    ASSERT_EQ(run({QStringLiteral("-ATS_TYPE=6")}).exitCode, 0);
    // Two files over the same 50 extensions and 8 lines, none of them registered yet.
    std::vector<fs::path> files;
    for (int f = 0; f < 2; ++f) {
        files.push_back(dir.path() / ("part" + std::to_string(f) + ".log"));
        std::ofstream out(files.back(), std::ios::binary);
        for (int ext = 200; ext < 250; ++ext)
            for (int co = 10; co < 18; ++co) {
                std::string line = "03/15/10 04:19PM   " + std::to_string(ext) + " " + std::to_string(co) +
                                   " 555" + std::to_string(f) + std::to_string(ext) + std::to_string(co);
                line.resize(52, ' ');
                out << line << "0'07 00:01'00\r\n";
            }
    }
    std::vector<std::unique_ptr<QProcess>> imports;
    for (const fs::path& file : files) {
        // Both programs are started before either is waited for; waiting inside this loop would
        // run them one after the other and test nothing.
        imports.push_back(std::make_unique<QProcess>());
        imports.back()->start(QString::fromStdString(program().string()),
                              {QStringLiteral("-IMPORT=") + QString::fromStdString(file.string())});
    }
    for (const auto& import : imports) {
        ASSERT_TRUE(import->waitForFinished(120000));
        EXPECT_EQ(import->exitCode(), 0) << import->readAllStandardError().toStdString();
        // 50 extensions times 8 lines. Losing a race over a new extension must not show up as a
        // line not taken.
        EXPECT_EQ(import->readAllStandardOutput().toStdString(), "400 taken, 0 not taken\n");
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG"), 800);
    // Had each program registered the extensions for itself, there could be up to 100 rows here
    // and 16 lines below.
    EXPECT_EQ(query("SELECT COUNT(*) FROM EXT_LINE WHERE FLAG_HISTORY = 0"), 50);
    EXPECT_EQ(query("SELECT COUNT(*) FROM CO_LINE WHERE FLAG_HISTORY = 0"), 8);
    // A call whose extension or line was being registered by the other program must still point to
    // that row.
    EXPECT_EQ(query("SELECT COUNT(*) FROM LOG WHERE ID_EXT_LINE IS NULL OR ID_CO_LINE IS NULL"), 0);
}

} // namespace
