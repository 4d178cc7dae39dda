// Imports of a chosen log file and the import-folder scan: line reading, one transaction per file,
// abort, live lines meanwhile, one import at a time, database errors, the folder's *.log files.

#include "IntakeFixture.h"

#include "shared/cnst/Codepage.h"
#include "tests/support/HeardEvents.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <sys/stat.h>

namespace ats::intake::test {
namespace {

using Lines = std::vector<std::string>;
using Status = ImportResult::Status;

// Samsung DCS / iDCS-500 (type 24) prints no year; the intake's clock gives 2026.
std::string samsungCall(const std::string& number) {
    // The date, time, extension and duration are fixed columns, so the calls of one file differ in
    // the dialled number alone.
    return "07201       005  03/15 10:25:31 00:01:23    " + number;
}

// Each line gets its own CR LF, the last one too, so texts built here can be joined with + and
// still split into the right lines. An empty list gives an empty text.
std::string linesOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Sets the intake to exchange type 6 and hooks its event processing, so a test can act in the
// middle of an import: onLine gets the number of the line just read and may abort, feed a live
// line or change the file before the next line is read.
class FileImport : public IntakeFixture {
protected:
    FileImport() {
        intake.setExchangeType(6);
        intake.setImportEventInterval(std::chrono::milliseconds::zero()); // events after every line
        // The counter goes up before onLine runs, so onLine sees 1 for the first line. The check
        // is needed because most tests set no onLine, and calling an empty std::function throws.
        intake.setProcessEvents([this] {
            ++linesRead;
            if (onLine)
                onLine(linesRead);
        });
        QObject::connect(&intake, &Intake::informationBox,
                         [this](const QString& text) { boxes.push_back(text); });
    }

    // The file lies in the program folder itself, not in ImportLog below it, so a scan of the
    // import folder does not find it.
    fs::path file(const std::string& name, const std::string& bytes) {
        const fs::path path = programDir.path() / name;
        writeFile(path, bytes);
        return path;
    }
    // n stored type 6 calls with numbers 5550000, 5550001, ...
    static std::string calls(int n, int first = 0) {
        // The second argument shifts the range: calls(2, 10) gives 5550010 and 5550011. Tests that
        // store several batches use it to keep their numbers apart.
        std::vector<std::string> lines;
        for (int i = first; i < first + n; ++i)
            lines.push_back(panasonicCall(std::to_string(5550000 + i)));
        return linesOf(lines);
    }
    // May be called again in the same test, since create_directories accepts a folder that exists.
    // The name must stay the one that the intake falls back to when no scan folder is set. Inside
    // the TEST_F bodies this member hides the free function importFolder(setting, programFolder).
    fs::path importFolder() {
        const fs::path folder = programDir.path() / "ImportLog";
        fs::create_directories(folder);
        return folder;
    }

    // Runs on across the imports and scanned files of one test; nothing here resets it between
    // them. A test that aborts at a given line of a second import must set it back to zero itself.
    int linesRead = 0;
    std::function<void(int)> onLine; // runs where pending events would run, after each line
    std::vector<QString> boxes;
};

// None of the texts is a type 6 call, so the lines show up unparsed in the pane of all lines and
// each one counts as not taken.
TEST_F(FileImport, LinesLoseIndentationBlankLinesAndStrayCarriageReturns) {
    struct Case {
        const char* what;
        std::string bytes;
        Lines lines;
    };
    // Built by count because a literal "\0" would be read as a C string and end up empty.
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"indented lines between blank ones", "  a\r\n\r\n\t\tb\n\n", {"a", "b"}},
        {"a CR without line feed is dropped", "a\rb\r\nc\r", {"ab", "c"}},
        {"NULs before a line are skipped, inside it kept", nul + nul + "a" + nul + "b\n", {"a" + nul + "b"}},
        {"trailing blanks stay, the last line needs no line end", "a  \nlast", {"a  ", "last"}},
        {"only blanks", "   \r\n \t \n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pane keeps the lines of the earlier cases, so only what comes after this position
        // belongs to the current file.
        const std::size_t before = intake.memLogAll().lines().size();
        const ImportResult result = intake.ImportLogFile(file("lines.log", c.bytes));
        EXPECT_EQ(result.status, Status::Done) << result.error;
        const Lines all = paneLines(intake.memLogAll());
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.lines);
        // Blank lines are not counted: the file of blanks only must give 0, and "a" and "b"
        // between blank lines give 2.
        EXPECT_EQ(result.notTaken, static_cast<int>(c.lines.size()));
    }
    EXPECT_FALSE(fs::exists(programDir.path() / "ats.log")) << "file lines are not mirrored into the ats log";
    EXPECT_FALSE(fs::exists(programDir.path() / "ats_bad.log"));
}

