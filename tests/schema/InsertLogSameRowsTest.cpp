// SP_INSERT_LOG as redefined for speed stores exactly what its first version stored: the same mix of
// calls (skip list, rewriting rules of every kind, store switches, line histories, new extensions and
// lines, numbers rewritten past the column's width) goes through both, each on its own copy of the
// database, and the call log, the extensions and the lines must come out identical.

#include "tests/schema/SchemaDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ats::db::Date;
using ats::db::Time;
using ats::test::SchemaDatabase;

// The first definition of SP_INSERT_LOG in the update file, as CREATE OR ALTER.
std::string firstInsertLog() {
    // Binary mode leaves the line ends as they are in the file. The carriage return is then
    // removed by hand, so the exact comparison with END; works for both kinds of line end.
    std::ifstream in(ATS_UPD_SQL_PATH, std::ios::binary);
    std::string line;
    std::ostringstream text;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test. The opening parenthesis keeps out procedures whose longer names
        // begin the same way, and the flag keeps the first match as the one that counts.
        if (!inside && line.rfind("CREATE PROCEDURE SP_INSERT_LOG (", 0) == 0) {
            inside = true;
            // Dropping six characters removes the word CREATE and keeps the blank after it, so the
            // result can replace the procedure that the database already has.
            line = "CREATE OR ALTER" + line.substr(6);
        }
        if (!inside)
            continue;
        // Only a line that is exactly END; closes the procedure, so an indented or bare END inside
        // the body does not. The semicolon is left off because the text is executed as a single
        // statement.
        if (line == "END;") {
            text << "END";
            return text.str();
        }
        text << line << '\n';
    }
    // Control also gets here when the file cannot be opened, or when the header was found but no
    // closing line followed.
    throw std::runtime_error("no CREATE PROCEDURE SP_INSERT_LOG in the update file");
}

void seedOffice(SchemaDatabase& db) {
    for (const char* sql : {
             "INSERT INTO EXT_LINE (EXT, NAME, SAVE_LOG) VALUES ('101', 'Old', 1)",
             "UPDATE EXT_LINE SET NAME = 'New' WHERE EXT = '101'", // a history row
             "INSERT INTO EXT_LINE (EXT, SAVE_LOG) VALUES ('102', 1)",
             "INSERT INTO EXT_LINE (EXT, SAVE_LOG) VALUES ('109', 0)",
             "INSERT INTO CO_LINE (CO, OPERATOR, SAVE_LOG) VALUES ('1', 'Old', 1)",
             "UPDATE CO_LINE SET OPERATOR = 'New' WHERE CO = '1'",
             "UPDATE CO_LINE SET OPERATOR = 'Newer' WHERE CO = '1'",
             "INSERT INTO CO_LINE (CO, SAVE_LOG) VALUES ('2', 1)",
             "INSERT INTO CO_LINE (CO, SAVE_LOG) VALUES ('5', 0)",
             "INSERT INTO SKIP_DIAL_NUMBER (ID_SKIP_DIAL_NUMBER, DIAL_NUMBER) VALUES (1, '0800')",
             "INSERT INTO EVENTS (ID_EVENT, DIAL_NUMBER) VALUES (1, '5550003')",
             // Rules: this line's start, every line's start, anywhere, a direction's own, a removal, and
             // one whose result is longer than the column.
             "INSERT INTO CONVERT_DIAL_NUMBER (ID_CONVERT_DIAL_NUMBER, DIAL_NUMBER_MASK_ORIGINAL, "
             "DIAL_NUMBER_MASK_CONVERT, CO, FLAG_CONVERT, FLAG_DIRECTION) VALUES (1, '8', '7', '1', 0, -1)",
             "INSERT INTO CONVERT_DIAL_NUMBER (ID_CONVERT_DIAL_NUMBER, DIAL_NUMBER_MASK_ORIGINAL, "
             "DIAL_NUMBER_MASK_CONVERT, CO, FLAG_CONVERT, FLAG_DIRECTION) VALUES (2, '8', '+7', NULL, 0, "
             "NULL)",
             "INSERT INTO CONVERT_DIAL_NUMBER (ID_CONVERT_DIAL_NUMBER, DIAL_NUMBER_MASK_ORIGINAL, "
             "DIAL_NUMBER_MASK_CONVERT, CO, FLAG_CONVERT, FLAG_DIRECTION) VALUES (3, '555', '(555)', '', 1, "
             "-1)",
             "INSERT INTO CONVERT_DIAL_NUMBER (ID_CONVERT_DIAL_NUMBER, DIAL_NUMBER_MASK_ORIGINAL, "
             "DIAL_NUMBER_MASK_CONVERT, CO, FLAG_CONVERT, FLAG_DIRECTION) VALUES (4, '84', '', '2', 0, 1)",
             "INSERT INTO CONVERT_DIAL_NUMBER (ID_CONVERT_DIAL_NUMBER, DIAL_NUMBER_MASK_ORIGINAL, "
             "DIAL_NUMBER_MASK_CONVERT, CO, FLAG_CONVERT, FLAG_DIRECTION) VALUES (5, '99', "
             "'123456789012345678901234567890', NULL, 1, -1)",
         })
        db.exec(sql);
    db.commit();
}

