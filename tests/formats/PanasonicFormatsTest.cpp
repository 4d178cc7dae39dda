// The Panasonic layouts, walked through the fixture files: for each type a file of lines as the exchange
// prints them (<type>.txt) and a file with one line per input line (<type>.expected): the stored fields
// joined by "|" in the order of SP_INSERT_LOG (a null ring time as "-"), or "not taken"; a note may
// follow after two blanks and "#".

#include "collector/formats/AtsLineParser.h"
#include "collector/formats/QiFileWriter.h"
#include "tests/formats/FixtureFiles.h"

#include "RecordingHost.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ats::formats {
namespace {

using ats::test::readLines;
using ats::test::withoutNote;

namespace fs = std::filesystem;
using test::describe;
using test::fixedClock;
using test::RecordingHost;

// The parameter is the exchange type. It picks both fixture files by name and goes to the parser
// unchanged.
class PanasonicFixtures : public ::testing::TestWithParam<int> {};

// Line i of the .txt file is judged by line i of the .expected file, so a line added to one needs
// its partner in the other at the same place.
TEST_P(PanasonicFixtures, StoresWhatTheExpectedFileLists) {
    const int type = GetParam();
    const fs::path data = ATS_FORMATS_DATA_DIR;
    const std::vector<std::string> lines = readLines(data / (std::to_string(type) + ".txt"));
    const std::vector<std::string> expected = readLines(data / (std::to_string(type) + ".expected"));
    // An assertion, because the loop indexes expected by the position in lines and would read past
    // its end if that file were shorter.
    ASSERT_EQ(lines.size(), expected.size()) << "fixture files of type " << type << " do not pair up";
    // Two empty files would match in size and pass without checking a single line.
    ASSERT_FALSE(lines.empty());

    // One host and one parser serve the whole file, so records pile up, and what the parser holds
    // from one line is still there for the next.
    RecordingHost host;
    AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("type " + std::to_string(type) + ", line " + std::to_string(i + 1) + ": '" + lines[i] +
                     "'");
        // Taken before the parse, so that the checks below see what this line alone added: nothing
        // when it is refused, exactly one record when it is taken.
        const std::size_t before = host.stored.size();
        const ParseResult result = parser.ParseAtsLine(lines[i], true, type);
        const std::string want = withoutNote(expected[i]);
        if (want == "not taken") {
            EXPECT_FALSE(result.taken());
            EXPECT_FALSE(result.reason.empty());
            EXPECT_EQ(host.stored.size(), before);
        } else {
            // Both checks are assertions since back() below needs a record, and an older one would
            // be compared if this line had added none.
            ASSERT_TRUE(result.taken()) << result.reason;
            ASSERT_EQ(host.stored.size(), before + 1);
            EXPECT_EQ(describe(host.stored.back()), want);
        }
    }
}

// A type listed here needs its .txt and .expected pair in the data folder. Without the lines, the
// test fails at the empty check or when reading them.
INSTANTIATE_TEST_SUITE_P(Types, PanasonicFixtures, ::testing::Values(0, 1, 2, 3, 6, 23, 54, 64),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, so type 23 shows up as "Type23".
                             return "Type" + std::to_string(info.param);
                         });

using TempFolder = ats::test::TempDir;
using ats::test::readFile;

// The iterator gives entries in no particular order, hence the sort before lists are compared.
// Subfolders are listed too, and a folder that does not exist throws.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An incoming type 6 call. Its per-call line below drops the E before 201 and the ring time 0'12,
// keeps the <I>, and writes the duration 00:00'58 with a colon.
const std::string kCall6 = "03/15/10 04:12PM E201  07 <I>5550123                0'12 00:00'58            TR";
// The dialled text is right-aligned in 55 columns: "<I>5550123" has 10 characters, so 45 blanks go
// before it. With 28 characters in front, 21 behind and the line end, the file holds 106 bytes.
const std::string kQiLine6 =
    "03/15/10 04:12PM   201   07 " + std::string(55 - 10, ' ') + "<I>5550123" + " 00:00:58    00000.00\r\n";

// Each test gets a new fixture object, so settings, records and files do not carry over. The host
// stands before the parser because members are built in that order and the parser is handed the
// host.
class PerCallFiles : public ::testing::Test {
protected:
    TempFolder folder;
    RecordingHost host;
    AtsLineParser parser{host, fixedClock(Date{2026, 6, 15})};
};

