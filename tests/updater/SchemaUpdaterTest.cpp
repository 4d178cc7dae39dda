/*
 * Runs the schema updater against a fresh test database and checks which update blocks it applies,
 * what it reports and what a failure leaves behind. A test first creates the bookkeeping tables,
 * which set the version to 1.0.1, then writes an update file into the program folder and runs
 * passes. Each pass applies at most one block and returns 1 when it did, 0 when nothing was due
 * and -1 on failure. A recording host stands in for the program, while the schema is read back
 * through a transaction of its own.
 */
#include "collector/updater/SchemaUpdater.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace ats;
using collector::BoxKind;
using collector::SchemaUpdater;

// Keeps what the updater tells its host, so that tests can look at messages, boxes and close
// requests afterwards. Nothing is shown and nothing is closed.
class RecordingHost final : public collector::UpdaterHost {
public:
    explicit RecordingHost(db::Connection& connection) : m_connection(connection) {}

    bool runningAsService() const override { return service; }
    void writeServiceLog(const std::string& text) override { serviceLog.push_back(text); }
    void showBox(BoxKind kind, const std::string& text) override { boxes.emplace_back(kind, text); }
    void closeProgram() override { ++closeRequests; }
    // Really drops and reopens the connection instead of only counting, so whatever the tests
    // query after a pass runs on the new attachment.
    void reconnect() override {
        ++reconnects;
        m_connection.detach();
        m_connection.attach();
    }

    // Set by a test before the pass; while false, the updater may show boxes.
    bool service = false;
    std::vector<std::string> serviceLog;
    std::vector<std::pair<BoxKind, std::string>> boxes;
    int closeRequests = 0;
    int reconnects = 0;

private:
    // Not owned; the connection belongs to the fixture's database, which outlives the host.
    db::Connection& m_connection;
};

// The updater gets separate read and write transactions on one connection, and the checks reuse
// the same read transaction.
class SchemaUpdaterTest : public ::testing::Test {
protected:
    SchemaUpdaterTest()
        : read(database.connection(), db::TransactionMode::Read),
          write(database.connection(), db::TransactionMode::Write), host(database.connection()) {}

    // Writes an update file (UTF-8 text here) into the program folder as the collector finds it.
    void writeUpdateFile(const std::string& text) {
        // Binary mode keeps the bytes exactly as scrambled. The stream closes when the function
        // returns, so the file is complete before a pass opens it.
        std::ofstream file(programDir() / SchemaUpdater::kUpdateFileName, std::ios::binary);
        // The order matters: the text becomes Windows-1251 first, and those bytes are then
        // scrambled with the key the updater uses to read them back.
        file << cnst::streamScramble(cnst::utf8ToCp1251(text), cnst::kUpdateFileKey);
    }

    std::filesystem::path programDir() const { return database.dir().path(); }

    // Builds a new updater at each call, so one pass can hand the next only what lies in the
    // database, the folder and the host. Settings are the defaults unless a test passes its own.
    SchemaUpdater updater(collector::UpdaterSettings settings = {}) {
        return SchemaUpdater(database.connection(), read, write, programDir(), settings, host);
    }

    // Moves the database to a version without running blocks. The update has no where clause and
    // relies on the row made by EnsureBookkeepingTables, which must have run before.
    void setVersion(int major, int minor, int build) {
        db::TransactionGuard guard(write);
        db::Statement(write, "update updater$program_version set vmajor=?, vminor=?, vbuild=?")
            .bind(major, minor, build)
            .execute();
        guard.commit();
    }

    // The name must be in upper case, as the server stores unquoted identifiers; a lower-case name
    // would find nothing.
    bool tableExists(const std::string& name) {
        db::Statement query(read, "select count(*) from rdb$relations where rdb$relation_name = ?");
        query.bind(name);
        auto rows = query.open();
        return rows.next() && rows.row().asInt(0) == 1;
    }

    std::string fileText(const std::string& name) { return test::readFile(programDir() / name); }