// The calls: every combination of these, in a fixed order.
void storeCalls(SchemaDatabase& db) {
    // Six extensions, five lines and eight numbers make 240 calls. The number of 32 nines meets
    // the rule for 99, which puts 30 digits in place of the first two: 60 characters, more than
    // the 40 that are kept.
    const std::vector<std::string> exts{"101", "102", "109", "", " 103 ", "777"};
    const std::vector<std::string> cos{"1", "2", "5", "", "9"};
    const std::vector<std::string> numbers{
        "84951234567", "5550003", "0800", " 0800 ", "123555", "", "99" + std::string(30, '9'), "7001"};
    int i = 0;
    for (const std::string& ext : exts)
        for (const std::string& co : cos)
            for (const std::string& number : numbers) {
                ++i;
                // The remaining fields follow from the running number, so both databases receive
                // identical calls. Call 37, for example, has direction 1, the date 10 February and
                // the time 13:37. Days stay between 1 and 28, which is valid in every month.
                const int direction = i % 3;
                db.exec("EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        Date{2024, 1 + i % 12, 1 + i % 28}, Time{i % 24, i % 60, 0}, ext, co, number,
                        Time{0, i % 60, i % 7}, i % 4 == 0 ? std::optional<std::string>("42") : std::nullopt,
                        i % 5 == 0 ? "TR" : "", i % 2 ? std::optional<Time>(Time{0, 0, 9}) : std::nullopt,
                        direction, i % 2, 1 - i % 2);
                // This commits six times in 240 calls, so the calls are spread over several
                // transactions; the commit after the loops takes the last 18.
                if (i % 37 == 0)
                    db.commit();
            }
    db.commit();
}

std::vector<std::string> dump(SchemaDatabase& db) {
    std::vector<std::string> lines;
    // Joining a null to a text gives null in SQL, so without COALESCE one null column would blank
    // out the whole row. Sorting by id makes the ids and their order part of the comparison.
    const char* const queries[] = {
        "SELECT 'LOG|' || ID_LOG || '|' || COALESCE(DATE_LOG, '-') || '|' || COALESCE(TIME_LOG, '-') || '|' "
        "|| "
        "COALESCE(ID_EXT_LINE, '-') || '|' || COALESCE(ID_CO_LINE, '-') || '|' || COALESCE(DIAL_NUMBER, '-') "
        "|| "
        "'|' || COALESCE(DURATION, '-') || '|' || COALESCE(ACC_CODE, '-') || '|' || COALESCE(CD, '-') || '|' "
        "|| "
        "COALESCE(RING_TIME, '-') || '|' || COALESCE(FLAG_DIRECTION, '-') || '|' || COALESCE(FLAG_TRANSFER, "
        "'-') "
        "|| '|' || COALESCE(FLAG_ANSWER, '-') FROM LOG ORDER BY ID_LOG",
        "SELECT 'EXT|' || ID_EXT_LINE || '|' || EXT || '|' || COALESCE(NAME, '-') || '|' || "
        "COALESCE(SAVE_LOG, '-') || '|' || COALESCE(DATE_CHANGE, '-') || '|' || FLAG_HISTORY || '|' || "
        "COALESCE(ID_EXT_LINE_HISTORY, '-') FROM EXT_LINE ORDER BY ID_EXT_LINE",
        "SELECT 'CO|' || ID_CO_LINE || '|' || CO || '|' || COALESCE(OPERATOR, '-') || '|' || "
        "COALESCE(SAVE_LOG, '-') || '|' || COALESCE(DATE_CHANGE, '-') || '|' || FLAG_HISTORY || '|' || "
        "COALESCE(ID_CO_LINE_HISTORY, '-') FROM CO_LINE ORDER BY ID_CO_LINE",
    };
    for (const char* sql : queries)
        for (const auto& row : db.rows(sql))
            lines.push_back(row.asString(0));
    return lines;
}

TEST(InsertLogSameRows, TheFasterProcedureStoresWhatTheFirstOneStored) {
    SchemaDatabase first;
    // This replaces the procedure in one database only; the other keeps the definition that the
    // schema installed. It must happen before the calls are stored.
    first.exec(firstInsertLog());
    first.commit();
    SchemaDatabase current;
    for (SchemaDatabase* db : {&first, &current}) {
        seedOffice(*db);
        storeCalls(*db);
    }
    const std::vector<std::string> expected = dump(first);
    const std::vector<std::string> stored = dump(current);
    // Two empty logs would be identical too, so these counts prove that the mix did its work: more
    // than 100 calls were stored, a number was cut to 40 characters, the +7 rule applied and
    // extension 777 was registered.
    EXPECT_GT(current.count("SELECT COUNT(*) FROM LOG"), 100);
    EXPECT_GT(current.count("SELECT COUNT(*) FROM LOG WHERE CHAR_LENGTH(DIAL_NUMBER) = 40"), 0);
    EXPECT_GT(current.count("SELECT COUNT(*) FROM LOG WHERE DIAL_NUMBER STARTING WITH '+7'"), 0);
    EXPECT_GT(current.count("SELECT COUNT(*) FROM EXT_LINE WHERE EXT = '777'"), 0);
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(stored.size(), expected.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], expected[i]) << "row " << i;
}

} // namespace