TEST_F(FileImport, ProgressCountsTheBytesOfEachLineReadUpToTheFilesSize) {
    std::vector<std::pair<qint64, qint64>> progress;
    QObject::connect(&intake, &Intake::importProgress,
                     [&](qint64 done, qint64 size) { progress.emplace_back(done, size); });
    // "a\r\n" (3 bytes), "bb\n" (3), then the blank line with the last one: "\r\n" and "ccc\r\n" (7).
    const ImportResult result = intake.ImportLogFile(file("progress.log", "a\r\nbb\n\r\nccc\r\n"));
    EXPECT_EQ(result.status, Status::Done) << result.error;
    // After each line (events run after every line here), and where the import ended.
    const std::vector<std::pair<qint64, qint64>> expected = {{3, 13}, {6, 13}, {13, 13}, {13, 13}};
    EXPECT_EQ(progress, expected);
}

TEST_F(FileImport, EventsDueRarelyStillLeaveEveryLineInItsPaneAndTellTheEnd) {
    // Replaces the zero interval of the fixture. The import ends long before the hour is over, so
    // whatever the panes, progress and focus show must come from the work done at the end of the
    // file.
    intake.setImportEventInterval(std::chrono::hours(1));
    std::vector<std::pair<qint64, qint64>> progress;
    std::vector<LinePane*> focus;
    QObject::connect(&intake, &Intake::importProgress,
                     [&](qint64 done, qint64 size) { progress.emplace_back(done, size); });
    QObject::connect(&intake, &Intake::focusRequested, [&](LinePane* pane) { focus.push_back(pane); });
    // Four lines: two calls, one line that is no call, one more call. The last line is a call,
    // which is why the focus must end on the pane of taken lines, though another pane got a line
    // in between.
    const std::string bytes = calls(2) + "not a call\r\n" + calls(1, 2);
    const ImportResult result = intake.ImportLogFile(file("rare.log", bytes));
    EXPECT_EQ(result.status, Status::Done) << result.error;
    EXPECT_EQ(result.taken, 3);
    EXPECT_EQ(linesRead, 0) << "no events within the hour";
    const auto size = static_cast<qint64>(bytes.size());
    // A single report, with done equal to size; without it a short file would end with the
    // progress never shown as complete.
    EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{{size, size}}));
    EXPECT_EQ(focus, std::vector<LinePane*>{&intake.memLogSuc()}) << "the pane of the last line";
    EXPECT_EQ(intake.memLogAll().lines().size(), 4u);
    EXPECT_EQ(intake.memLogSuc().lines().size(), 3u);
    EXPECT_EQ(paneLines(intake.memLogFail()), Lines{"not a call"});
    EXPECT_EQ(storedCalls(), 3);
}

TEST_F(FileImport, TheWholeFileIsOneTransaction) {
    const fs::path path = file("calls.log", "  Date    Time    Ext\r\n" + calls(3));
    std::vector<LinePane*> focus;
    QObject::connect(&intake, &Intake::focusRequested, [&focus](LinePane* pane) { focus.push_back(pane); });
    onLine = [this](int line) {
        if (line == 3) {
            EXPECT_EQ(storedCalls(), 0) << "nothing is committed before the file's end";
        }
    };
    const ImportResult result = intake.ImportLogFile(path);
    EXPECT_EQ(result.status, Status::Done) << result.error;
    EXPECT_EQ(result.taken, 3);
    EXPECT_EQ(result.notTaken, 1);
    EXPECT_EQ(storedCalls(), 3);
    EXPECT_EQ(intake.memLogSuc().lines().size(), 3u);
    EXPECT_EQ(paneLines(intake.memLogFail()), Lines{"Date    Time    Ext"});
    EXPECT_TRUE(fs::exists(path)) << "a chosen file stays where it is";
    EXPECT_FALSE(intake.store().fileTransactionActive());
    // Before the events after each line, the pane of that line; again at the end.
    EXPECT_EQ(focus, (std::vector<LinePane*>{&intake.memLogFail(), &intake.memLogSuc(), &intake.memLogSuc(),
                                             &intake.memLogSuc(), &intake.memLogSuc()}));
}