    // Members are built in this order: both transactions and the host need the database's
    // connection, and on the way out they go before it.
    test::TestDatabase database;
    db::Transaction read;
    db::Transaction write;
    RecordingHost host;
};

// The numbers after %VERSION-ID open a block, which runs to the next such line or to %D.O.A. at
// the end. Text after the three numbers, such as "last one", and lines starting with %% are not
// statements.
const char* const kThreeBlocks = "%% three versions\n"
                                 "%VERSION-ID 1 2 9 \n"
                                 "CREATE TABLE T129 (A INTEGER);\n"
                                 "%VERSION-ID 1 3 0 \n"
                                 "CREATE TABLE T130 (A INTEGER);\n"
                                 "%VERSION-ID 1 3 1 last one\n"
                                 "CREATE TABLE T131 (A INTEGER);\n"
                                 "%% a comment inside a block counts as an empty line\n"
                                 "CREATE GENERATOR G131;\n"
                                 "%D.O.A.\n";

// Starts from a database without any updater tables, which counts as version 1.0.1 once they
// exist. The settings table also gets its single row, with id 1 and zeros in the two columns read
// here.
TEST_F(SchemaUpdaterTest, EmptyDatabaseGetsBothBookkeepingTablesAtVersion101) {
    ASSERT_TRUE(updater().EnsureBookkeepingTables()) << updater().lastError();
    EXPECT_TRUE(tableExists("UPDATER$PROGRAM_VERSION"));
    EXPECT_TRUE(tableExists("UPDATER$PROGRAM_SETTINGS"));
    EXPECT_EQ(updater().DatabaseVersionText(), "1.0.1");

    db::Statement settings(read, "select id_program_settings, dontusefirstseconds, color_font_incoming_calls "
                                 "from updater$program_settings");
    auto rows = settings.open().fetchAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].asInt(0), 1);
    EXPECT_EQ(rows[0].asInt(1), 0);
    EXPECT_EQ(rows[0].asInt(2), 0);

    // A second run finds both tables and adds nothing.
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    db::Statement count(read, "select count(*) from updater$program_version");
    auto countRows = count.open();
    ASSERT_TRUE(countRows.next());
    EXPECT_EQ(countRows.row().asInt(0), 1);
}

// With the database at 130, the blocks 129 and 130 are already behind it and must be skipped; only
// T131 may appear. The second pass finds nothing newer and returns 0.
TEST_F(SchemaUpdaterTest, OnePassAppliesExactlyTheNextBlock) {
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    setVersion(1, 3, 0);
    writeUpdateFile(kThreeBlocks);

    // Returns 1 because one block was applied; it is not the number of blocks in the file.
    EXPECT_EQ(updater().RunUpdatePass(), 1);
    EXPECT_EQ(updater().DatabaseVersionText(), "1.3.1");
    EXPECT_FALSE(tableExists("T129"));
    EXPECT_FALSE(tableExists("T130"));
    EXPECT_TRUE(tableExists("T131"));
    EXPECT_EQ(updater().RunUpdatePass(), 0);
    ASSERT_FALSE(host.serviceLog.empty());
    EXPECT_NE(host.serviceLog.front().find("с версии 130 на версию 131 произведено успешно"),
              std::string::npos);
    EXPECT_EQ(host.reconnects, 2); // after every pass, whatever its result
}

// The next block is the nearest one above the current version, not the current build plus one:
// from 101 the passes go to 129, 130 and 131. A fourth pass returns 0 and ends the run, so three
// passes count as applied.
TEST_F(SchemaUpdaterTest, StartupPassesRunUntilNothingIsDue) {
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    writeUpdateFile(kThreeBlocks);

    const collector::StartupUpdateResult result = updater().RunStartupPasses();
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.passesApplied, 3);
    EXPECT_EQ(result.lastPassResult, 0);
    EXPECT_EQ(result.version, "1.3.1");
    EXPECT_TRUE(tableExists("T129") && tableExists("T130") && tableExists("T131"));
    // Where the server keeps the procedure sources, the service log says so once, not per block.
    EXPECT_LE(
        std::count_if(host.serviceLog.begin(), host.serviceLog.end(),
                      [](const std::string& line) { return line.starts_with("Procedure sources kept"); }),
        1);
    // One box sums up the whole run, although three blocks were applied.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].first, BoxKind::Information);
}