TEST_F(PerCallFiles, EachStoredCallGetsTheFirstFreeFile) {
    // The setting ends in a backslash here and has no ending in other tests; either way the files
    // must land directly in the folder.
    parser.settings().psWriteEveryCallIntoUniqueFile = folder.path().string() + "\\";
    ASSERT_TRUE(parser.ParseAtsLine(kCall6, false, 6).taken());
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"000.$qi"}));
    EXPECT_EQ(readFile(folder.path() / "000.$qi"), kQiLine6);
    // It holds a call record: for its owner only, like the text logs.
    EXPECT_EQ(fs::status(folder.path() / "000.$qi").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The same line again is a second call with its own file: repeated calls are not merged.
    ASSERT_TRUE(parser.ParseAtsLine(kCall6, false, 6).taken());
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"000.$qi", "001.$qi"}));

    // A file taken away by its reader frees its name again; the others stay untouched.
    fs::remove(folder.path() / "000.$qi");
    { std::ofstream(folder.path() / "002.$qi") << "kept"; }
    // At this point 001 and 002 exist. The first call fills the gap at 000; the second has to step
    // over both, including the file it did not write, and takes 003.
    ASSERT_TRUE(parser.ParseAtsLine(kCall6, false, 6).taken());
    ASSERT_TRUE(parser.ParseAtsLine(kCall6, false, 6).taken());
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"000.$qi", "001.$qi", "002.$qi", "003.$qi"}));
    EXPECT_EQ(readFile(folder.path() / "002.$qi"), "kept");
    EXPECT_EQ(readFile(folder.path() / "003.$qi"), kQiLine6);
    EXPECT_TRUE(host.warnings.empty());
}

// Three calls that must leave the folder empty: one with no folder set, one too short to be
// stored, and one of another type. The single check at the end covers them together.
TEST_F(PerCallFiles, NoFileWithoutFolderOrWithoutStoredCall) {
    ASSERT_TRUE(parser.ParseAtsLine(kCall6, false, 6).taken());
    parser.settings().psWriteEveryCallIntoUniqueFile = folder.path().string();
    // The call lasts 58 seconds, so a minimum of 100 refuses it although the folder is now set.
    parser.settings().psMinDurationCall = 100;
    EXPECT_FALSE(parser.ParseAtsLine(kCall6, false, 6).taken());
    // Other Panasonic types never write them.
    parser.settings().psMinDurationCall = 0;
    EXPECT_TRUE(
        parser.ParseAtsLine("03/15/10 10:25AM  201  05 5550123                        00:01'23", false, 0)
            .taken());
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

// The folder is named but not created. Storing the call must not depend on its file, so the
// failure shows up as a warning and the line still counts as taken.
TEST_F(PerCallFiles, UnwritableFolderLeavesTheCallStoredAndWarns) {
    parser.settings().psWriteEveryCallIntoUniqueFile = (folder.path() / "missing").string();
    const ParseResult result = parser.ParseAtsLine(kCall6, false, 6);
    EXPECT_TRUE(result.taken());
    EXPECT_EQ(host.stored.size(), 1u);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings.front().find("missing"), std::string::npos) << host.warnings.front();
}

TEST_F(PerCallFiles, AFolderWithACyrillicNameGetsTheFiles) {
    // The settings hold the folder in code page 1251: "Файлы звонков".
    const std::string cp1251Name = "\xD4\xE0\xE9\xEB\xFB \xE7\xE2\xEE\xED\xEA\xEE\xE2";
    // On disk the name is in UTF-8, in the setting it is in code page 1251. The file is found
    // below only if the parser converts the name before opening it.
    fs::create_directory(folder.path() / "Файлы звонков");
    parser.settings().psWriteEveryCallIntoUniqueFile = folder.path().string() + "/" + cp1251Name + "\\";
    ASSERT_TRUE(parser.ParseAtsLine(kCall6, false, 6).taken());
    EXPECT_EQ(readFile(folder.path() / "Файлы звонков" / "000.$qi"), kQiLine6);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();

    // A missing one is named as the settings name it.
    parser.settings().psWriteEveryCallIntoUniqueFile = folder.path().string() + "/" + cp1251Name + "2";
    ASSERT_TRUE(parser.ParseAtsLine(kCall6, false, 6).taken());
    ASSERT_EQ(host.warnings.size(), 1u);
    // The warning must carry the code page 1251 bytes of the setting, not the converted name used
    // for the disk.
    EXPECT_NE(host.warnings.front().find(cp1251Name + "2"), std::string::npos) << host.warnings.front();
}