// The file holds 5550000 to 5550039 and then 5550003 once more: 41 calls, two of them to the
// watched number. The new-record event is told once for the whole file, the watched-number event
// once per matching call.
TEST_F(FileImport, TheClientsHearOnceOfTheFilesCallsAndOfEveryCallOfAWatchedNumber) {
    database.exec("INSERT INTO EVENTS (ID_EVENT, DIAL_NUMBER) VALUES (1, '5550003')");
    // The watched number has to be committed before the import, whose own transaction could not
    // see it otherwise.
    database.commit();
    ats::test::HeardEvents events(
        database.connection().params(),
        {QStringLiteral("NEW_RECORD_IN_LOG"), QStringLiteral("CALLED_ON_LOGGED_NUMBER")});
    const ImportResult result = intake.ImportLogFile(file("calls.log", calls(40) + calls(1, 3)));
    ASSERT_EQ(result.status, Status::Done) << result.error;
    EXPECT_EQ(storedCalls(), 41);
    EXPECT_EQ(events.settle(),
              (std::map<std::string, int>{{"NEW_RECORD_IN_LOG", 1}, {"CALLED_ON_LOGGED_NUMBER", 2}}));

    // A file that stores nothing, and one rolled back, tell nothing.
    onLine = [this](int) { intake.requestAbort(); };
    EXPECT_EQ(intake.ImportLogFile(file("aborted.log", calls(3, 100))).status, Status::Aborted);
    onLine = nullptr;
    EXPECT_EQ(intake.ImportLogFile(file("empty.log", "  Date    Time    Ext\r\n")).status, Status::Done);
    EXPECT_EQ(storedCalls(), 41);
    // The counts add up from the start of listening, so the same map as before means that the
    // aborted file and the file without calls added no event.
    EXPECT_EQ(events.settle(),
              (std::map<std::string, int>{{"NEW_RECORD_IN_LOG", 1}, {"CALLED_ON_LOGGED_NUMBER", 2}}));
}

// For type 24 a chosen file keeps the calls stored up to the abort, while the same file met by the
// scan is rolled back whole. A scanned file stays in the folder after an abort and is read again
// later, so calls kept from it would be stored twice.
TEST_F(FileImport, AbortRollsTheFileBackExceptForTheCallByCallSamsungTypes) {
    struct Case {
        const char* what;
        int type;
        bool scan;
        std::int64_t stays;
    };
    const Case cases[] = {
        {"Panasonic, chosen file", 6, false, 0},
        {"Samsung iDCS-500, chosen file", 24, false, 400},
        {"Samsung iDCS-500, scanned file", 24, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case counts the stored calls from zero, so the 400 calls that the second case
        // leaves behind must go before the third.
        database.exec("DELETE FROM LOG");
        database.commit();
        intake.setExchangeType(c.type);
        std::vector<std::string> lines;
        for (int i = 0; i < 1000; ++i)
            lines.push_back(c.type == 6 ? panasonicCall(std::to_string(5550000 + i))
                                        : samsungCall(std::to_string(5550000 + i)));
        const fs::path path = c.scan ? importFolder() / "big.log" : programDir.path() / "big.log";
        writeFile(path, linesOf(lines));
        linesRead = 0;
        boxes.clear();
        onLine = [this](int line) {
            if (line == 400)
                intake.requestAbort();
        };
        ImportResult result;
        if (c.scan) {
            const std::vector<ImportResult> results = intake.ScanImportDirectory();
            ASSERT_EQ(results.size(), 1u);
            result = results.front();
        } else {
            result = intake.ImportLogFile(path);
        }
        EXPECT_EQ(result.status, Status::Aborted) << result.error;
        EXPECT_EQ(result.taken + result.notTaken, 400);
        EXPECT_EQ(storedCalls(), c.stays);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front(), QStringLiteral("Operation aborted!"));
        EXPECT_FALSE(intake.importInProgress());
        // The request ends with the import it was meant for; left set, it would stop the next
        // import too.
        EXPECT_FALSE(intake.abortRequested());
        EXPECT_TRUE(fs::exists(path));
        fs::remove(path);
    }
}

