/*
 * Checks the import of an old call log, a text file with fields separated by semicolons, in three
 * stages. First a list of fields becomes a record, then a file becomes a list of records or an
 * error with its reason, and at last the start-up switch brings a file into a real database. The
 * stages build on each other: the short, cut and transferred lines of the first two come back in
 * the rows of the third. The switch tests also cover who may import, who is asked, and that a
 * failed import leaves nothing behind.
 */
#include "client/core/OldLogImport.h"
#include "client/core/ClientStartup.h"
#include "client/core/ClientTexts.h"
#include "shared/auth/PasswordHash.h"
#include "tests/client/ClientTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace ats;
using client::OldLogRecord;
namespace fs = std::filesystem;

// Lets a test write the fields of a line as a plain list of literals; each is copied into a string
// of its own.
std::vector<std::string> fields(std::initializer_list<const char*> values) {
    return {values.begin(), values.end()};
}

// The code and the dialled number go in; the direction and transfer flags, kept as text, are
// expected to come out.
struct DirectionCase {
    const char* name;
    const char* code;
    const char* number;
    const char* direction;
    const char* transfer;
};

void PrintTo(const DirectionCase& c, std::ostream* os) {
    *os << c.name;
}

class OldLogDirection : public testing::TestWithParam<DirectionCase> {};

// The other fields stay the same in each case. The number is the sixth of the eleven fields and
// the code the tenth, so the two flags can depend on nothing else here.
TEST_P(OldLogDirection, CodeTwoIsATransferWhoseDirectionTheNumberTells) {
    const DirectionCase& c = GetParam();
    const OldLogRecord record = client::oldLogRecord(
        fields({"7", "01.03.2010", "10:00:00", "101", "1", c.number, "00:01:00", "", "", c.code, ""}));
    EXPECT_EQ(record.flagDirection, c.direction);
    EXPECT_EQ(record.flagTransfer, c.transfer);
}

// With code 2 the transfer flag is 1 and the number decides the direction: "INCOMING 123", "<I>"
// and an empty number give 1, "123" gives 0. The word counts only in capitals, so "incoming" is
// taken for a number and gives 0. With the other codes the number is ignored: code 0 with
// "INCOMING 123" stays 0, and code 3 stays 3.
INSTANTIATE_TEST_SUITE_P(Cases, OldLogDirection,
                         testing::Values(DirectionCase{"incoming_word", "2", "INCOMING 123", "1", "1"},
                                         DirectionCase{"incoming_mark", "2", "<I>", "1", "1"},
                                         DirectionCase{"no_number", "2", "", "1", "1"},
                                         DirectionCase{"outgoing_number", "2", "123", "0", "1"},
                                         DirectionCase{"lower_case_is_a_number", "2", "incoming", "0", "1"},
                                         DirectionCase{"plain_outgoing", "0", "INCOMING 123", "0", "0"},
                                         DirectionCase{"plain_incoming", "1", "123", "1", "0"},
                                         DirectionCase{"internal", "3", "123", "3", "0"}),
                         [](const testing::TestParamInfo<DirectionCase>& info) {
                             return std::string(info.param.name);
                         });

// Values too long for their column are cut, not refused: the extension to 4 characters, the line
// to 3, the number from 34 to 30, the account code from 12 to 10 and the last one to 2. The same
// input "12345" becomes "1234" and "123", which shows that each field has its own limit.
TEST(OldLogRecordTest, FieldsAreCutToTheColumnsOfTheLog) {
    const OldLogRecord record = client::oldLogRecord(
        fields({"1", "01.03.2010", "10:00:00", "12345", "12345", "1234567890123456789012345678901234",
                "00:01:00", "ABCDEFGHIJKL", "XYZ", "0", "00:00:05"}));
    EXPECT_EQ(record.date, "01.03.2010");
    EXPECT_EQ(record.time, "10:00:00");
    EXPECT_EQ(record.ext, "1234");
    EXPECT_EQ(record.co, "123");
    EXPECT_EQ(record.dialNumber, "123456789012345678901234567890");
    EXPECT_EQ(record.duration, "00:01:00");
    EXPECT_EQ(record.accCode, "ABCDEFGHIJ");
    EXPECT_EQ(record.cd, "XY");
    EXPECT_EQ(record.ringTime, std::optional<std::string>("00:00:05"));

    // An empty ring time is no value at all, not an empty string; the database later gets NULL for
    // it.
    const OldLogRecord noRing = client::oldLogRecord(
        fields({"1", "01.03.2010", "10:00:00", "101", "1", "123", "00:01:00", "", "", "0", ""}));
    EXPECT_FALSE(noRing.ringTime.has_value());
}

