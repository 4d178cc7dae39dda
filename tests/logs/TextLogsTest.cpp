/*
 * Exercises the collector's text logs on real files in a temporary program folder and compares
 * their contents byte for byte. The fixture hands the writers a clock that reads m_now at each
 * call, so a test moves time by assigning m_now between two writes. A failed write shows twice, as
 * a false return value and as an entry in m_failures when the writer was given the collecting
 * handler. Many tests change a writer's settings through settings() after it was built and expect
 * the next line to follow them.
 */
#include "collector/logs/TextLogs.h"
#include "collector/logs/ServiceLog.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace ats::logs;

namespace {

// std::tm counts years from 1900 and months from 0, so 2010 and 3 are stored as 110 and 2. Weekday
// and day of the year stay 0, so a date form that needs them can't be tested with this value.
std::tm MakeTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Binary mode keeps each \r\n as two bytes, which the expected texts rely on. A file that can't be
// opened reads as an empty string, so tests that care about absence ask fs::exists instead.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh program folder, a clock the test sets, and every reported failure.
class LogsTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = m_temp.path(); }

    std::string dir() const { return m_dir.string(); }
    fs::path file(const std::string& name) const { return m_dir / name; }

    // The lambda holds the fixture and not a copy of the time, so a writer built earlier still
    // sees a later change of m_now. The clock must not be used after the fixture is gone.
    LogClock clock() {
        return LogClock{[this] { return m_now; }, DefaultDateTimeText};
    }
    // Entries add up over all writers of one test; a test that counts failures in several steps
    // clears m_failures between them.
    LogFailureHandler collector() {
        return [this](const LogWriteError& e) { m_failures.push_back(e); };
    }
    TextLogs makeLogs(LogSettings settings = {}) { return TextLogs(dir(), settings, clock(), collector()); }

    ats::test::TempDir m_temp;
    fs::path m_dir;
    // Day, month, minute and second have one digit, so missing zero padding would show: the
    // expected text is 05.03.2010 14:07:09.
    std::tm m_now = MakeTime(2010, 3, 5, 14, 7, 9);
    std::vector<LogWriteError> m_failures;
};

// Checks the free function and the writer's method against the same names, so the two can't drift
// apart.
TEST_F(LogsTest, AtsLogNamingSchemes) {
    struct Case {
        int scheme;
        std::tm date;
        std::string name;
    };
    // Scheme 0 has no date in the name, 1 has year, month and day, 2 year and month, 3 the year
    // alone. Numbers on either side of that range, 4 and -1, give an empty name.
    const Case cases[] = {
        {0, MakeTime(2010, 3, 5, 12, 0, 0), "ats.log"},
        {1, MakeTime(2010, 3, 5, 12, 0, 0), "ats20100305.log"},
        {2, MakeTime(2010, 3, 5, 12, 0, 0), "ats201003.log"},
        {3, MakeTime(2010, 3, 5, 12, 0, 0), "ats2010.log"},
        {1, MakeTime(2009, 12, 31, 0, 0, 0), "ats20091231.log"},
        {2, MakeTime(2011, 10, 1, 0, 0, 0), "ats201110.log"},
        {4, MakeTime(2010, 3, 5, 12, 0, 0), ""},
        {-1, MakeTime(2010, 3, 5, 12, 0, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme) + " -> " + c.name);
        EXPECT_EQ(AtsLogFileName(c.scheme, c.date), c.name);
        // Without a name there is no file to read back; what a write does then is tested with
        // scheme 7 further down.
        if (c.name.empty())
            continue;

        LogSettings settings;
        settings.psWrite_ATS_Log_Format = c.scheme;
        settings.psWrite_ATS_Log_Dir = dir() + "/";
        TextLogs logs = makeLogs(settings);
        // Set after the writer was built: the name has to come from the clock at the time of the
        // call, not from construction.
        m_now = c.date;
        fs::remove(file(c.name));
        EXPECT_EQ(logs.AtsLogFileName(), c.name);
        EXPECT_TRUE(logs.WriteAtsLog("line"));
        EXPECT_EQ(ReadAll(file(c.name)), "line\r\n");
    }
    EXPECT_TRUE(m_failures.empty());
}