// A request made while nothing is being imported is dropped at once. If it were remembered, the
// import that follows would end as aborted instead of storing its two calls.
TEST_F(FileImport, EscOutsideAnImportDoesNothing) {
    intake.requestAbort();
    EXPECT_FALSE(intake.abortRequested());
    const ImportResult result = intake.ImportLogFile(file("calls.log", calls(2)));
    EXPECT_EQ(result.status, Status::Done);
    EXPECT_EQ(storedCalls(), 2);
}

TEST_F(FileImport, ALiveLineDuringAnImportIsCommittedOnItsOwnAndSurvivesTheRollBack) {
    const std::string liveLine = panasonicCall("5559999", "301");
    onLine = [&](int line) {
        if (line == 5) {
            intake.ReceiveChunk(liveLine + "\r\n");
            EXPECT_EQ(storedCalls("5559999"), 1) << "the live call is committed at once";
            EXPECT_EQ(storedCalls(), 1) << "the file's calls are not";
            EXPECT_TRUE(intake.store().fileTransactionActive());
        }
        if (line == 8)
            intake.requestAbort();
    };
    const ImportResult result = intake.ImportLogFile(file("calls.log", calls(20)));
    EXPECT_EQ(result.status, Status::Aborted);
    // Nine calls have gone through the intake by now, eight from the file and one live.
    EXPECT_EQ(result.taken, 8) << "the live line is not counted with the file";
    EXPECT_EQ(storedCalls(), 1);
    EXPECT_EQ(storedCalls("5559999"), 1);
    // Lines of the live link are written to this log, those of the file are not, so it holds the
    // one live line only.
    EXPECT_EQ(fileText(programDir.path() / "ats.log"), liveLine + "\r\n");
}

// A record of several lines half received over the link stays apart from the records of an imported
// file: both calls are stored whole, each with its own lines.
TEST_F(FileImport, AFileNeverMixesWithAHalfReceivedLiveRecord) {
    // A record of this type spans three lines, and the call is stored when the third, with the
    // duration, arrives. The live record has had two of its lines when the file starts, so the
    // parser state of the link must be set aside for the import and be there again afterwards.
    intake.setExchangeType(42);
    intake.ReceiveChunk("16-03-2010 09-00-00                  OUT\r\n");
    intake.ReceiveChunk("      202         5550124           002*\r\n");
    const ImportResult result = intake.ImportLogFile(
        file("mercator.log", linesOf({
                                 "15-03-2010 10-25-31                  OUT",
                                 "  201         5550123           001                  *",
                                 "    00:01:23",
                             })));
    EXPECT_EQ(result.status, Status::Done);
    // Each piece of a record counts as a taken line: three lines taken, one call stored.
    EXPECT_EQ(result.taken, 3);
    EXPECT_EQ(storedCalls("5550123"), 1);
    intake.ReceiveChunk("                        00:02:05\r\n");
    EXPECT_EQ(storedCalls("5550124"), 1);
    EXPECT_EQ(storedCalls(), 2);
}

TEST_F(FileImport, OnlyOneImportRunsAtATime) {
    const fs::path other = file("other.log", calls(1, 100));
    const fs::path scanned = importFolder() / "scanned.log";
    writeFile(scanned, calls(1, 200));
    onLine = [&](int line) {
        if (line != 2)
            return;
        EXPECT_EQ(intake.ImportLogFile(other).status, Status::Busy);
        EXPECT_TRUE(intake.ScanImportDirectory().empty());
    };
    const ImportResult result = intake.ImportLogFile(file("calls.log", calls(3)));
    EXPECT_EQ(result.status, Status::Done);
    EXPECT_EQ(storedCalls(), 3);
    // A refused scan must not touch the folder: its file was not imported, so deleting it would
    // lose the call.
    EXPECT_TRUE(fs::exists(scanned));
}