TEST_F(SchemaUpdaterTest, VersionKeysCompareAsText) {
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    // 1.3.10 gives "1310", which sorts before the key "132" of 1.3.2.
    setVersion(1, 3, 10);
    writeUpdateFile("%VERSION-ID 1 3 2 \nCREATE TABLE T132 (A INTEGER);\n%D.O.A.\n");
    // The third character decides: 1 in "1310" is less than 2 in "132", so the block is due.
    // Compared as numbers, 1310 would be the newer version and the pass would return 0.
    EXPECT_EQ(updater().RunUpdatePass(), 1);
    EXPECT_EQ(updater().DatabaseVersionText(), "1.3.2");
}

// The first statement is valid and the second names an unknown type. The pass must undo both, keep
// version 1.0.1 and leave a log with the script and the server's message.
TEST_F(SchemaUpdaterTest, AFailingBlockLeavesTheVersionAndWritesTheErrorLog) {
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    writeUpdateFile("%VERSION-ID 1 0 2 \n"
                    "CREATE TABLE HALF (A INTEGER);\n"
                    "CREATE TABLE BROKEN (A NO_SUCH_TYPE);\n"
                    "%D.O.A.\n");

    EXPECT_EQ(updater().RunUpdatePass(), -1);
    EXPECT_EQ(updater().DatabaseVersionText(), "1.0.1");
    // HALF was created before the failing statement, so it can only be missing if the whole block
    // was rolled back.
    EXPECT_FALSE(tableExists("HALF")) << "nothing of a failed block may stay";

    const std::string log = fileText(SchemaUpdater::kErrorLogName);
    EXPECT_NE(log.find("CREATE TABLE BROKEN"), std::string::npos);
    // The version change is part of the block's script. Its where clause names the old version
    // 1.0.1, so it touches the row only if that is still the current one.
    EXPECT_NE(log.find("UPDATE UPDATER$PROGRAM_VERSION SET VMAJOR=1,VMINOR=0,VBUILD=2 WHERE VMAJOR=1 AND "
                       "VMINOR=0 AND VBUILD=1;"),
              std::string::npos);
    EXPECT_NE(log.find("NO_SUCH_TYPE"), std::string::npos) << "the server's message follows the script";
    // The mask leaves out special file types and bits, and the comparison is exact: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(std::filesystem::status(programDir() / SchemaUpdater::kErrorLogName).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_FALSE(host.serviceLog.empty());
    EXPECT_NE(host.serviceLog.back().find("с версии 101 на версию 102. Подробности в файле upd_error.log"),
              std::string::npos);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].first, BoxKind::Warning);
    EXPECT_EQ(host.closeRequests, 1);
}

// The same failure as for an interactive program, with the same -1 and the same close request, but
// no box, since nobody may be there to answer it.
TEST_F(SchemaUpdaterTest, ServiceReportsOnlyToTheServiceLog) {
    host.service = true;
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    writeUpdateFile("%VERSION-ID 1 0 2 \nCREATE TABLE BROKEN (A NO_SUCH_TYPE);\n%D.O.A.\n");
    EXPECT_EQ(updater().RunUpdatePass(), -1);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(host.closeRequests, 1);
}