// One writer lives across the change of day. Two seconds apart, 23:59:59 and 00:00:01, its lines
// must land in two files, so the name has to be worked out anew at each write.
TEST_F(LogsTest, DailyAtsLogSplitsAtMidnight) {
    LogSettings settings;
    settings.psWrite_ATS_Log_Format = 1;
    TextLogs logs = makeLogs(settings);

    m_now = MakeTime(2010, 3, 5, 23, 59, 59);
    logs.WriteAtsLog("before midnight");
    m_now = MakeTime(2010, 3, 6, 0, 0, 1);
    logs.WriteAtsLog("after midnight");

    EXPECT_EQ(ReadAll(file("ats20100305.log")), "before midnight\r\n");
    EXPECT_EQ(ReadAll(file("ats20100306.log")), "after midnight\r\n");
}

// Blanks at both ends survive, and an empty line becomes a bare \r\n. The bad log differs here, as
// it drops blank lines.
TEST_F(LogsTest, AtsLogAppendsEveryLineAsGivenIncludingEmptyOnes) {
    TextLogs logs = makeLogs();
    const std::string cyrillic = "\xC2\xFB\xE7\xEE\xE2 123"; // code page 1251 bytes stay as they are
    EXPECT_TRUE(logs.WriteAtsLog("  first  "));
    EXPECT_TRUE(logs.WriteAtsLog(""));
    EXPECT_TRUE(logs.WriteAtsLog(cyrillic));
    EXPECT_EQ(ReadAll(file("ats.log")), "  first  \r\n\r\n" + cyrillic + "\r\n");
}

// The first write, not the constructor, fills in the empty folder setting: it is still empty
// before the call and holds the program folder with a final slash after it.
TEST_F(LogsTest, EmptyAtsLogFolderTakesProgramFolderAndKeepsIt) {
    TextLogs logs = makeLogs();
    ASSERT_TRUE(logs.settings().psWrite_ATS_Log_Dir.empty());
    logs.WriteAtsLog("x");
    EXPECT_EQ(logs.settings().psWrite_ATS_Log_Dir, dir() + "/");
    EXPECT_TRUE(fs::exists(file("ats.log")));
}

TEST_F(LogsTest, AtsLogFolderWithOrWithoutFinalSlash) {
    for (const std::string sub : {"a/", "b"}) {
        SCOPED_TRACE(sub);
        fs::create_directory(file(sub));
        LogSettings settings;
        // For "b" the setting ends without a slash, so the writer has to add one; plain joining
        // would give a file bats.log beside the folder instead of b/ats.log.
        settings.psWrite_ATS_Log_Dir = dir() + "/" + sub;
        TextLogs logs = makeLogs(settings);
        EXPECT_TRUE(logs.WriteAtsLog("x"));
        EXPECT_EQ(ReadAll(file(sub) / "ats.log"), "x\r\n");
    }
}

// A line skipped because of the switch counts as success, not as a failure. The additional copy
// hangs on the same switch, so it isn't created either.
TEST_F(LogsTest, AtsLogSwitchedOffWritesNothing) {
    LogSettings settings;
    settings.psWrite_ATS_Log = false;
    settings.psWrite_ATS_Log_Addition = dir() + "/copy.log";
    TextLogs logs = makeLogs(settings);
    EXPECT_TRUE(logs.WriteAtsLog("x"));
    EXPECT_FALSE(fs::exists(file("ats.log")));
    EXPECT_FALSE(fs::exists(file("copy.log")));
}

TEST_F(LogsTest, AdditionalCopyReceivesExactlyTheAtsLogLines) {
    fs::create_directory(file("elsewhere"));
    fs::create_directory(file("sub"));
    struct Case {
        std::string addition;
        fs::path expected;
    };
    const Case cases[] = {
        {dir() + "/elsewhere/copy.log", file("elsewhere") / "copy.log"},
        {"sub/relative.log", file("sub") / "relative.log"}, // relative to the program folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addition);
        // Both cases write to the same ats.log. Left in place, the lines of the first case would
        // stand in front of those of the second and the comparison with its new copy would fail.
        fs::remove(file("ats.log"));
        LogSettings settings;
        settings.psWrite_ATS_Log_Addition = c.addition;
        TextLogs logs = makeLogs(settings);
        logs.WriteAtsLog("one");
        logs.WriteAtsLog("");
        // A link notice takes the same way as ordinary lines, so it must turn up in the copy too,
        // between the lines written around it.
        logs.WriteLinkNotice(NoticeConnectOpen);
        logs.WriteAtsLog("two");
        EXPECT_EQ(ReadAll(c.expected), ReadAll(file("ats.log")));
        EXPECT_EQ(ReadAll(c.expected),
                  "one\r\n\r\n===== 05.03.2010 14:07:09 ===== Connect to ats open ! =====\r\n"
                  "two\r\n");
    }
}