// The refused call is the third of five. The two good calls before it have to go as well, since a
// file left in place is imported again from its beginning.
TEST_F(FileImport, ADatabaseErrorRollsBackTheFileAndLeavesItInPlace) {
    refuseCallsToOneNumber();
    const fs::path path =
        file("calls.log", calls(2) + linesOf({panasonicCall(kRefusedNumber)}) + calls(2, 10));
    const ImportResult result = intake.ImportLogFile(path);
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_NE(result.error.find("refused by the test"), std::string::npos) << result.error;
    EXPECT_EQ(databaseErrors.size(), 1u);
    EXPECT_EQ(storedCalls(), 0);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(intake.importInProgress());
    EXPECT_FALSE(intake.store().fileTransactionActive()) << "the import's transaction must not stay open";

    // Nothing else was closed: live lines and the next import are stored as before.
    ASSERT_TRUE(database.connection().isConnected());
    // On the live link a CR alone ends a line, so the call is stored without waiting for a line
    // feed. In a file such a CR is dropped instead.
    intake.ReceiveChunk(panasonicCall("5558888") + "\r");
    EXPECT_EQ(storedCalls("5558888"), 1);
    EXPECT_EQ(intake.ImportLogFile(file("next.log", calls(2, 20))).status, Status::Done);
    // One live call and the two of the next file; the failed file still adds nothing.
    EXPECT_EQ(storedCalls(), 3);
}

TEST_F(FileImport, AnotherCallersRegistrationIsWaitedForAndItsRowTaken) {
    // Another collector is registering extension 309 and has not committed yet.
    ats::db::ConnectionParams params;
    // Asks the database for its own name, so that the second connection attaches to the very same
    // one.
    params.database = database.row("SELECT MON$DATABASE_NAME FROM MON$DATABASE").asTrimmed(0);
    params.user = "SYSDBA";
    database.commit();
    ats::db::Connection other(params);
    other.attach();
    // Stays open over the first import. The row for extension 309 is then invisible to the import
    // but already holds its place in the unique index, so the import can neither use it nor add
    // its own.
    ats::db::Transaction registration(other, ats::db::TransactionMode::Write);
    ats::db::Statement(registration, "INSERT INTO EXT_LINE (EXT, FLAG_HISTORY) VALUES ('309', 0)").execute();

    // While it stays open, the call cannot be stored: the file fails whole and says why.
    store.setRegistrationPatience(std::chrono::milliseconds(300));
    const std::string bytes = linesOf(
        {panasonicCall("5550001", "201"), panasonicCall("5550002", "202"), panasonicCall("5550003", "309")});
    const ImportResult failed = intake.ImportLogFile(file("held.log", bytes));
    EXPECT_EQ(failed.status, Status::Failed);
    // The error carries the name of the unique constraint, which tells a maintainer that the
    // extension's registration was the obstacle. The calls of 201 and 202 could have been stored
    // and are rolled back with the third.
    EXPECT_NE(failed.error.find("UNQ_EXT_LINE_CURRENT"), std::string::npos) << failed.error;
    EXPECT_EQ(storedCalls(), 0);

    // Once it is committed, the import takes its row instead of adding a second one.
    registration.commit();
    const ImportResult done = intake.ImportLogFile(file("held.log", bytes));
    EXPECT_EQ(done.status, Status::Done) << done.error;
    EXPECT_EQ(done.taken, 3);
    EXPECT_EQ(storedCalls(), 3);
    // Exactly one current row: a count of 2 would mean that the import had registered the
    // extension a second time.
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM EXT_LINE WHERE EXT = '309' AND FLAG_HISTORY = 0"), 1);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM LOG L JOIN EXT_LINE E ON E.ID_EXT_LINE = L.ID_EXT_LINE "
                             "WHERE E.EXT = '309'"),
              1);
    other.detach();
}