// No update file is written here. A single pass treats that as a failure, with one line in the
// service log and a request to close the program.
TEST_F(SchemaUpdaterTest, MissingUpdateFileFailsThePass) {
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    EXPECT_EQ(updater().RunUpdatePass(), -1);
    ASSERT_EQ(host.serviceLog.size(), 1u);
    EXPECT_NE(host.serviceLog[0].find("Не найден файл обновления базы данных upd.def"), std::string::npos);
    EXPECT_EQ(host.closeRequests, 1);

    // At start-up a missing file means no passes at all.
    const collector::StartupUpdateResult result = updater().RunStartupPasses();
    EXPECT_FALSE(result.updateFileFound);
    // Finished without an update file: the start-up run does not treat its absence as an error and
    // still reports the current version.
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.version, "1.0.1");
}

// The quote before x is never closed, so the literal swallows the rest of the block. Validation
// finds this before anything reaches the server, and its message goes into the error log.
TEST_F(SchemaUpdaterTest, ValidationRejectsAnUnfinishedScriptUnlessToldToJustRunIt) {
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    writeUpdateFile("%VERSION-ID 1 0 2 \n"
                    "CREATE TABLE T102 (A VARCHAR(10) DEFAULT 'x);\n"
                    "%D.O.A.\n");
    EXPECT_EQ(updater().RunUpdatePass(), -1);
    EXPECT_NE(fileText(SchemaUpdater::kErrorLogName).find("text literal is not closed"), std::string::npos);
    EXPECT_EQ(updater().DatabaseVersionText(), "1.0.1");

    // Run directly, the server itself reports the broken statement.
    collector::UpdaterSettings direct;
    // Skips the validation and sends the script straight to the server; the block still fails and
    // the version still stays.
    direct.psTryToExecuteScriptInsteadValidate = true;
    EXPECT_EQ(updater(direct).RunUpdatePass(), -1);
    EXPECT_EQ(updater().DatabaseVersionText(), "1.0.1");
}

// The first two rows hold the same statement and differ only in lastComplete: an unfinished last
// statement is rejected whatever its text. A doubled quote stays inside its literal, a quote in a
// line comment opens nothing, and semicolons within a procedure body are accepted, but the text
// has to end in END without one.
TEST_F(SchemaUpdaterTest, ValidationCases) {
    struct Case {
        std::vector<std::string> statements;
        bool lastComplete;
        bool valid;
    } cases[] = {
        {{"CREATE TABLE A (B INTEGER)"}, true, true},
        {{"CREATE TABLE A (B INTEGER)"}, false, false},
        {{"INSERT INTO A VALUES ('it''s')"}, true, true},
        {{"INSERT INTO A VALUES ('open)"}, true, false},
        {{"SELECT 1 /* open comment FROM RDB$DATABASE"}, true, false},
        {{"SELECT 1 -- a line comment with a quote ' \nFROM RDB$DATABASE"}, true, true},
        {{"CREATE PROCEDURE P AS\nBEGIN\n  EXIT;\nEND"}, true, true},
        {{"CREATE PROCEDURE P AS\nBEGIN\n  EXIT;\n  END;"}, true, false},
        {{"ALTER TRIGGER X INACTIVE"}, true, true},
    };
    for (const Case& c : cases) {
        // An empty text means the script was accepted; otherwise it describes the problem, which
        // the failure message prints.
        const std::string problem = collector::ValidateUpdateScript(c.statements, c.lastComplete);
        EXPECT_EQ(problem.empty(), c.valid) << c.statements.front() << ": " << problem;
    }
}