class OldLogFileTest : public testing::Test {
protected:
    // Written in binary mode from a string with its own length, so line endings and zero bytes
    // reach the file exactly as the test gives them.
    std::string write(const std::string& bytes) {
        const std::string path = dir.file(client::kOldLogFileName);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test::TempDir dir;
};

// The first line must have enough fields; later ones may vary. Here it has 12, with blanks around
// the date that are trimmed. The empty line is skipped, the next has 7 fields and the last 14, of
// which the surplus is ignored. The last line also ends with a bare line feed.
TEST_F(OldLogFileTest, FirstLineFixesTheFieldCount) {
    const std::string path = write(" 1 ; 01.03.2010 ;10:00:00;101;1;5551234;00:01:00;;;0;;extra\r\n"
                                   "\r\n"
                                   "2;02.03.2010;11:00:00;102;2;5559999;00:00:30\r\n"
                                   "3;03.03.2010;12:00:00;103;1;123;00:00:10;77;TR;1;00:00:04;x;y;z\n");
    const std::vector<OldLogRecord> records = client::readOldLog(path);
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].date, "01.03.2010");
    EXPECT_EQ(records[0].flagDirection, "0");
    // The short line: the missing fields are empty.
    EXPECT_EQ(records[1].ext, "102");
    EXPECT_EQ(records[1].duration, "00:00:30");
    EXPECT_EQ(records[1].accCode, "");
    // A missing code isn't read as code 0: the direction stays empty, while the transfer flag
    // becomes "0".
    EXPECT_EQ(records[1].flagDirection, "");
    EXPECT_EQ(records[1].flagTransfer, "0");
    EXPECT_FALSE(records[1].ringTime.has_value());
    EXPECT_EQ(records[2].ringTime, std::optional<std::string>("00:00:04"));
    EXPECT_EQ(records[2].cd, "TR");
}