// The number has to be checked before the extension and line are registered. Both ways in are
// tried, the live link with extension 377 and a file with 378, and neither may leave a row
// although the file itself ends as Done.
TEST_F(FileImport, ACallToASkippedNumberRegistersNoExtensionOrLine) {
    database.exec("INSERT INTO SKIP_DIAL_NUMBER (DIAL_NUMBER) VALUES ('5550009')");
    database.commit();
    intake.ReceiveChunk(panasonicCall("5550009", "377") + "\r");
    EXPECT_EQ(intake.ImportLogFile(file("skip.log", linesOf({panasonicCall("5550009", "378")}))).status,
              Status::Done);
    EXPECT_EQ(storedCalls(), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM EXT_LINE WHERE EXT IN ('377', '378')"), 0);
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM CO_LINE"), 0);
}

// A missing file comes back as a failed result that names it, not as an exception or a database
// error, and the intake is free for the next import.
TEST_F(FileImport, AFileThatCannotBeReadIsReported) {
    const ImportResult result = intake.ImportLogFile(programDir.path() / "missing.log");
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_NE(result.error.find("missing.log"), std::string::npos) << result.error;
    EXPECT_FALSE(intake.importInProgress());
    EXPECT_TRUE(databaseErrors.empty());
}

// The rest of an overlong line must be skipped up to its line end. Taken as lines of their own,
// the pieces would raise the count of lines not taken above 1, and the call after it might not be
// recognised.
TEST_F(FileImport, ALineLongerThanTheLimitIsCutAndCountedAsNotTaken) {
    const std::string longLine = "1" + std::string(3 * kMaxLineLength, '7');
    const ImportResult result =
        intake.ImportLogFile(file("long.log", calls(1, 0) + longLine + "\r\n" + calls(1, 1)));
    EXPECT_EQ(result.status, Status::Done);
    EXPECT_EQ(result.taken, 2);
    EXPECT_EQ(result.notTaken, 1);
    EXPECT_EQ(storedCalls(), 2);
    // The pane shows the note first and then the start of the line, cut together to the pane's own
    // limit, so the note takes room from the text.
    ASSERT_EQ(intake.memLogFail().lines().size(), 1U);
    EXPECT_EQ(intake.memLogFail().lines().front(),
              (std::string(Intake::CutLineNote) + longLine).substr(0, LinePane::kMaxLineLength));
}

// The kind of file has to be checked before reading. Opening a FIFO that has no writer normally
// blocks, and /dev/zero never ends, so an import that simply read them would hang here.
TEST_F(FileImport, OnlyRegularFilesAreImported) {
    const fs::path fifo = programDir.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), programDir.path()}) {
        const ImportResult result = intake.ImportLogFile(path);
        EXPECT_EQ(result.status, Status::Failed) << path;
        EXPECT_NE(result.error.find("not a regular file"), std::string::npos) << result.error;
    }
    EXPECT_EQ(storedCalls(), 0);
}

// The extension is matched without regard to case and must be the last one: A.LOG is taken,
// d.log.bak is not. Folders and symbolic links are passed over even when their name ends in .log.
// The results come in name order, A.LOG before b.log.
TEST_F(FileImport, TheScanTakesTheFolderLogFilesOnlyAndDeletesThemAfterTheirCommit) {
    const fs::path folder = importFolder();
    writeFile(folder / "b.log", calls(2, 0));
    writeFile(folder / "A.LOG", calls(1, 10));
    writeFile(folder / "c.txt", calls(1, 20));
    writeFile(folder / "d.log.bak", calls(1, 30));
    fs::create_directories(folder / "sub.log");
    writeFile(programDir.path() / "outside.log", calls(1, 40));
    fs::create_symlink(programDir.path() / "outside.log", folder / "link.log");

    const std::vector<ImportResult> results = intake.ScanImportDirectory();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].file.filename(), "A.LOG");
    EXPECT_EQ(results[1].file.filename(), "b.log");
    for (const ImportResult& result : results) {
        EXPECT_EQ(result.status, Status::Done) << result.error;
        EXPECT_TRUE(result.deleted);
        EXPECT_FALSE(fs::exists(result.file));
    }
    EXPECT_EQ(storedCalls(), 3);
    // symlink_status looks at the link itself; a plain exists would follow it and say whether the
    // target is there.
    for (const char* kept : {"c.txt", "d.log.bak", "sub.log", "link.log"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / kept))) << kept;
    EXPECT_TRUE(fs::exists(programDir.path() / "outside.log"));
}