TEST_F(SchemaUpdaterTest, ProcedureSourcesAreKeptWhenAskedAndTheUpdateNeverDependsOnClearingThem) {
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    const char* file = "%VERSION-ID 1 0 2 \n"
                       "CREATE PROCEDURE P102 RETURNS (X INTEGER) AS\n"
                       "BEGIN\n"
                       "  X = 1;\n"
                       "  SUSPEND;\n"
                       "END;\n"
                       "%VERSION-ID 1 0 3 \n"
                       "CREATE GENERATOR G103;\n"
                       "%D.O.A.\n";
    writeUpdateFile(file);
    collector::UpdaterSettings keep;
    // Must be set for the pass that creates the procedure, since that is the pass that would clear
    // its source.
    keep.psDontClearSQLSource = true;
    EXPECT_EQ(updater(keep).RunUpdatePass(), 1);
    // Queries again at each call and gives nullopt when the procedure does not exist, so the check
    // below also shows that the block was applied.
    auto source = [this] {
        db::Statement query(
            read, "select rdb$procedure_source from rdb$procedures where rdb$procedure_name = 'P102'");
        auto rows = query.open();
        return rows.next() ? rows.row().optString(0) : std::nullopt;
    };
    ASSERT_TRUE(source().has_value());
    EXPECT_NE(source()->find("SUSPEND"), std::string::npos);

    // With the switch off the block still applies, even where the server keeps its system tables
    // read-only.
    EXPECT_EQ(updater().RunUpdatePass(), 1);
    EXPECT_EQ(updater().DatabaseVersionText(), "1.0.3");
}

// Block 1025 must call the rights procedure six times and block 1027 once, while 1026 makes no
// call. As text, "102" sorts before "1025", so the block that creates the procedure runs first and
// the others follow one per pass.
TEST_F(SchemaUpdaterTest, AccessRightsFollowTheBlocks1025And1027) {
    ASSERT_TRUE(updater().EnsureBookkeepingTables());
    // A stand-in for the rights procedure that records its calls.
    writeUpdateFile(
        "%VERSION-ID 1 0 2 \n"
        "CREATE TABLE CALLS (NAME VARCHAR(30), KIND INTEGER, NUM INTEGER, DESCR VARCHAR(100));\n"
        "CREATE PROCEDURE UPDATER$SP_UPDATE_SECURITY (NAME VARCHAR(30), KIND INTEGER, NUM INTEGER,\n"
        "    DESCR VARCHAR(100)) AS\n"
        "BEGIN\n"
        "  INSERT INTO CALLS VALUES (:NAME, :KIND, :NUM, :DESCR);\n"
        "END;\n"
        "%VERSION-ID 1 0 25 \n"
        "CREATE GENERATOR G1025;\n"
        "%VERSION-ID 1 0 26 \n"
        "CREATE GENERATOR G1026;\n"
        "%VERSION-ID 1 0 27 \n"
        "CREATE GENERATOR G1027;\n"
        "%D.O.A.\n");
    // Ordered by NUM, so the positions in the result do not depend on the order in which the
    // server returns the rows.
    auto calls = [this] {
        db::Statement query(read, "select name, kind, num, descr from calls order by num");
        return query.open().fetchAll();
    };
    ASSERT_EQ(updater().RunUpdatePass(), 1);
    ASSERT_EQ(updater().RunUpdatePass(), 1); // 1.0.25
    auto after1025 = calls();
    ASSERT_EQ(after1025.size(), 6u);
    EXPECT_EQ(after1025[0].asTrimmed(0), "soEditCO");
    EXPECT_EQ(after1025[0].asInt(1), 2);
    EXPECT_EQ(after1025[5].asTrimmed(0), "soEditAddSettings");
    // The description is stored in Windows-1251 and has to be converted before it can equal the
    // UTF-8 literal.
    EXPECT_EQ(cnst::cp1251ToUtf8(after1025[5].asTrimmed(3)), "Редактирование дополнительных настроек");

    ASSERT_EQ(updater().RunUpdatePass(), 1); // 1.0.26: no rights
    EXPECT_EQ(calls().size(), 6u);
    ASSERT_EQ(updater().RunUpdatePass(), 1); // 1.0.27
    auto after1027 = calls();
    // The earlier six rows are still there and one has been added; fatal, because the next lines
    // read index 6.
    ASSERT_EQ(after1027.size(), 7u);
    EXPECT_EQ(after1027[6].asTrimmed(0), "soDesignReports");
    // The numbering goes on from the first six entries, so the new right is number 7.
    EXPECT_EQ(after1027[6].asInt(2), 7);
}

} // namespace
