// The LG layouts, received line by line through the live intake into a real database. Each case gives
// the exchange type, the line as the exchange prints it and what SP_INSERT_LOG stored (the fields joined by
// "|" in its order, extension and line read back from their tables, a null ring time as "-"), or
// "not taken". Today is 15 June 2026 for the layouts that print no year.

#include "tests/intake/FormatCases.h"

#include "collector/formats/FormatTable.h"

#include <string>
#include <vector>

namespace ats::intake::test {
namespace {

using LgFormats = FormatCases;

// Checks both lookups for each type: the family it belongs to and the presence of a built layout.
// The type is streamed into the message because the loop would otherwise hide which one failed.
TEST_F(LgFormats, EveryTypeHasItsLayout) {
    for (const int type : {4, 8, 9, 21, 33, 34, 35, 44}) {
        EXPECT_EQ(formats::familyOf(type), formats::FormatFamily::Lg) << type;
        EXPECT_NE(formats::builtFormats().find(type), nullptr) << type;
    }
}

TEST_F(LgFormats, GhxLayouts) {
    // Type 4 prints the month first, so 03/15/10 is 15 March and 15/03/10 fails as month 15; type
    // 21 is the reverse. Type 21 also needs 30 characters: the same line is refused at 29 and
    // taken once a trailing blank is added, while type 4 takes a 29-character line. Number
    // cleaning drops brackets and dots but keeps the hyphen, so 8(495)123-45.67 becomes
    // 8495123-4567.
    expectCases({
        {4, "incoming call type", "201 01 0:01:23 10:25 03/15/10 I 5550123",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23||I|-|1|0|1"},
        {4, "transfer call type", "201 01 0:01:23 10:25 03/15/10 T 5550123",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23||T|-|0|1|1"},
        {4, "call type compared in upper case", "201 01 0:01:23 10:25 03/15/10 i 5550123",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23||I|-|1|0|1"},
        {4, "outgoing, number cleaned", "201 01 0:01:23 10:25 03/15/10   8(495)123-45.67",
         "2010-03-15|10:25:00|201|01|8495123-4567|00:01:23|||-|0|0|1"},
        {4, "month first", "201 01 0:01:23 10:25 15/03/10   5550123", kNotTaken},
        {4, "no minimum length", "201 01 0:01:23 10:25 03/15/10",
         "2010-03-15|10:25:00|201|01||00:01:23|||-|0|0|1"},
        {4, "header", "EXT CO DURATION TIME  DATE     T NUMBER", kNotTaken},
        {4, "24-hour time", "201 01 0:01:23 17:25 03/15/10   5550123",
         "2010-03-15|17:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {21, "day first", "202 02 0:02:00 10:25 15/03/10 I 5550124",
         "2010-03-15|10:25:00|202|02|5550124|00:02:00||I|-|1|0|1"},
        {21, "29 characters", "202 02 0:02:00 10:25 15/03/10", kNotTaken},
        {21, "30 characters", "202 02 0:02:00 10:25 15/03/10 ",
         "2010-03-15|10:25:00|202|02||00:02:00|||-|0|0|1"},
    });
}

// Type 8 lines carry the record number in 1-5; the marker column starts at 40.
TEST_F(LgFormats, LdkMarkers) {
    // Exactly 39 characters long, so the first character appended to it lands in marker column 40
    // and the number starts at 41. Changing its blanks would shift the marker in the cases below.
    const std::string head = "00012201   001 00:01:23 15/03/10 10:25 ";
    expectCases({
        {8, "outgoing", head + " 5550123", "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|0|0|1"},
        {8, "I: incoming", head + "I5550123", "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|1|0|1"},
        {8, "RING: unanswered incoming with its ring time, printed duration kept", head + "RING 00:12",
         "2010-03-15|10:25:00|201|001|ING 00:12|00:01:23|||00:00:12|1|0|0"},
        {8, "RING without a time", head + "RING", "2010-03-15|10:25:00|201|001|ING|00:01:23|||-|1|0|0"},
        {8, "RING with a ring time that does not convert", head + "RING 0a:12", kNotTaken},
        {8, "G: unanswered incoming", head + "G5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|1|0|0"},
        {8, "H: unanswered incoming", head + "H5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|1|0|0"},
        {8, "t: incoming and transferred", head + "t5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|1|1|1"},
        {8, "T: transferred outgoing", head + "T5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|0|1|1"},
        {8, "extension EXT, line blank", "00012EXT       00:01:23 15/03/10 10:25  5550123",
         "2010-03-15|10:25:00|NA|NA|5550123|00:01:23|||-|0|0|1"},
        {8, "account code", withAt(head + " 5550123", 82, "1234"),
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|1234||-|0|0|1"},
        {8, "header", "NO.  STA   CO  DURATION DATE     TIME   DIALED NUMBER", kNotTaken},
        {8, "control character in front", "\x1A" + head + " 5550123", kNotTaken},
        {33, "PSU line read directly", "  201 001 00:01:23 10:25 15/03/10 I5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|1|0|1"},
        {33, "PSU: blank line column", "201     00:01:23 10:25 15/03/10  5550123",
         "2010-03-15|10:25:00|201|NA|5550123|00:01:23|||-|0|0|1"},
        {33, "PSU: t", "201 001 00:01:23 10:25 15/03/10 t5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|1|1|1"},
        {33, "PSU: RING alone does not mark an incoming call", "201 001 00:01:23 10:25 15/03/10 RING 00:12",
         "2010-03-15|10:25:00|201|001|ING 00:12|00:01:23|||-|0|0|1"},
        {33, "PSU: an incoming call with RING has its ring time",
         "201 001 00:01:23 10:25 15/03/10 I RING 00:07",
         "2010-03-15|10:25:00|201|001|RING 00:07|00:01:23|||00:00:07|1|0|1"},
    });
}

// A type 8 line may come in the PSU layout, so a line that the LDK layout refuses gets a second
// reading. The test covers both directions of call, the incoming filter and the return to normal
// LDK lines.
TEST_F(LgFormats, LdkLineThatTheLdkLayoutRejectsIsReadAsPsu) {
    // Read as type 8, the date column holds "5/03/10 " and the time column digits without a colon.
    const std::string psuIncoming = "201 001 00:01:23 10:25 15/03/10 I5550123";
    const std::string psuOutgoing = "201 001 00:01:23 10:25 15/03/10  5550124";
    // The result equals that of a type 33 line, although the exchange type passed in is 8.
    EXPECT_EQ(receive(8, psuIncoming), "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|1|0|1");
    EXPECT_EQ(receive(8, psuOutgoing), "2010-03-15|10:25:00|201|001|5550124|00:01:23|||-|0|0|1");
    // The success log must keep the line as it was received, not a form changed for the second
    // reading.
    EXPECT_EQ(intake.memLogSuc().lastLine(), psuOutgoing);

    // The incoming filter has to hold in the second reading too, or a call refused once could slip
    // in through the PSU layout.
    intake.parserSettings().miIncludeIncomingCall_Checked = false;
    EXPECT_EQ(receive(8, psuIncoming), kNotTaken);
    // A line refused by both readings is logged as failed in its received form.
    EXPECT_EQ(intake.memLogFail().lastLine(), psuIncoming);
    // With the filter still on, the outgoing PSU line passes, so the refusal above comes from the
    // call's direction and not from the layout.
    EXPECT_EQ(receive(8, psuOutgoing), "2010-03-15|10:25:00|201|001|5550124|00:01:23|||-|0|0|1");
    // An unanswered incoming LDK line is refused by both readings.
    EXPECT_EQ(receive(8, "00012201   001 00:01:23 15/03/10 10:25 RING 00:12"), kNotTaken);
    // An ordinary LDK line is still read after several PSU ones, so the fallback is decided line
    // by line and does not switch the exchange type.
    EXPECT_EQ(receive(8, "00012201   001 00:01:23 15/03/10 10:25  5550125"),
              "2010-03-15|10:25:00|201|001|5550125|00:01:23|||-|0|0|1");
}

// The PSU retry depends on how the file arrives: a file passed to ImportLogFile() gets it, a file
// found by ScanImportDirectory() does not.
TEST_F(LgFormats, LdkImportRetriesAsPsuOnlyForAChosenFile) {
    // Set before the import because ImportLogFile() receives a path alone and no exchange type.
    intake.setExchangeType(8);
    const fs::path chosen = programDir.path() / "ldk.log";
    // One PSU line and one LDK line in the same file; taken must be 2, which needs both layouts.
    writeFile(chosen, "201 001 00:01:23 10:25 15/03/10 I5550123\r\n"
                      "00012201   001 00:01:23 15/03/10 10:25  5550124\r\n");
    const ImportResult imported = intake.ImportLogFile(chosen);
    EXPECT_EQ(imported.status, ImportResult::Status::Done) << imported.error;
    EXPECT_EQ(imported.taken, 2);
    EXPECT_EQ(storedCalls(), 2);

    const fs::path folder = programDir.path() / "ImportLog";
    fs::create_directories(folder);
    // The same layout as the first line of the chosen file, so the different outcome comes from
    // the directory scan.
    writeFile(folder / "ldk.log", "201 001 00:01:23 10:25 15/03/10 I5550126\r\n");
    intake.setScanImportDir(folder.string());
    const std::vector<ImportResult> scanned = intake.ScanImportDirectory();
    // Stops the test if the scan gives no result, since front() on an empty vector would be
    // undefined.
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned.front().taken, 0);
    // The line counts as not taken, so the file was opened and read; it was not merely skipped.
    EXPECT_EQ(scanned.front().notTaken, 1);
    EXPECT_EQ(storedCalls(), 2);
}

// Type 9 lines carry the record number in 1-5; the marker column starts at 38.
TEST_F(LgFormats, GdkLayout) {
    // Exactly 37 characters, which puts the marker in column 38. Type 9 prints the month first,
    // unlike type 8.
    const std::string head = "00012201  01 00:01:23 03/15/10 10:25 ";
    // In the late case the line number 01 sits in 12-13 and the duration begins at 16, so the date
    // starts at 22 instead of 23 and the fields must be moved before reading. In the EXT case 11
    // and 16 are both blank, yet the date is already at 23, so moving it would spoil a good line.
    // RING here gives 1|0|1, answered, where type 8 gives 1|0|0. After t the text is also tried as
    // a ring time: 5550123 loses the line, while the short 123 is stored without one.
    expectCases({
        {9, "account code", withAt(head + " 5550123", 80, "1234"),
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|1234||-|0|0|1"},
        {9, "blank hours repaired", "00012201  01    01:23 03/15/10 10:25  5550123",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {9, "line column printed one position late: realigned",
         "00012201   01  01:23 03/15/10 10:25   5550123",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {9, "positions 11 and 16 blank: read as printed", "00012EXT        01:23 03/15/10 10:25  5550123",
         "2010-03-15|10:25:00|NA|NA|5550123|00:01:23|||-|0|0|1"},
        {9, "RING: incoming with its ring time, answered", head + "RING 00:12",
         "2010-03-15|10:25:00|201|01|ING 00:12|00:01:23|||00:00:12|1|0|1"},
        {9, "t with a number that reads as no ring time", head + "t5550123", kNotTaken},
        {9, "t with a short number", head + "t123", "2010-03-15|10:25:00|201|01|123|00:01:23|||-|1|1|1"},
        {9, "T: transferred outgoing", head + "T5550123",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|1|1"},
        {9, "cut off at 35 characters", "00012201  01 00:01:23 03/15/10 10:2", kNotTaken},
        {9, "no digit at 33", "00012201  01 00:01:23 03/15/10 1:25   5550123", kNotTaken},
        {9, "header", "00012 STN CO DURATION  DATE     TIME   NUMBER", kNotTaken},
    });
}

// Types 34 and 44 print the duration as mm:ss, so 01:23 is stored as 00:01:23, and RING counts as
// answered in both. Type 35 prints no year and takes it from the fixed test date, so 03/15 becomes
// 2026-03-15; its extension stands at the end of the line.
TEST_F(LgFormats, LdkVariant2StarexAndGsx) {
    // Type 35 shows no marker: a blank number is what makes the call incoming, and a leading T
    // stays part of the number. Type 44 carries six digits before the extension and accepts
    // leading blanks, but a line ending right after the time, at 35 characters, is refused.
    expectCases({
        {34, "mm:ss duration", "201 001 01:23 03/15/10 10:25  5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|0|0|1"},
        {34, "I: incoming", "201 001 01:23 03/15/10 10:25 I5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|1|0|1"},
        {34, "RING: answered incoming with its ring time", "201 001 00:05 03/15/10 10:25 RING 00:12",
         "2010-03-15|10:25:00|201|001|ING 00:12|00:00:05|||00:00:12|1|0|1"},
        {34, "t", "201 001 01:23 03/15/10 10:25 t5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:23|||-|1|1|1"},
        {34, "blank duration", "201 001       03/15/10 10:25  5550123", kNotTaken},
        {35, "outgoing, this year", "03/15 10:25 00:01:23 001   5550123          201",
         "2026-03-15|10:25:00|201|001|5550123|00:01:23|||-|0|0|1"},
        {35, "blank number: incoming", "03/15 10:25 00:01:23 001                     201",
         "2026-03-15|10:25:00|201|001||00:01:23|||-|1|0|1"},
        {35, "T in the number is no transfer", "03/15 10:25 00:01:23 001   T5550123         201",
         "2026-03-15|10:25:00|201|001|T5550123|00:01:23|||-|0|0|1"},
        {35, "header", "DATE  TIME  DURATION CO    NUMBER          STN", kNotTaken},
        {44, "outgoing", "000012201  01  01:23 03/15/10 10:25   5550123",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {44, "indented", "   000012EXT  01  01:23 03/15/10 10:25   5550123",
         "2010-03-15|10:25:00|NA|01|5550123|00:01:23|||-|0|0|1"},
        {44, "RING: incoming with its ring time", "000012201  01  00:05 03/15/10 10:25  RING 00:12",
         "2010-03-15|10:25:00|201|01|ING 00:12|00:00:05|||00:00:12|1|0|1"},
        {44, "t with a number that reads as no ring time", "000012201  01  01:23 03/15/10 10:25  t5550123",
         kNotTaken},
        {44, "35 characters", "000012201  01  01:23 03/15/10 10:25", kNotTaken},
    });
}

// The settings stay in the intake object between the blocks of this test, so each block undoes the
// previous one before it sets its own.
TEST_F(LgFormats, FiltersAndDateSettings) {
    // The filter follows the stored incoming flag, not one marker letter: t of type 9, RING of
    // type 44 and the blank number of type 35 are dropped as well as I.
    intake.parserSettings().miIncludeIncomingCall_Checked = false;
    expectCases({
        {4, "incoming excluded", "201 01 0:01:23 10:25 03/15/10 I 5550123", kNotTaken},
        {9, "t excluded as incoming", "00012201  01 00:01:23 03/15/10 10:25 t123", kNotTaken},
        {35, "blank number excluded as incoming", "03/15 10:25 00:01:23 001                     201",
         kNotTaken},
        {44, "RING excluded as incoming", "000012201  01  00:05 03/15/10 10:25  RING 00:12", kNotTaken},
    });
    intake.parserSettings().miIncludeIncomingCall_Checked = true;
    // The limit is inclusive and counted in seconds: 01:23 is 60 + 23 = 83 and is dropped, 01:24
    // is 84 and is kept.
    intake.parserSettings().psMinDurationCall = 84;
    expectCases({
        {34, "83 seconds", "201 001 01:23 03/15/10 10:25  5550123", kNotTaken},
        {34, "84 seconds", "201 001 01:24 03/15/10 10:25  5550123",
         "2010-03-15|10:25:00|201|001|5550123|00:01:24|||-|0|0|1"},
    });
    // Lifts the duration limit again, so a refusal in the next block can come from the date alone.
    intake.parserSettings().psMinDurationCall = 0;
    intake.parserSettings().DateSeparatorInLog = ".";
    // The configured format replaces the layout's own order: type 4 normally reads the month
    // first, but here 15.03.10 is 15 March 2010. For type 35 the year is added with a separator
    // that does not match the configured dot, so the completed date cannot be read.
    intake.parserSettings().DateFormatInLog = "dd.mm.yy";
    expectCases({
        {4, "the installation's date format", "201 01 0:01:23 10:25 15.03.10   5550123",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {35, "a year appended with its own separator", "15.03 10:25 00:01:23 001   5550123          201",
         kNotTaken},
    });
}

} // namespace
} // namespace ats::intake::test
