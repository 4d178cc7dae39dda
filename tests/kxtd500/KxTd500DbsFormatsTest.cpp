// The Panasonic KX-TD500 report types and the DBS-90 layouts, received line by line through the live
// intake into a real database. Each case gives the exchange type, the line as the exchange prints it and
// what SP_INSERT_LOG stored (the fields joined by "|" in its order, extension and line read back from
// their tables, a null ring time as "-"), or "not taken". Today is 15 June 2026 for the DBS-90, whose
// dates carry no year.

#include "tests/intake/FormatCases.h"

#include "collector/formats/FormatTable.h"

#include <string>
#include <vector>

namespace ats::intake::test {
namespace {

using KxTd500DbsFormats = FormatCases;

// Date, time, extension and line as every report type prints them.
const std::string kHead = "15/03/10 10:25AM    201    01";

// A type can belong to the family and still lack an entry in the table of built formats, so both
// are checked. The number after each check names the type that failed.
TEST_F(KxTd500DbsFormats, EveryTypeHasItsLayout) {
    for (const int type : {14, 17, 18, 19, 26, 61}) {
        EXPECT_EQ(formats::familyOf(type), formats::FormatFamily::PanasonicTd500Dbs) << type;
        EXPECT_NE(formats::builtFormats().find(type), nullptr) << type;
    }
}

// Type 17 prints the number from column 34, the ring time from 54, the duration in 59 to 66, the
// account code from 68 and the condition code in 79 and 80, columns counted from 1. Only an
// incoming call keeps its ring time: the same 0'07 is stored as 00:00:07 behind <I> and as "-"
// without a marker. NA or a blank duration clears the answered field; TR, or a T in column 80,
// sets the transferred field.
TEST_F(KxTd500DbsFormats, ReportTypeA) {
    // The head takes 29 columns and four blanks follow, so the number starts at 34 and the
    // duration ends at 66. The line is therefore exactly 66 characters long; cut to 65 it loses
    // the last digit of its duration and is refused.
    const std::string incoming = kHead + "    <I>5550123          0'07 00:01'23";
    // The last three stored fields are incoming, transferred and answered, each 1 or 0. withAt
    // puts a text at a column counted from 1, so a blank at 66 stretches the line to the shortest
    // length taken without giving it a duration. In the <APPEL ENTRANT> case the cleaning drops
    // both letters P, which leaves <AEL ENTRANT>.
    expectCases({
        {17, "<I> in front of the number", incoming,
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||00:00:07|1|0|1"},
        {17, "outgoing: no ring time", kHead + "    5550123             0'07 00:01'23",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {17, "<I> alone", kHead + "    <I>                 0'07 00:01'23",
         "2010-03-15|10:25:00|201|01||00:01:23|||00:00:07|1|0|1"},
        {17, "<INCOMING> cut from the number", kHead + "    <INCOMING>5550123        00:01'23",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|1|0|1"},
        {17, "<APPEL ENTRANT> marks incoming and stays (cleaned) in the number",
         kHead + "    <APPEL ENTRANT>          00:01'23",
         "2010-03-15|10:25:00|201|01|<AEL ENTRANT>|00:01:23|||-|1|0|1"},
        {17, "blank duration: unanswered", withAt(kHead + "    <I>5550123          0'07", 66, " "),
         "2010-03-15|10:25:00|201|01|5550123|00:00:00|||00:00:07|1|0|0"},
        {17, "NA: unanswered, account code",
         withAt(withAt(kHead + "    5550123", 59, "00:01'23 1234"), 79, "NA"),
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|1234|NA|-|0|0|0"},
        {17, "TR: transferred", withAt(kHead + "    5550123", 59, "00:01'23 1234       TR"),
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|1234|TR|-|0|1|1"},
        {17, "T at 80: transferred", withAt(withAt(kHead + "    5550123", 59, "00:01'23"), 80, "T"),
         "2010-03-15|10:25:00|201|01|5550123|00:01:23||T|-|0|1|1"},
        {17, "24-hour time", "15/03/10 14:25      201    01    5550123                  00:01'23",
         "2010-03-15|14:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {17, "65 characters", incoming.substr(0, 65), kNotTaken},
        {17, "ring time that does not convert", kHead + "    <I>5550123          0'0x 00:01'23", kNotTaken},
        {17, "duration that does not convert", kHead + "    <I>5550123          0'07 00:0x'23", kNotTaken},
        {17, "header", "Date     Time        Ext    CO    Dial Number         Ring Duration  Acc code   CD",
         kNotTaken},
    });
}

// Unlike type 17, these types store the marker as part of the number. In type 18 a marker counts
// only with nothing behind it, in either letter case, so <I>5550123 is an outgoing number. NA and
// a blank duration do not clear the answered field there either.
TEST_F(KxTd500DbsFormats, ReportTypesBCAndD) {
    // From the duration on, type 18 has the columns of type 17: 59 for the duration, 68 for the
    // account code, 79 for the condition code.
    const std::string typeB = kHead + "    5550123                  00:01'23 1234       TR";
    // Type 14 is the wide layout: number from 39, ring time from 85, duration in 90 to 97, account
    // code from 105, condition code from 119.
    const std::string typeD =
        withAt(withAt(withAt(withAt(kHead, 39, "5550123"), 90, "00:01'23"), 105, "1234"), 119, "TR");
    // The cut lines mark the shortest length each type takes: 57 characters for 18, 56 for 19 and
    // 97 for 14. At 97 a type 14 line still has its whole duration, but the account code and TR
    // are gone, so the same call is stored as not transferred.
    expectCases({
        {18, "transferred, account code", typeB,
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|1234|TR|-|0|1|1"},
        {18, "<I> in front of a number is no incoming call", withAt(kHead + "    <I>5550123", 59, "00:01'23"),
         "2010-03-15|10:25:00|201|01|<I>5550123|00:01:23|||-|0|0|1"},
        {18, "<I> alone: incoming, kept as printed", withAt(kHead + "    <I>", 59, "00:01'23"),
         "2010-03-15|10:25:00|201|01|<I>|00:01:23|||-|1|0|1"},
        {18, "<INCOMING>: incoming, kept as printed", withAt(kHead + "    <incoming>", 59, "00:01'23"),
         "2010-03-15|10:25:00|201|01|<incoming>|00:01:23|||-|1|0|1"},
        {18, "NA is kept as the condition code only",
         withAt(kHead + "    5550123", 59, "00:01'23            NA"),
         "2010-03-15|10:25:00|201|01|5550123|00:01:23||NA|-|0|0|1"},
        {18, "57 characters, no duration", withAt(kHead + "    5550123", 57, " "),
         "2010-03-15|10:25:00|201|01|5550123|00:00:00|||-|0|0|1"},
        {18, "56 characters", withAt(kHead + "    5550123", 56, " "), kNotTaken},
        {19, "account code", kHead + "    5550123        00:01'23           1234",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|1234||-|0|0|1"},
        {19, "<I> alone: incoming", kHead + "    <I>            00:01'23",
         "2010-03-15|10:25:00|201|01|<I>|00:01:23|||-|1|0|1"},
        {19, "55 characters", (kHead + "    5550123        00:01'23").substr(0, 55), kNotTaken},
        {14, "transferred, account code", typeD,
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|1234|TR|-|0|1|1"},
        {14, "incoming with its ring time",
         withAt(withAt(withAt(kHead, 39, "<INCOMING>"), 85, "0'12"), 90, "00:01'23"),
         "2010-03-15|10:25:00|201|01|<INCOMING>|00:01:23|||00:00:12|1|0|1"},
        {14, "outgoing: no ring time",
         withAt(withAt(withAt(kHead, 39, "5550123"), 85, "0'12"), 90, "00:01'23"),
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {14, "97 characters", typeD.substr(0, 97), "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {14, "96 characters", typeD.substr(0, 96), kNotTaken},
    });
}

TEST_F(KxTd500DbsFormats, Dbs90) {
    // Leading blanks are dropped before the columns are counted, in type 26 the character 0x1A as
    // well. Type 61 then needs a digit of the month as its third character: without a call type,
    // 03/15 has the slash there. Cleaning takes brackets and dots out of 8(495)123-45.67 but keeps
    // the hyphen.
    expectCases({
        {26, "outgoing, this year", "201  01  15-03 10:25  0:01'23   5550123",
         "2026-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
        {26, "incoming with its ring time, no number", "201  01  15-03 10:25  0:01'23 I 00'12",
         "2026-03-15|10:25:00|201|01||00:01:23|||00:00:12|1|0|1"},
        {26, "incoming without a ring time", "201  01  15-03 10:25  0:01'23 I",
         "2026-03-15|10:25:00|201|01||00:01:23|||-|1|0|1"},
        {26, "incoming with a ring time that does not convert", "201  01  15-03 10:25  0:01'23 I 5550123",
         kNotTaken},
        {26, "blank duration", "201  01  15-03 10:25            5550123",
         "2026-03-15|10:25:00|201|01|5550123|00:00:00|||-|0|0|1"},
        {26, "indented, end of file character", "\x1A   202  02  16/03 23:05  1:00'00   8(495)123-45.67",
         "2026-03-16|23:05:00|202|02|8495123-4567|01:00:00|||-|0|0|1"},
        {26, "no such date", "201  01  30-02 10:25  0:01'23   5550123", kNotTaken},
        {26, "header", "EXT  CO  DATE  TIME   DURATION  NUMBER", kNotTaken},
        {61, "T: transferred",
         "T 03/15 10:25:31 00:01:23 201               5550123                         01",
         "2026-03-15|10:25:31|201|01|5550123|00:01:23|||-|0|1|1"},
        {61, "I: incoming", "I 03/15 10:25:31 00:01:23 201               5550123                         01",
         "2026-03-15|10:25:31|201|01|5550123|00:01:23|||-|1|0|1"},
        {61, "indented, outgoing",
         "   O 03/15 10:25:31 00:01:23 201               5550123                         01",
         "2026-03-15|10:25:31|201|01|5550123|00:01:23|||-|0|0|1"},
        {61, "no call type: the third character is no digit",
         "03/15 10:25:31 00:01:23 201               5550123                         01", kNotTaken},
        {61, "header", "CPU-B SMDR", kNotTaken},
    });
}

// The settings stay in force from one group of cases to the next within this test, so a group has
// to put back what the one before it changed.
TEST_F(KxTd500DbsFormats, FiltersAndSettings) {
    // The filter follows the direction the layout found, not the text of the line: type 18 reads
    // <I>5550123 as outgoing, so that call is stored even while incoming calls are excluded.
    intake.parserSettings().miIncludeIncomingCall_Checked = false;
    expectCases({
        {17, "incoming excluded", kHead + "    <I>5550123          0'07 00:01'23", kNotTaken},
        {18, "<I> in front of a number is outgoing", withAt(kHead + "    <I>5550123", 59, "00:01'23"),
         "2010-03-15|10:25:00|201|01|<I>5550123|00:01:23|||-|0|0|1"},
        {26, "incoming excluded", "201  01  15-03 10:25  0:01'23 I 00'12", kNotTaken},
        {61, "incoming excluded",
         "I 03/15 10:25:31 00:01:23 201               5550123                         01", kNotTaken},
    });
    intake.parserSettings().miIncludeIncomingCall_Checked = true;
    // The limit is inclusive: 00:01'23 is 60 + 23 = 83 seconds and is refused, 00:01'24 is 84 and
    // is stored. It has to return to 0 before the date cases, whose calls last 83 seconds and
    // would otherwise be refused for their duration.
    intake.parserSettings().psMinDurationCall = 84;
    expectCases({
        {19, "83 seconds", kHead + "    5550123        00:01'23", kNotTaken},
        {19, "84 seconds", kHead + "    5550123        00:01'24",
         "2010-03-15|10:25:00|201|01|5550123|00:01:24|||-|0|0|1"},
    });
    // The DBS-90 writes the separator in effect into its date, then appends "/" and the year: with any
    // other separator than "/" its dates do not convert.
    intake.parserSettings().psMinDurationCall = 0;
    intake.parserSettings().DateSeparatorInLog = ".";
    // The format changes together with the separator because the type 17 line below prints its
    // whole date, 15.03.10, in this form and must still convert.
    intake.parserSettings().DateFormatInLog = "dd.mm.yy";
    expectCases({
        {26, "separator other than /", "201  01  15-03 10:25  0:01'23   5550123", kNotTaken},
        {17, "the installation's date format",
         "15.03.10 10:25AM    201    01    5550123             0'07 00:01'23",
         "2010-03-15|10:25:00|201|01|5550123|00:01:23|||-|0|0|1"},
    });
}

TEST_F(KxTd500DbsFormats, DbsRefusesLinesWhileTheDatabaseIsNotConnected) {
    database.connection().detach();
    for (const auto& [type, line] :
         {std::pair<int, std::string>{26, "201  01  15-03 10:25  0:01'23   5550123"},
          {61, "T 03/15 10:25:31 00:01:23 201               5550123"}}) {
        intake.setExchangeType(type);
        // The line end completes the line for the intake; the list of refused lines then shows the
        // line without it.
        intake.ReceiveChunk(line + "\r\n");
        EXPECT_EQ(intake.memLogFail().lastLine(), line);
        EXPECT_TRUE(databaseErrors.empty())
            << "the layout refuses the line before it meets the closed connection";
    }
    // With the connection back, a count of 0 shows that neither refused line was stored.
    database.connection().attach();
    EXPECT_EQ(storedCalls(), 0);
}

} // namespace
} // namespace ats::intake::test