// The two targets are independent: without a name for the ats log the line still reaches the copy,
// yet the call returns false and reports the scheme number.
TEST_F(LogsTest, UnknownNamingSchemeSkipsAtsLogButKeepsAdditionalCopy) {
    LogSettings settings;
    settings.psWrite_ATS_Log_Format = 7;
    settings.psWrite_ATS_Log_Addition = dir() + "/copy.log";
    TextLogs logs = makeLogs(settings);
    EXPECT_FALSE(logs.WriteAtsLog("x"));
    EXPECT_EQ(ReadAll(file("copy.log")), "x\r\n");
    // The copy is the one entry in the folder, which shows that no ats log was started under some
    // fallback name.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
    ASSERT_EQ(m_failures.size(), 1u);
    EXPECT_NE(m_failures[0].reason.find("psWrite_ATS_Log_Format=7"), std::string::npos);
}

TEST_F(LogsTest, BadLogSkipsBlankLinesAndKeepsOthersUntrimmed) {
    struct Case {
        std::string line;
        bool written;
    };
    // Lines of blanks and tabs count as blank as well as the empty one. A line with text keeps its
    // outer blanks, so the blank test must not alter what is written.
    const Case cases[] = {
        {"", false}, {"   ", false}, {"\t \t", false}, {" 12 34 ", true}, {"x", true}, {"\xC0\xD2\xD1", true},
    };
    TextLogs logs = makeLogs();
    std::string expected;
    for (const Case& c : cases) {
        // Skipping a blank line returns true, just as writing one with text does.
        EXPECT_TRUE(logs.WriteBadLog(c.line)) << c.line;
        if (c.written)
            expected += c.line + "\r\n";
    }
    EXPECT_EQ(ReadAll(file("ats_bad.log")), expected);

    logs.settings().psWrite_ATS_bad_Log = false;
    EXPECT_TRUE(logs.WriteBadLog("switched off"));
    EXPECT_EQ(ReadAll(file("ats_bad.log")), expected);
}

// The date, one blank and the text make up a line, but an empty text gives a bare \r\n without a
// date. The notice brings a leading blank of its own, hence the two blanks in the last expected
// line.
TEST_F(LogsTest, ServiceLogLinesCarryDateAndTimeInFront) {
    ServiceLog log(dir(), clock());
    EXPECT_TRUE(log.write("Lost connect to database Firebird Server. Try to reconnect..."));
    EXPECT_TRUE(log.write(""));
    m_now = MakeTime(2010, 12, 31, 9, 5, 0);
    EXPECT_TRUE(log.write(NoticeConnectClose));
    EXPECT_EQ(ReadAll(file("service.log")),
              "05.03.2010 14:07:09 Lost connect to database Firebird Server. Try to reconnect...\r\n"
              "\r\n"
              "31.12.2010 09:05:00  ===== Connect to ats close ! =====\r\n");
}

