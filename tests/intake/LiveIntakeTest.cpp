// Live chunks from the serial port or the Telnet session: lines, repairs, panes, logs, link answers.

#include "IntakeFixture.h"

#include "shared/cnst/Codepage.h"
#include "tests/support/HeardEvents.h"

namespace ats::intake::test {
namespace {

using Lines = std::vector<std::string>;

// Feeds chunks to the intake as a link would and looks at the outcome in the panes, the two log
// files, the database and the recording link. Tests about framing set no exchange type; those that
// expect a stored call set type 6, the layout of panasonicCall.
class LiveIntake : public IntakeFixture {
protected:
    // Each string is one call of ReceiveChunk, so the places where a test splits its text are part
    // of what it checks.
    void receive(std::initializer_list<std::string> chunks) {
        for (const std::string& chunk : chunks)
            intake.ReceiveChunk(chunk);
    }
    fs::path atsLog() const { return programDir.path() / "ats.log"; }
    fs::path badLog() const { return programDir.path() / "ats_bad.log"; }
};

TEST_F(LiveIntake, ALineMayArriveInManyChunksAndLineFeedsAreIgnored) {
    receive({"12345", "67\r\n"});
    EXPECT_EQ(paneLines(intake.memLogAll()), Lines{"1234567"});
    // The LF after the CR must not be left as the start of the next line.
    EXPECT_TRUE(intake.lineBuffer().empty());

    receive({"89", "\n", "0"});
    EXPECT_EQ(intake.lineBuffer(), "890") << "a line feed ends nothing";
    receive({"\r"});
    EXPECT_EQ(paneLines(intake.memLogAll()), (Lines{"1234567", "890"}));
    // Six chunks came in but just two lines were finished: the timer follows lines, not chunks.
    EXPECT_EQ(link.timerRestarts, 2) << "every finished line restarts the data-absence timer";
}

TEST_F(LiveIntake, EmptyLinesReachTheAtsLogAndTheFailPaneButNotTheBadLog) {
    // The second CR ends a line with nothing in it, which counts as a line of its own.
    receive({"A\r\rB\r"});
    EXPECT_EQ(paneLines(intake.memLogAll()), (Lines{"A", "", "B"}));
    EXPECT_EQ(paneLines(intake.memLogFail()), (Lines{"A", "", "B"}));
    EXPECT_TRUE(intake.memLogSuc().lines().empty());
    EXPECT_EQ(fileText(atsLog()), "A\r\n\r\nB\r\n");
    EXPECT_EQ(fileText(badLog()), "A\r\nB\r\n");
}

TEST_F(LiveIntake, CharacterRepairsByExchangeType) {
    struct Case {
        const char* what;
        int type;
        std::string chunk;
        Lines lines;           // lines finished, in order
        std::string remainder; // what stays in the line buffer
    };
    // Built with a length, because a "\0" literal added to a string would end at once and add
    // nothing.
    const std::string nul(1, '\0');
    // Literals are split after a hex escape because the escape would swallow a following hex
    // digit: "\x11b" is one character code, not DC1 and a "b". In the NEC case "abcX0!def" the
    // buffer holds "pending" first; "pendingabc" is finished, the X goes, and "0!def" stays as the
    // start of the next record.
    const Case cases[] = {
        {"DC1 and DC3 are lost, NUL is kept",
         6,
         "a\x11"
         "b\x13"
         "c" +
             nul + "d\r",
         {"abc" + nul + "d"},
         ""},
        {"NUL ends the line of Samsung DCS Compact II", 11, "ab" + nul + "cd", {"ab"}, "cd"},
        {"NUL ends the line of Samsung iDCS-500", 24, "ab" + nul + nul + "c", {"ab", ""}, "c"},
        {"NUL is not a line end elsewhere", 10, "ab" + nul + "c\r", {"ab" + nul + "c"}, ""},
        {"Meridian-1 (variant 1) turns NUL into blanks", 13, "a" + nul + "b\r", {"a b"}, ""},
        {"Meridian-1 (variant 2) turns NUL into blanks", 25, nul + "b" + nul + "\r", {" b "}, ""},
        {"NEC: STX becomes a blank, ETX ends the line",
         30,
         "\x02"
         "abc\x03"
         "de",
         {"pending abc"},
         "de"},
        {"NEC: the character before 0! ends the line and is lost", 30, "abcX0!def", {"pendingabc"}, "0!def"},
        {"NEC: a chunk opening with 0! finishes the pending line first", 30, "0!rest", {"pending"}, "0!rest"},
        {"NEC: 0! only counts inside the chunk", 30, "abc0", {}, "pendingabc0"},
        {"NEC repairs belong to NEC only",
         31,
         "\x02"
         "a\x03"
         "X0!b",
         {},
         "pending\x02"
         "a\x03"
         "X0!b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        intake.setExchangeType(c.type);
        // Drops the remainder of the case before, which would otherwise open this one's first
        // line.
        intake.resetLineBuffer();
        // Gives the NEC cases, and the type 31 they are compared with, an unfinished line, so that
        // it shows whether a marker ends the old line or just the new chunk.
        if (c.type == 30 || c.type == 31)
            intake.ReceiveChunk("pending");
        // The pane gathers the lines of all cases; those behind this count belong to the current
        // one. This works because the table yields far fewer lines than the 100 at which a pane
        // drops its oldest.
        const std::size_t before = intake.memLogAll().lines().size();
        intake.ReceiveChunk(c.chunk);
        const Lines all = paneLines(intake.memLogAll());
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.lines);
        EXPECT_EQ(intake.lineBuffer(), c.remainder);
    }
}

TEST_F(LiveIntake, DosCyrillicIsConvertedForTheExchangesThatPrintIt) {
    const std::string cp1251Word = cnst::utf8ToCp1251("Вх");
    const std::string cp866Word = cnst::convertCodepage(cp1251Word, "CP1251", "CP866");
    // If the two encodings were equal, every type would pass whether it converts or not.
    ASSERT_NE(cp866Word, cp1251Word);
    // The first five types convert; 6 and 10 are the counter-check, whose bytes must come through
    // untouched.
    for (const int type : {0, 5, 7, 15, 32, 6, 10}) {
        SCOPED_TRACE(type);
        intake.setExchangeType(type);
        intake.ReceiveChunk(cp866Word + "\r");
        const bool converts = type == 0 || type == 5 || type == 7 || type == 15 || type == 32;
        EXPECT_EQ(intake.memLogAll().lastLine(), converts ? cp1251Word : cp866Word);
    }
}

TEST_F(LiveIntake, PanesKeepTheirLastHundredLines) {
    for (int i = 1; i <= 150; ++i)
        intake.ReceiveChunk("line " + std::to_string(i) + "\r");
    // Of 150 lines the first 50 have dropped out, so the oldest one kept is number 51.
    ASSERT_EQ(intake.memLogAll().lines().size(), LinePane::kMaxLines);
    EXPECT_EQ(intake.memLogAll().lines().front(), "line 51");
    EXPECT_EQ(intake.memLogAll().lines().back(), "line 150");
    EXPECT_EQ(intake.memLogFail().rowCount(), 100);
    // The same line asked for through the Qt model, whose row 0 must follow the oldest line kept.
    EXPECT_EQ(intake.memLogAll().data(intake.memLogAll().index(0)).toString(), QStringLiteral("line 51"));
}

TEST_F(LiveIntake, ALineWithoutAnEndIsCutAndTheRestUpToItsEndDropped) {
    intake.setExchangeType(6);
    const std::string part(kMaxLineLength, 'x');
    // A line of exactly the limit is still a line.
    intake.ReceiveChunk(std::string(kMaxLineLength, 'y') + "\r");
    EXPECT_EQ(fileText(badLog()).size(), kMaxLineLength + 2);
    // Twenty times the limit without a CR: the buffer never holds more than the limit.
    for (int i = 0; i < 20; ++i) {
        intake.ReceiveChunk(std::string(kMaxLineLength, 'x'));
        ASSERT_LE(intake.lineBuffer().size(), kMaxLineLength);
    }
    const std::string call = panasonicCall("5550123");
    // The CR closes the overlong line and the "xxx" before it is dropped with the rest. What
    // follows starts clean.
    intake.ReceiveChunk("xxx\r" + call + "\r");

    EXPECT_EQ(storedCalls("5550123"), 1) << "the line after the long one is taken as usual";
    EXPECT_EQ(paneLines(intake.memLogSuc()), Lines{call});
    // The line of y and the cut one: the twenty chunks make one failed line, not twenty.
    ASSERT_EQ(intake.memLogFail().lines().size(), 2U);
    const std::string& noted = intake.memLogFail().lines().back();
    EXPECT_TRUE(noted.starts_with(std::string(Intake::CutLineNote) + "xxx")) << noted.substr(0, 60);
    // The panes keep a screenful of a long line; the logs keep what was taken in.
    EXPECT_EQ(noted.size(), LinePane::kMaxLineLength);
    EXPECT_EQ(intake.memLogAll().lines().at(1), part.substr(0, LinePane::kMaxLineLength));
    // Skips the y line with its CR and LF. Behind the note stands exactly the limit of x, the
    // first chunk; the other nineteen are gone.
    EXPECT_EQ(fileText(badLog()).substr(kMaxLineLength + 2),
              std::string(Intake::CutLineNote) + part + "\r\n");
    // The sum has no room for the note: ats.log gets the cut line as received, and the note goes
    // to the fail pane and ats_bad.log.
    EXPECT_EQ(fileText(atsLog()).size(), 2 * (kMaxLineLength + 2) + call.size() + 2);
}

TEST_F(LiveIntake, AStoredLineIsCommittedAtOnceAndFiledAsTaken) {
    intake.setExchangeType(6);
    const std::string line = panasonicCall("5550123");
    intake.ReceiveChunk(line + "\r\n");
    EXPECT_EQ(paneLines(intake.memLogSuc()), Lines{line});
    EXPECT_TRUE(intake.memLogFail().lines().empty());
    EXPECT_FALSE(live.isActive()) << "the live transaction is committed after the call";
    EXPECT_EQ(storedCalls("5550123"), 1);
    EXPECT_EQ(fileText(atsLog()), line + "\r\n");
    // The bad log is created by its first entry, so a session without failures leaves no file.
    EXPECT_FALSE(fs::exists(badLog()));
}

TEST_F(LiveIntake, TheClientsHearOfEveryCallCommittedOnItsOwn) {
    // Listens before the first call comes in, as an event posted earlier would not be heard.
    ats::test::HeardEvents events(database.connection().params(), {QStringLiteral("NEW_RECORD_IN_LOG")});
    intake.setExchangeType(6);
    intake.ReceiveChunk(panasonicCall("5550123") + "\r\n");
    EXPECT_EQ(events.settle(), (std::map<std::string, int>{{"NEW_RECORD_IN_LOG", 1}}));
    intake.ReceiveChunk(panasonicCall("5550124") + "\r\n");
    // The counts add up over the session: 2 means one more event for the second call, not two.
    EXPECT_EQ(events.settle(), (std::map<std::string, int>{{"NEW_RECORD_IN_LOG", 2}}));
}

TEST_F(LiveIntake, OverlongColumnsAreCutToTheWidthsOfTheLog) {
    // Handed straight to the store, without the parser, so the values can be longer than a layout
    // would let through.
    formats::CallRecord record;
    record.DATE_LOG = {2026, 6, 1};
    record.TIME_LOG = {10, 0, 0};
    record.EXT = "123456789";
    record.CO = "ABCDEFGHIJ";
    record.DIAL_NUMBER = std::string(45, '7');
    record.ACC_CODE = "12345678901";
    record.CD = "TRX";
    intake.store().store(record);
    const db::Row row = database.row(
        "SELECT E.EXT, C.CO, L.DIAL_NUMBER, L.ACC_CODE, L.CD FROM LOG L JOIN EXT_LINE E ON E.ID_EXT_LINE = "
        "L.ID_EXT_LINE JOIN CO_LINE C ON C.ID_CO_LINE = L.ID_CO_LINE");
    // 9 characters are cut to 8, and below 10 to 8, 45 to 40, 11 to 10 and 3 to 2. Firebird
    // refuses a string too long for its column, so without the cut the whole call would be lost.
    EXPECT_EQ(row.asTrimmed(0), "12345678");
    EXPECT_EQ(row.asTrimmed(1), "ABCDEFGH");
    EXPECT_EQ(row.asTrimmed(2), std::string(40, '7'));
    EXPECT_EQ(row.asTrimmed(3), "1234567890");
    EXPECT_EQ(row.asTrimmed(4), "TR");
}

TEST_F(LiveIntake, ADatabaseErrorLosesOnlyItsOwnLine) {
    refuseCallsToOneNumber();
    intake.setExchangeType(6);
    const std::string refused = panasonicCall(kRefusedNumber);
    const std::string next = panasonicCall("5550124");
    // Both lines come in one chunk, so the failure strikes with the second still waiting. The
    // error must be handled per line; if it left ReceiveChunk, the rest of the chunk would go with
    // it.
    intake.ReceiveChunk(refused + "\r" + next + "\r");

    ASSERT_EQ(databaseErrors.size(), 1u);
    EXPECT_NE(databaseErrors.front().find("refused by the test"), std::string::npos)
        << databaseErrors.front();
    EXPECT_EQ(paneLines(intake.memLogFail()), Lines{refused});
    EXPECT_EQ(paneLines(intake.memLogSuc()), Lines{next}) << "the failed line is not joined to the next";
    // A line the database refused is filed like one that could not be parsed, so its text is not
    // lost.
    EXPECT_EQ(fileText(badLog()), refused + "\r\n");
    EXPECT_EQ(storedCalls(), 1);
    EXPECT_TRUE(database.connection().isConnected());
}

TEST_F(LiveIntake, PromptsOfTheExchangeAreAnswered) {
    receive({"Please enter password:\r"});
    EXPECT_EQ(link.passwordAnswers, 1);
    EXPECT_EQ(link.enterAnswers, 0);
    // The prompt line changes memLogAll and then memLogFail: it is answered twice.
    receive({"-- Press Enter to continue --\r"});
    EXPECT_EQ(link.enterAnswers, 2);
    EXPECT_EQ(link.passwordAnswers, 1);
    // The counters are totals, so an unchanged 2 shows that an ordinary line gets no answer,
    // though it passes through the same panes.
    receive({"03/15/10 nothing to answer\r"});
    EXPECT_EQ(link.enterAnswers, 2);
}

TEST_F(LiveIntake, AnOpeningTelnetSessionEmptiesTheLineBuffer) {
    receive({"half a li"});
    // Stands for the opening of a session: the half line belongs to the connection before, and
    // joined to new text it would make a line the exchange did not send.
    intake.resetLineBuffer();
    receive({"ne\r"});
    EXPECT_EQ(paneLines(intake.memLogAll()), Lines{"ne"});
}

} // namespace
} // namespace ats::intake::test