// The contents are a std::string and not a pointer like the other two members, because one case
// holds a zero byte.
struct BadFileCase {
    const char* name;
    std::string bytes;
    const char* reason; // part of the error text
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class OldLogBadFile : public OldLogFileTest, public testing::WithParamInterface<BadFileCase> {};

// Only an OldLogError is caught, so another kind of exception fails the test. The reason is
// searched for as a part of the message, which leaves the rest of the wording free.
TEST_P(OldLogBadFile, IsRefusedWithAClearReason) {
    const BadFileCase& c = GetParam();
    const std::string path = write(c.bytes);
    try {
        client::readOldLog(path);
        FAIL() << "the file was accepted";
    } catch (const client::OldLogError& error) {
        EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
}

// A complete line of 11 fields; the semicolon at its end makes the last, empty one. Without that
// semicolon there are 10, which is the short_first_line case.
const std::string kGoodLine = "1;01.03.2010;10:00:00;101;1;5551234;00:01:00;;;0;\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OldLogBadFile,
    testing::Values(
        BadFileCase{"short_first_line", "1;01.03.2010;10:00:00;101;1;5551234;00:01:00;;;0\r\n" + kGoodLine,
                    "10 fields"},
        BadFileCase{"empty", "", "holds no line"},
        BadFileCase{"binary", kGoodLine + std::string("\x01\x02\x00\xFF", 4) + kGoodLine, "line 2: binary"},
        BadFileCase{"long_line", kGoodLine + std::string(5000, '7') + "\r\n", "line 2: the line is longer"},
        BadFileCase{"utf8", kGoodLine + "2;01.03.2010;10:00:00;101;1;Иванов;00:01:00;;;0;\r\n",
                    "line 2: the text is UTF-8"}),
    [](const testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

// A file that can't be opened gives the same kind of error as a bad one, so a caller has one type
// to catch.
TEST_F(OldLogFileTest, MissingFileIsRefused) {
    EXPECT_THROW(client::readOldLog(dir.file("missing.txt")), client::OldLogError);
}

// The switch IMPORT_LOG_101 of the start-up, over a real database.
class OldLogImportSwitch : public testing::Test, public test::ClientFixture {
protected:
    // The switch takes no path: the file is looked for under its fixed name in the current folder.
    // The test therefore moves into its own folder and remembers the previous one.
    void SetUp() override {
        addUser("Boss", auth::hashPassword("BOSS"), 0);
        addUser("Clerk", auth::hashPassword("CLERK"), 2);
        previous = fs::current_path();
        fs::current_path(workDir.path());
    }
    // The current folder belongs to the whole process, and later tests must not run in a temporary
    // folder of this one.
    void TearDown() override { fs::current_path(previous); }

    void writeFile(const std::string& bytes) {
        std::ofstream(workDir.file(client::kOldLogFileName), std::ios::binary) << bytes;
    }
    // The password is the same as the user name, since the command line turns both into capitals:
    // "boss" becomes "BOSS", as stored in SetUp. The callback records each showing and hiding of
    // the wait window, so a test can check the order as well.
    client::StartupResult start(QStringList extra, const char* user = "boss") {
        QStringList arguments{QStringLiteral("/LOGIN_USER=") + QString::fromUtf8(user),
                              QStringLiteral("/LOGIN_PASS=") + QString::fromUtf8(user),
                              QStringLiteral("/IMPORT_LOG_101")};
        arguments += extra;
        client::ClientStartup startup(dataModule(arguments), prompt, remembered);
        startup.setWaitWindow([this](bool shown) { waitWindowShown.push_back(shown); });
        return startup.run();
    }
    // Left joins keep a call whose extension or line is unknown; inner joins would drop it and
    // falsify the number of rows. The tests address the columns by position, from 0 for the
    // extension to 6 for the date, so the order of the select list matters.
    std::vector<db::Row> stored() {
        return database().rows(
            "select e.ext, c.co, l.dial_number, l.flag_direction, l.flag_transfer, l.ring_time, "
            "l.date_log from log l left join ext_line e on e.id_ext_line = l.id_ext_line "
            "left join co_line c on c.id_co_line = l.id_co_line order by l.id_log");
    }
    std::int64_t logCount() { return database().count("select count(*) from log"); }

    test::TempDir workDir;
    fs::path previous;
    std::vector<bool> waitWindowShown;
};

// Three different calls: a transferred incoming one whose extension is too long, a transferred
// outgoing one without ring time, and a line of 7 fields without a code.
const char* const kFixture = "1;01.03.2010;10:00:00;12345;1;INCOMING 123;00:01:00;;;2;00:00:05\r\n"
                             "2;01.03.2010;11:00:00;101;1;123;00:02:00;;;2;\r\n"
                             "3;02.03.2010;12:00:00;102;2;5551234;00:00:30\r\n";

// The import is a job of its own: the program doesn't go on to its main window even after success,
// so proceed is false while the exit code says that it went well.
TEST_F(OldLogImportSwitch, ImportsTheFileAfterTheQuestionAndEnds) {
    writeFile(kFixture);
    ui.confirmAnswer = true;
    const client::StartupResult result = start({});

    EXPECT_FALSE(result.proceed);
    EXPECT_EQ(result.exitCode, client::ExitOk);
    ASSERT_EQ(ui.questions.size(), 1U);
    EXPECT_EQ(ui.questions[0], QString::fromUtf8(client::msg::RSImportOldLogQuestion.builtIn));
    EXPECT_TRUE(ui.showed(QStringLiteral("Импорт завершен!")));
    // Shown once and hidden once, in this order.
    EXPECT_EQ(waitWindowShown, (std::vector<bool>{true, false}));

    const std::vector<db::Row> rows = stored();
    ASSERT_EQ(rows.size(), 3U);
    // The file says "12345"; the extension is cut to four characters before it is stored.
    EXPECT_EQ(rows[0].asTrimmed(0), "1234");
    EXPECT_EQ(rows[0].asInt(3), 1); // incoming
    EXPECT_EQ(rows[0].asInt(4), 1); // transferred
    EXPECT_EQ(rows[0].asTime(5), (db::Time{0, 0, 5}));
    EXPECT_EQ(rows[0].asDate(6), (db::Date{2010, 3, 1}));
    EXPECT_EQ(rows[1].asInt(3), 0); // outgoing
    EXPECT_EQ(rows[1].asInt(4), 1); // transferred
    // The ring time field of the second line is empty and must be stored as NULL, not as 00:00:00.
    EXPECT_TRUE(rows[1].isNull(5));
    EXPECT_EQ(rows[2].asTrimmed(0), "102");
    // The third line has no code at all and still gets 0 as its transfer flag.
    EXPECT_EQ(rows[2].asInt(4), 0);
}

// The fourth line has the right number of fields but a date that doesn't exist, 31 February. The
// three good records before it must go as well: a partial import would store them twice when the
// corrected file is imported. The wait window has to close on this path too.
TEST_F(OldLogImportSwitch, RefusedRecordRollsTheWholeImportBack) {
    writeFile(std::string(kFixture) + "4;31.02.2010;12:00:00;102;2;5551234;00:00:30;;;0;\r\n");
    ui.confirmAnswer = true;
    const client::StartupResult result = start({});

    EXPECT_EQ(result.exitCode, client::ExitFailure);
    EXPECT_FALSE(ui.showed(QStringLiteral("Импорт завершен!")));
    EXPECT_FALSE(ui.boxes.empty());
    EXPECT_EQ(logCount(), 0);
    EXPECT_EQ(waitWindowShown, (std::vector<bool>{true, false}));
}

// The good lines that follow don't help: the first line has 10 fields, the file is refused as a
// whole and nothing reaches the log. The one message gives the number of fields found.
TEST_F(OldLogImportSwitch, ShortFirstLineWritesNothing) {
    writeFile("1;01.03.2010;10:00:00;101;1;123;00:01:00;;;0\r\n" + std::string(kFixture));
    ui.confirmAnswer = true;
    const client::StartupResult result = start({});
    EXPECT_EQ(result.exitCode, client::ExitFailure);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("10 fields"))) << ui.boxes[0].text.toStdString();
    EXPECT_EQ(logCount(), 0);
}

// One start with the switch: extra arguments and user, the answer waiting in the box, whether the
// question is expected at all, the exit code, and the number of calls in the log afterwards.
struct AnswerCase {
    const char* name;
    QStringList extra;
    const char* user;
    bool confirmAnswer;
    bool asked;
    int exitCode;
    std::int64_t stored;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class OldLogImportAnswer : public OldLogImportSwitch, public testing::WithParamInterface<AnswerCase> {};

// The same valid file is used in each case, so a difference in the result can come only from the
// user, the switches or the answer.
TEST_P(OldLogImportAnswer, OnlyAYesImports) {
    const AnswerCase& c = GetParam();
    writeFile(kFixture);
    ui.confirmAnswer = c.confirmAnswer;
    const client::StartupResult result = start(c.extra, c.user);
    EXPECT_FALSE(result.proceed);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(!ui.questions.empty(), c.asked);
    EXPECT_EQ(logCount(), c.stored);
}

// The answer in the unattended cases is the opposite of the outcome, so the box can't be what
// decides: without /YES nothing is imported although it would say yes, and with /YES the three
// calls are stored although it would say no. The clerk is refused before the question. Declining
// counts as a normal end, ExitOk.
INSTANTIATE_TEST_SUITE_P(
    Cases, OldLogImportAnswer,
    testing::Values(
        AnswerCase{"declined", {}, "boss", false, true, client::ExitOk, 0},
        AnswerCase{
            "unattended_without_yes", {QStringLiteral("/QUIT")}, "boss", true, false, client::ExitRefused, 0},
        AnswerCase{"unattended_with_yes",
                   {QStringLiteral("/QUIT"), QStringLiteral("/YES")},
                   "boss",
                   false,
                   false,
                   client::ExitOk,
                   3},
        AnswerCase{"staff", {}, "clerk", true, false, client::ExitRefused, 0}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

} // namespace