TEST_F(LogsTest, ServiceLogAsksForTheDateFormAtEveryLine) {
    // The exchange's date rules change while the collector runs; the log follows them line by line.
    std::string separator = ".";
    // Only the text form is replaced; the time still comes from m_now. The new function refers to
    // the local separator, which therefore has to outlive the log.
    LogClock pinned = clock();
    pinned.dateTimeText = [&separator](const std::tm& t) {
        char text[80];
        // Month first and a two-digit year: tm_year 110 % 100 gives 10, so the first line starts
        // with 03.05.10.
        std::snprintf(text, sizeof text, "%02d%s%02d%s%02d %d:%02d:%02d", t.tm_mon + 1, separator.c_str(),
                      t.tm_mday, separator.c_str(), t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
        return std::string(text);
    };
    ServiceLog log(dir(), pinned);
    log.write("a");
    separator = "/";
    log.write("b");
    EXPECT_EQ(ReadAll(file("service.log")), "03.05.10 14:07:09 a\r\n03/05/10 14:07:09 b\r\n");
}

TEST_F(LogsTest, LogsAppendAcrossWriterInstancesAndRecreateRemovedFiles) {
    { std::ofstream(file("service.log"), std::ios::binary) << "older line\r\n"; }
    // Each temporary writer ends with its statement, so the second line can only follow the first
    // if opening a log appends to what is there.
    ServiceLog(dir(), clock()).write("first");
    ServiceLog(dir(), clock()).write("second");
    EXPECT_EQ(ReadAll(file("service.log")),
              "older line\r\n05.03.2010 14:07:09 first\r\n05.03.2010 14:07:09 second\r\n");

    TextLogs(dir(), {}, clock()).WriteAtsLog("a");
    TextLogs(dir(), {}, clock()).WriteAtsLog("b");
    EXPECT_EQ(ReadAll(file("ats.log")), "a\r\nb\r\n");

    // Someone moves the files away while the collector runs: the next line starts new ones.
    fs::remove(file("service.log"));
    // Renaming keeps the old lines readable, so the last check can show that the new line went to
    // a new ats.log and not to the moved file.
    fs::rename(file("ats.log"), file("moved.log"));
    TextLogs logs = makeLogs();
    EXPECT_TRUE(logs.WriteServiceLog("third"));
    EXPECT_TRUE(logs.WriteAtsLog("c"));
    EXPECT_EQ(ReadAll(file("service.log")), "05.03.2010 14:07:09 third\r\n");
    EXPECT_EQ(ReadAll(file("ats.log")), "c\r\n");
    EXPECT_EQ(ReadAll(file("moved.log")), "a\r\nb\r\n");
}

TEST_F(LogsTest, NewLogsAreForTheirOwnerOnly) {
    // With this mask a file created with mode 0666 would end up as 0644, readable by others. The
    // expected owner-only mode thus has to come from the writer. The mask belongs to the whole
    // process, so the old one is put back after the writes.
    const mode_t previous = ::umask(0022);
    LogSettings settings;
    settings.psWrite_ATS_Log_Addition = file("copy.log").string();
    TextLogs logs = makeLogs(settings);
    EXPECT_TRUE(logs.WriteAtsLog("call"));
    EXPECT_TRUE(logs.WriteBadLog("bad call"));
    EXPECT_TRUE(logs.WriteServiceLog("event"));
    ::umask(previous);
    for (const char* name : {"ats.log", "ats_bad.log", "service.log", "copy.log"}) {
        ASSERT_TRUE(fs::exists(file(name))) << name;
        // Masking with perms::all leaves just the read, write and execute bits in the comparison.
        EXPECT_EQ(fs::status(file(name)).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
}

TEST_F(LogsTest, FailingLogReportsAndDoesNotStopTheNextLine) {
    // A regular file where a folder should be: no log can be created beneath it, whoever runs the test.
    std::ofstream(file("not-a-folder")) << "x";
    const std::string broken = dir() + "/not-a-folder/";

    {
        SCOPED_TRACE("service log without a handler");
        ServiceLog log(broken, clock());
        // With no handler the return value is the one sign of the failure; a log that can't be
        // written must not throw into its caller.
        EXPECT_NO_THROW(EXPECT_FALSE(log.write("lost")));
    }
    {
        SCOPED_TRACE("service log with a handler");
        ServiceLog log(broken, clock(), collector());
        EXPECT_FALSE(log.write("lost"));
        ASSERT_EQ(m_failures.size(), 1u);
        EXPECT_EQ(m_failures[0].file, broken + "service.log");
        EXPECT_FALSE(m_failures[0].reason.empty());
    }
    {
        SCOPED_TRACE("ats log folder broken, additional copy still written");
        // Drops the entry left by the service log above, so that the count below covers this step
        // alone.
        m_failures.clear();
        LogSettings settings;
        settings.psWrite_ATS_Log_Dir = broken;
        settings.psWrite_ATS_Log_Addition = dir() + "/copy.log";
        TextLogs logs = makeLogs(settings);
        EXPECT_FALSE(logs.WriteAtsLog("one"));
        EXPECT_FALSE(logs.WriteAtsLog("two"));
        EXPECT_EQ(ReadAll(file("copy.log")), "one\r\ntwo\r\n");
        // One report for each failed line: the second isn't held back because the first already
        // failed the same way.
        EXPECT_EQ(m_failures.size(), 2u);

        // The folder is fixed in the settings: the very next line lands.
        logs.settings().psWrite_ATS_Log_Dir = dir();
        EXPECT_TRUE(logs.WriteAtsLog("three"));
        EXPECT_EQ(ReadAll(file("ats.log")), "three\r\n");
    }
    {
        SCOPED_TRACE("additional copy on a full disk");
        m_failures.clear();
        LogSettings settings;
        // On Linux this device can be opened, but writing to it fails for lack of space, so the
        // failure comes at the write and not at the opening.
        settings.psWrite_ATS_Log_Addition = "/dev/full";
        TextLogs logs = makeLogs(settings);
        EXPECT_FALSE(logs.WriteAtsLog("four"));
        EXPECT_FALSE(logs.WriteAtsLog("five"));
        // The line "three" is left from the step before; the ats log gets its lines although the
        // copy fails each time.
        EXPECT_EQ(ReadAll(file("ats.log")), "three\r\nfour\r\nfive\r\n");
        ASSERT_EQ(m_failures.size(), 2u);
        EXPECT_EQ(m_failures[0].file, "/dev/full");
    }
    {
        SCOPED_TRACE("whole program folder broken");
        m_failures.clear();
        TextLogs logs(broken, {}, clock(), collector());
        // With this switch off the raw capture would return true without touching a file, and the
        // count below would be one short.
        logs.settings().Test_ComPort = true;
        EXPECT_FALSE(logs.WriteBadLog("bad"));
        EXPECT_FALSE(logs.WriteServiceLog("event"));
        EXPECT_FALSE(logs.WriteRawCapture("chunk"));
        EXPECT_FALSE(logs.WriteLinkNotice(NoticeConnectError));
        // One each for the bad log, the service log and the raw capture, plus two for the notice:
        // 1 + 1 + 1 + 2.
        EXPECT_EQ(m_failures.size(), 5u); // the notice fails in the ats log and in the service log
    }
}

// The same notice has two forms: in the ats log the time stands between two rows of equals signs,
// in the service log it stands in front.
TEST_F(LogsTest, LinkNoticesFollowTheAtsLogSwitchButAlwaysReachTheServiceLog) {
    TextLogs logs = makeLogs();
    logs.WriteLinkNotice(NoticeConnectOpen);
    logs.settings().psWrite_ATS_Log = false; // as during a reconnect with its own switch off
    logs.WriteLinkNotice(NoticeConnectClose);
    logs.WriteLinkNotice(NoticeConnectError);

    EXPECT_EQ(ReadAll(file("ats.log")), "===== 05.03.2010 14:07:09 ===== Connect to ats open ! =====\r\n");
    EXPECT_EQ(ReadAll(file("service.log")),
              "05.03.2010 14:07:09  ===== Connect to ats open ! =====\r\n"
              "05.03.2010 14:07:09  ===== Connect to ats close ! =====\r\n"
              "05.03.2010 14:07:09  ===== Error connect, ats not responding ! =====\r\n");
}

TEST_F(LogsTest, TestLogsStayInTheProgramFolderAndFollowTheirSwitches) {
    TextLogs logs = makeLogs();

    EXPECT_TRUE(logs.WriteTestLog("test_before_writetodb1.log", "line"));
    EXPECT_EQ(ReadAll(file("test_before_writetodb1.log")), "line\r\n");

    // Refused are the empty name, the two dot names and whatever holds a slash or backslash, even
    // where the path would stay below the program folder, as sub/x.log would. Each of the seven is
    // reported.
    for (const std::string name :
         {"", ".", "..", "../escape.log", "sub/x.log", "..\\escape.log", "/tmp/x.log"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(logs.WriteTestLog(name, "line"));
    }
    EXPECT_EQ(m_failures.size(), 7u);
    EXPECT_FALSE(fs::exists(m_dir.parent_path() / "escape.log"));

    // Raw capture keeps each chunk as it came, even with several exchange lines in it.
    EXPECT_TRUE(logs.WriteRawCapture("off"));
    EXPECT_FALSE(fs::exists(file("test_comport.log")));
    logs.settings().Test_ComPort = true;
    EXPECT_TRUE(logs.WriteRawCapture("A\rB\r"));
    // The explicit length keeps the zero byte; built from the plain literal, the view would end
    // after D.
    EXPECT_TRUE(logs.WriteRawCapture(std::string_view("D\0E", 3)));
    // 4 bytes of the first chunk, 3 of the second and a \r\n after each make 11. The length is
    // given because the text holds a zero byte.
    EXPECT_EQ(ReadAll(file("test_comport.log")), std::string("A\rB\r\r\nD\0E\r\n", 11));
}

} // namespace