// The digits in front of the names fix the order of the scan, so the results can be checked by
// position: one file aborted, one failed, and the third still imported and deleted.
TEST_F(FileImport, AScanGoesOnAfterAnAbortedOrFailedFileAndKeepsThem) {
    refuseCallsToOneNumber();
    const fs::path folder = importFolder();
    writeFile(folder / "1-aborted.log", calls(5, 0));
    writeFile(folder / "2-failing.log", linesOf({panasonicCall(kRefusedNumber)}));
    writeFile(folder / "3-fine.log", calls(2, 10));
    onLine = [this](int line) {
        // The line count runs on over all files of the scan, so 2 is reached once, in the first
        // file, and the later files are not aborted.
        if (line == 2)
            intake.requestAbort();
    };
    const std::vector<ImportResult> results = intake.ScanImportDirectory();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].status, Status::Aborted);
    EXPECT_EQ(results[1].status, Status::Failed);
    EXPECT_EQ(results[2].status, Status::Done);
    EXPECT_TRUE(fs::exists(folder / "1-aborted.log"));
    EXPECT_TRUE(fs::exists(folder / "2-failing.log"));
    EXPECT_FALSE(fs::exists(folder / "3-fine.log"));
    EXPECT_EQ(storedCalls(), 2);

    // The aborted file comes again at the next tick.
    onLine = nullptr;
    fs::remove(folder / "2-failing.log");
    const std::vector<ImportResult> again = intake.ScanImportDirectory();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].status, Status::Done);
    // The two calls of the third file and the five of the file that was aborted before, now stored
    // once each.
    EXPECT_EQ(storedCalls(), 7);
}

TEST_F(FileImport, TheScanLeavesAFileThatIsStillBeingWrittenAndTakesItWholeOnceItSettles) {
    const fs::path file = importFolder() / "b.log";
    constexpr int kLines = 1500;
    // Shared between the writer thread and the scanning loop, hence atomic. It is raised after a
    // line has been written and its stream closed, so it never runs ahead of the file.
    std::atomic<int> written{0};
    // The exchange's capture program appends one line every millisecond, opening the file each time.
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            std::ofstream(file, std::ios::binary | std::ios::app)
                << panasonicCall(std::to_string(5550000 + i)) << "\r\n";
            written = i + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int scans = 0;
    // Scans as fast as it can while the file grows. A scan may report the file as Unsettled or
    // leave it out of the list, but must neither store a line nor delete it: lines appended after
    // an early import would be lost with the deletion.
    while (written < kLines) {
        for (const ImportResult& result : intake.ScanImportDirectory()) {
            EXPECT_EQ(result.status, Status::Unsettled) << result.error;
            EXPECT_FALSE(result.deleted);
        }
        ++scans;
    }
    // The thread uses locals of this test, so it must have ended before they go out of scope; from
    // here on the file no longer changes.
    writer.join();
    EXPECT_GT(scans, 0);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(storedCalls(), 0);

    // Once it has stopped changing, a tick takes all of it and only then removes it.
    ASSERT_TRUE(ats::test::runEventsUntil(
        [&] {
            intake.ScanImportDirectory();
            return !fs::exists(file);
        },
        std::chrono::seconds(30)));
    // All 1500 calls, each once: fewer would mean a file deleted before it was read whole, more a
    // part of it imported twice.
    EXPECT_EQ(storedCalls(), kLines);
}

TEST_F(FileImport, AFileChangedWhileItIsReadIsRolledBackAndKept) {
    const fs::path file = importFolder() / "b.log";
    writeFile(file, calls(3, 0));
    onLine = [&](int line) {
        if (line == 2)
            std::ofstream(file, std::ios::binary | std::ios::app) << panasonicCall("5550099") << "\r\n";
    };
    const std::vector<ImportResult> results = intake.ScanImportDirectory();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, Status::Unsettled);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(storedCalls(), 0);
}