TEST_F(PerCallFiles, AFailedWriteLeavesNoHalfWrittenFile) {
    parser.settings().psWriteEveryCallIntoUniqueFile = folder.path().string();
    // A child whose files may not grow beyond 40 bytes: the per-call line (130 bytes) cannot be written
    // whole. The child reports by its exit code: 0 when the call was stored, warned about and no file
    // (complete or partial) is left in the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // SIGXFSZ would kill the child at the limit; once ignored, the write fails with an error the
    // writer can handle. The child leaves by _exit, which skips destructors and exit handlers, so
    // the copied fixture is not torn down a second time.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 40 bytes, so part of the line can reach the disk before a
        // write fails. That part is what must be gone afterwards.
        const rlimit limit{40, 40};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool taken = parser.ParseAtsLine(kCall6, false, 6).taken();
        const bool warned = host.warnings.size() == 1;
        ::_exit(taken && warned && filesIn(folder.path()).empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WIFEXITED comes first because the exit code has a meaning only if the child ended by itself
    // and not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

TEST(QiFileWriter, NamesAndLineLayout) {
    EXPECT_EQ(QiFileWriter::fileName(0), "000.$qi");
    // The number follows a fixed "00" without padding: 0 gives "000", 10 gives "0010". Names
    // therefore grow longer from ten on.
    EXPECT_EQ(QiFileWriter::fileName(10), "0010.$qi");
    // Short fields are right-aligned: "4:12PM" gets a blank in front, "7" lines up with the second
    // digit of "07", and 7 digits get 48 blanks to fill 55 columns. The line end is not part of
    // this text.
    EXPECT_EQ(formatQiLine("03/15/10", "4:12PM", "201", "7", "5550123", "00:00:58"),
              "03/15/10  4:12PM   201    7 " + std::string(48, ' ') + "5550123 00:00:58    00000.00");
    // Longer texts are not cut.
    EXPECT_EQ(formatQiLine("", "", "12345", "", "", "").substr(18, 6), "12345 ");
}

// Settings that the fixtures leave at their defaults.
TEST(PanasonicFilters, IncomingLinesOfEveryTypeFollowTheSwitch) {
    struct Case {
        int type;
        std::string line;
    };
    // One incoming line for each type, covering the different marks: the word INCOMING, <I>, <
    // incoming    > and <INCOMING>.
    const Case cases[] = {
        {0, "03/15/10 02:40PM  205  02 INCOMING   5550199             00:00'41"},
        {1, "03/15/10 09:05AM   103 01 <I>                       0'07 00:02'10"},
        {2, "03/15/10  11:45PM 103  04 <    incoming    >5550126             00:00'50"},
        {3, "03/15/10 *11:42AM 102  03 <    incoming    >5550123             00:03'05"},
        {6, kCall6},
        {23, "03/15/10 08:31AM        004  2015     <INCOMING>5550123      00:01'00"},
        {54, "10/03/15 04:12PM 201   0007 <I>5550123" + std::string(46, ' ') + "00:00'58"},
        {64, "10/03/15 04:13PMP*202 08 <I>5550124           00:00'40"},
    };
    // A new host for each case lets the last check expect exactly one record, which also shows
    // that the refused attempt stored nothing.
    for (const Case& c : cases) {
        RecordingHost host;
        AtsLineParser parser(host, fixedClock(Date{2026, 6, 15}));
        parser.settings().miIncludeIncomingCall_Checked = false;
        const ParseResult refused = parser.ParseAtsLine(c.line, false, c.type);
        EXPECT_EQ(refused.outcome, ParseResult::Outcome::Rejected) << c.type << ": " << refused.reason;
        // The same parser must take the same line once the switch is back on, so the setting is
        // read anew for each line.
        parser.settings().miIncludeIncomingCall_Checked = true;
        const ParseResult taken = parser.ParseAtsLine(c.line, false, c.type);
        ASSERT_TRUE(taken.taken()) << c.type << ": " << taken.reason;
        EXPECT_EQ(host.stored.back().FLAG_DIRECTION, kDirectionIncoming) << c.type;
        EXPECT_EQ(host.stored.size(), 1u);
    }
}

} // namespace
} // namespace ats::formats