TEST_F(FileImport, AFailingFileOfTheFolderIsLoggedOnceAndAgainWhenItChanges) {
    refuseCallsToOneNumber();
    const fs::path file = importFolder() / "failing.log";
    writeFile(file, linesOf({panasonicCall(kRefusedNumber)}));
    // Counts how often the file's name stands in the service log; each report is expected to name
    // it once. Searching on from at + 1 moves past the match just found.
    const auto reports = [this] {
        const std::string log = fileText(programDir.path() / "service.log");
        std::size_t count = 0;
        for (std::size_t at = log.find("failing.log"); at != std::string::npos;
             at = log.find("failing.log", at + 1))
            ++count;
        return count;
    };
    // The file fails at each tick and each result says so, but only the first failure is written
    // to the log. Otherwise a file left in the folder would fill the log, tick after tick.
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(intake.ScanImportDirectory().at(0).status, Status::Failed);
    EXPECT_EQ(reports(), 1u) << fileText(programDir.path() / "service.log");
    EXPECT_NE(fileText(programDir.path() / "service.log").find("refused by the test"), std::string::npos);

    // Someone edits the file: it is told about again if it still fails.
    writeFile(file, linesOf({panasonicCall("5550001"), panasonicCall(kRefusedNumber)}));
    // Two ticks after the edit: the first reports the changed file, the second finds it unchanged
    // and keeps quiet, which makes two reports in all.
    intake.ScanImportDirectory();
    intake.ScanImportDirectory();
    EXPECT_EQ(reports(), 2u);
}

// A scan folder that does not exist gives an empty list, not an error. An empty setting does not
// switch the scan off: it means ImportLog below the program folder.
TEST_F(FileImport, AnEmptyOrMissingFolderDoesNothing) {
    intake.setScanImportDir((programDir.path() / "nowhere").string());
    EXPECT_TRUE(intake.ScanImportDirectory().empty());
    intake.setScanImportDir("");
    EXPECT_EQ(intake.scanFolder(), programDir.path() / "ImportLog");
    EXPECT_TRUE(intake.ScanImportDirectory().empty());
}

// A plain TEST, so that importFolder is the free function and not the fixture's member. Blanks
// around the value are trimmed, a value of blanks counts as empty, and backslashes become slashes.
// The slash at the end is kept, and it matters: as paths, "/data/in/" and "/data/in" compare
// unequal.
TEST(ImportFolder, SettingValues) {
    EXPECT_EQ(importFolder("", "/opt/ats"), fs::path("/opt/ats/ImportLog"));
    EXPECT_EQ(importFolder("   ", "/opt/ats"), fs::path("/opt/ats/ImportLog"));
    EXPECT_EQ(importFolder("  /data/in/  ", "/opt/ats"), fs::path("/data/in/"));
    EXPECT_EQ(importFolder("\\\\server\\in\\", "/opt/ats"), fs::path("//server/in/"));
}

TEST_F(FileImport, CodePageAndNulRepairsDifferBetweenChosenAndScannedFiles) {
    // The same word in both code pages: the file holds the 866 bytes, and the pane shows either
    // the 1251 bytes, if the intake converted them, or the 866 bytes unchanged.
    const std::string cp1251Word = cnst::utf8ToCp1251("Вх");
    const std::string cp866Word = cnst::convertCodepage(cp1251Word, "CP1251", "CP866");
    const std::string nul(1, '\0');
    struct Case {
        int type;
        bool scan;
        std::string bytes;
        std::string line;
    };
    // Whether a repair applies depends on the type and on the way in. Type 0 is converted only
    // when chosen, type 7 both ways, type 6 not at all. NULs become blanks for type 13 both ways,
    // for type 25 only when the file is chosen.
    const Case cases[] = {
        {0, false, cp866Word, cp1251Word},
        {0, true, cp866Word, cp866Word},
        {7, false, cp866Word, cp1251Word},
        {7, true, cp866Word, cp1251Word},
        {6, false, cp866Word, cp866Word},
        {13, false, "a" + nul + "b", "a b"},
        {13, true, "a" + nul + "b", "a b"},
        {25, false, "a" + nul + "b", "a b"},
        {25, true, "a" + nul + "b", "a" + nul + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.scan ? " scanned" : " chosen"));
        intake.setExchangeType(c.type);
        if (c.scan) {
            writeFile(importFolder() / "x.log", c.bytes + "\r\n");
            ASSERT_EQ(intake.ScanImportDirectory().size(), 1u);
        } else {
            ASSERT_EQ(intake.ImportLogFile(file("x.log", c.bytes + "\r\n")).status, Status::Done);
        }
        // The text is no call for these types' parsers to store, so the check is made on the pane
        // of all lines, which shows the line after the repairs.
        EXPECT_EQ(intake.memLogAll().lastLine(), c.line);
    }
}

} // namespace
} // namespace ats::intake::test
