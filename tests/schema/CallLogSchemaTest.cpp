// The call log core of the schema: building it, storing calls, line history, C and Z.

#include "tests/schema/SchemaDatabase.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ats::db::Date;
using ats::db::Time;
using ats::test::SchemaDatabase;

// Runs SQL against a SchemaDatabase and checks what a freshly built schema holds, which calls
// SP_INSERT_LOG stores or drops, how edits of lines and extensions leave history rows, and what
// the functions C and Z return. Each test creates its own database, puts in the reference rows it
// needs, stores calls through storeCall and reads the tables back. Reference rows have to go in
// before the call, because the procedure looks at them when it runs. Call is a complete call by
// default, so a case names only the fields in which it differs.
struct Call {
    Date date{2024, 3, 7};
    Time time{10, 0, 0};
    std::string ext = "101";
    std::string co = "1";
    std::string number = "84951234567";
    Time duration{0, 2, 5};
    int direction = 0;
};

// The twelve arguments are bound by position, so their order must follow the procedure's
// parameters. The nulls, the empty text and the closing 0 and 1 are fixed here; a test that needs
// other values there calls the procedure itself, as the last Z test does.
void storeCall(SchemaDatabase& db, const Call& call) {
    db.exec("EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", call.date, call.time,
            call.ext, call.co, call.number, call.duration, std::nullopt, "", std::nullopt, call.direction, 0,
            1);
}

TEST(SchemaBuild, BringsAFreshDatabaseTo135BlockByBlock) {
    const auto& report = SchemaDatabase::buildReport();
    EXPECT_EQ(report.finalVersion, "1.3.5");
    // Two keys or more show that the schema was built in separate blocks. The last key is the
    // final version without its dots: 1.3.5 gives 135.
    EXPECT_GE(report.appliedKeys.size(), 2u);
    EXPECT_EQ(report.appliedKeys.back(), "135");

    SchemaDatabase db;
    // Selecting the columns by name makes the test fail if one of them is absent, even though only
    // two values are checked below.
    const auto settings =
        db.row("select id_program_settings, dontusefirstseconds, color_font_incoming_calls, "
               "color_font_internal_calls, color_font_log_called_numbers, ats_type, ats_name, "
               "logger_ask_password from updater$program_settings");
    EXPECT_EQ(settings.asInt("ID_PROGRAM_SETTINGS"), 1);
    EXPECT_EQ(settings.asInt("LOGGER_ASK_PASSWORD"), 0);
}

TEST(SchemaBuild, FirstAdministratorHasNoPasswordAndAllNineRights) {
    SchemaDatabase db;
    // The password is read twice because C turns null into an empty text. Only the raw column can
    // prove that nothing is stored, while the wrapped one shows what a client reading through C
    // receives.
    const auto admin =
        db.row("select id_user, C(name) as name, C(pass) as pass, pass as raw_pass, group_user, "
               "open_logger, date_begin_work from users where UPPER(name) = ? and open_logger=1",
               "ADMIN");
    EXPECT_EQ(admin.asTrimmed("NAME"), "admin");
    EXPECT_TRUE(admin.isNull("RAW_PASS"));
    EXPECT_EQ(admin.asString("PASS"), "");
    EXPECT_EQ(admin.asInt("GROUP_USER"), 0);
    EXPECT_FALSE(admin.isNull("DATE_BEGIN_WORK"));

    const auto rights = db.rows("SELECT Key_num, Key_str, Parametr FROM Security WHERE Id_User=? and Kind=2 "
                                "order by Key_num",
                                admin.asInt("ID_USER"));
    // This must stop the test on a wrong count, because the loop reads rights[0] to rights[8]. The
    // query sorts by Key_num, which lets row i be compared with i + 1.
    ASSERT_EQ(rights.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(rights[i].asInt(0), i + 1);
        EXPECT_EQ(rights[i].asTrimmed(2), "01") << rights[i].asTrimmed(1);
    }
}

TEST(SchemaBuild, PasswordColumnHoldsAnArgon2idHash) {
    SchemaDatabase db;
    // crypto_pwhash_str output is at most 127 characters.
    const std::string hash = "$argon2id$v=19$m=65536,t=2,p=1$" + std::string(96, 'A');
    db.exec("update users set pass = ? where UPPER(name) = ?", hash, "ADMIN");
    EXPECT_EQ(db.row("select pass from users where UPPER(name) = ?", "ADMIN").asTrimmed(0), hash);
}

// ---------------------------------------------------------------------------------------------
// SP_INSERT_LOG
// ---------------------------------------------------------------------------------------------

struct DroppedCase {
    const char* what;
    // Runs after the common rows and before the call, for a case that needs one more row or an
    // edit. The test dereferences the pointer to see whether there is anything to run, so it must
    // not be null.
    const char* setupSql;
    Call call;
};

class DroppedCall : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(DroppedCall, LeavesTheLogUnchanged) {
    SchemaDatabase db;
    db.exec("insert into co_line (co, save_log) values ('1', 1)");
    db.exec("insert into co_line (co, save_log) values ('5', 0)");
    db.exec("insert into ext_line (ext, save_log) values ('101', 1)");
    db.exec("insert into ext_line (ext, save_log) values ('109', 0)");
    // The listed number has blanks around it and the cases dial 0800 without them, so the lookup
    // has to ignore surrounding blanks.
    db.exec("insert into skip_dial_number (dial_number) values (' 0800 ')");
    if (*GetParam().setupSql != '\0')
        db.exec(GetParam().setupSql);
    storeCall(db, GetParam().call);
    EXPECT_EQ(db.count("select count(*) from log"), 0) << GetParam().what;
}

// In the rewriting case the rule would turn 0800 into 7800, which is not on the skip list; a
// procedure that rewrote the number first would store the call and fail here. The last case edits
// the row with flag_history 0, the current version of the line.
INSTANTIATE_TEST_SUITE_P(
    Calls, DroppedCall,
    ::testing::Values(
        DroppedCase{"number on the skip list", "", Call{.number = "0800"}},
        DroppedCase{
            "skip list is checked with the number as dialled, before rewriting",
            "insert into convert_dial_number (dial_number_mask_original, dial_number_mask_convert, co, "
            "flag_convert, flag_direction) values ('0800', '7800', '1', 0, -1)",
            Call{.number = "0800"}},
        DroppedCase{"extension not stored", "", Call{.ext = "109"}},
        DroppedCase{"line not stored", "", Call{.co = "5"}},
        DroppedCase{"line switched off after an edit",
                    "update co_line set save_log = 0 where co = '1' and flag_history = 0", Call{}}));

TEST(InsertLog, StoresTheCallAgainstTheCurrentVersions) {
    SchemaDatabase db;
    db.exec("insert into co_line (id_co_line, co, operator) values (gen_id(gen_id_co_line, 1), '1', 'Old')");
    db.exec("update co_line set operator = 'New' where co = '1'"); // leaves a history row behind
    storeCall(db, Call{});
    // The join follows the line id stored with the call, so the operator tells which version the
    // call was tied to: New with flag 0 is the current row, Old would be the history row.
    const auto stored =
        db.row("select l.id_log, l.dial_number, l.duration, l.flag_answer, c.operator, c.flag_history "
               "from log l join co_line c on c.id_co_line = l.id_co_line");
    EXPECT_EQ(stored.asTrimmed("DIAL_NUMBER"), "84951234567");
    EXPECT_EQ(stored.asTime("DURATION"), (Time{0, 2, 5}));
    EXPECT_EQ(stored.asTrimmed("OPERATOR"), "New");
    EXPECT_EQ(stored.asInt("FLAG_HISTORY"), 0);
}

TEST(InsertLog, RegistersAnUnknownExtensionAndLine) {
    SchemaDatabase db;
    storeCall(db, Call{.date = {2024, 2, 29}, .ext = "777", .co = "9"});
    storeCall(db, Call{.date = {2024, 3, 1}, .ext = "777", .co = "9"});
    const auto ext =
        db.rows("select id_ext_line, save_log, flag_history, date_change from ext_line where ext = '777'");
    const auto co =
        db.rows("select id_co_line, save_log, flag_history, date_change from co_line where co = '9'");
    ASSERT_EQ(ext.size(), 1u);
    ASSERT_EQ(co.size(), 1u);
    EXPECT_EQ(ext[0].asInt("SAVE_LOG"), 1);
    EXPECT_EQ(co[0].asInt("FLAG_HISTORY"), 0);
    EXPECT_EQ(co[0].asDate("DATE_CHANGE"), (Date{2024, 2, 29}));
    // Both calls must carry the same pair of ids.
    EXPECT_EQ(db.count("select count(*) from log where id_ext_line = ? and id_co_line = ?",
                       ext[0].asInt("ID_EXT_LINE"), co[0].asInt("ID_CO_LINE")),
              2);
}

struct ConvertCase {
    const char* what;
    // Each entry is SQL text with its own quotes and parentheses, which lets a rule hold NULL as
    // well as a string. Rules are inserted in list order.
    std::vector<const char*>
        rules; // values lists for (mask_original, mask_convert, co, flag_convert, flag_direction)
    Call call;
    const char* stored;
};

class ConvertRule : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertRule, RewritesTheStoredNumber) {
    SchemaDatabase db;
    for (const char* values : GetParam().rules)
        db.exec(std::string(
                    "insert into convert_dial_number (dial_number_mask_original, dial_number_mask_convert, "
                    "co, flag_convert, flag_direction) values ") +
                values);
    storeCall(db, GetParam().call);
    EXPECT_EQ(db.row("select dial_number from log").asTrimmed(0), GetParam().stored) << GetParam().what;
}

// With flag_convert 0 the mask must stand at the start, with 1 it may stand anywhere: replacing 12
// by - turns 5123412 into 5-3412. In both precedence cases the winner is inserted second, so
// taking the first row would fail. Only one rule is applied: 8123 becomes 7123, and the rule for 7
// leaves that alone. In the last case 30 new characters and the 13 remaining digits make 43, cut
// to 40.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConvertRule,
    ::testing::Values(
        ConvertCase{
            "at the start", {"('8495', '7495', '1', 0, -1)"}, Call{.number = "84951234567"}, "74951234567"},
        ConvertCase{"start rule does not match inside",
                    {"('123', 'X', '1', 0, -1)"},
                    Call{.number = "84951234567"},
                    "84951234567"},
        ConvertCase{"anywhere, first occurrence only",
                    {"('12', '-', '1', 1, -1)"},
                    Call{.number = "5123412"},
                    "5-3412"},
        ConvertCase{"empty replacement removes the digits",
                    {"('00', NULL, '1', 0, -1)"},
                    Call{.number = "00495"},
                    "495"},
        ConvertCase{"other line", {"('8495', '7495', '2', 0, -1)"}, Call{}, "84951234567"},
        ConvertCase{"empty line means every line", {"('8495', '7495', NULL, 0, -1)"}, Call{}, "74951234567"},
        ConvertCase{"other direction", {"('8495', '7495', '1', 0, 1)"}, Call{}, "84951234567"},
        ConvertCase{
            "matching direction", {"('8495', '7495', '1', 0, 1)"}, Call{.direction = 1}, "74951234567"},
        ConvertCase{"longer original wins",
                    {"('8', 'A', '1', 0, -1)", "('8495', 'B', '1', 0, -1)"},
                    Call{},
                    "B1234567"},
        ConvertCase{"rule of the line wins over every-line rule",
                    {"('8495', 'ALL', NULL, 0, -1)", "('8', 'L1-', '1', 0, -1)"},
                    Call{},
                    "L1-4951234567"},
        ConvertCase{"one rule only",
                    {"('8', '7', '1', 0, -1)", "('7', 'Z', '1', 0, -1)"},
                    Call{.number = "8123"},
                    "7123"},
        ConvertCase{"long result keeps 40 characters",
                    {"('8', '012345678901234567890123456789', '1', 0, -1)"},
                    Call{.number = "81234567890123"},
                    "0123456789012345678901234567891234567890"}));

TEST(InsertLog, GeneratorResetNumbersTheNextCallOne) {
    SchemaDatabase db;
    storeCall(db, Call{});
    storeCall(db, Call{});
    db.commit();
    // With the log emptied first, no stored call can hold an id that is given out again after the
    // reset. The generator then stands at 0, and the next value taken from it is 1.
    db.exec("delete from log");
    db.commit();
    db.exec("SET GENERATOR GEN_ID_LOG TO 0");
    db.commit();
    storeCall(db, Call{});
    EXPECT_EQ(db.row("select id_log from log").asInt(0), 1);
}

// ---------------------------------------------------------------------------------------------
// History of lines and extensions
// ---------------------------------------------------------------------------------------------

TEST(LineHistory, EachVisibleChangeKeepsThePreviousVersionNewestFirst) {
    SchemaDatabase db;
    // The id is fixed because the current row keeps it through every edit. The earlier values move
    // to new rows with flag_history 1 that point back to 50 through id_co_line_history.
    db.exec("insert into co_line (id_co_line, co, operator, date_change) values (50, '1', 'First', "
            "'2024-01-01')");
    db.exec("update co_line set operator = 'Second' where id_co_line = 50");
    db.exec("update co_line set operator = 'Third', date_change = '2024-03-01' where id_co_line = 50");
    db.exec("update co_line set operator = 'Third' where id_co_line = 50"); // nothing visible changes

    EXPECT_EQ(db.row("select operator from co_line where id_co_line = 50 and flag_history = 0").asTrimmed(0),
              "Third");
    // Three updates ran, but the last one set the same operator, so two versions remain. Later
    // versions get higher ids, which is why descending ids list the newest first.
    const auto history = db.rows("select operator, date_change from co_line where flag_history=1 and "
                                 "id_co_line_history=? order by id_co_line desc",
                                 50);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].asTrimmed(0), "Second");
    EXPECT_EQ(history[1].asTrimmed(0), "First");
    EXPECT_EQ(history[1].asDate(1), (Date{2024, 1, 1}));
    EXPECT_EQ(db.count("select count(*) from co_line where flag_history=0"), 1);
}

TEST(LineHistory, ExtensionChangesKeepHistoryAndDeletingTheCurrentTakesItsHistory) {
    SchemaDatabase db;
    db.exec("insert into ext_line (id_ext_line, ext, name, department) values (60, '101', 'Ann', 'Sales')");
    // Department and note both count as visible changes, so the two updates leave two history
    // rows.
    db.exec("update ext_line set department = 'Support' where id_ext_line = 60");
    db.exec("update ext_line set note = 'moved' where id_ext_line = 60");
    EXPECT_EQ(db.count("select count(*) from ext_line where flag_history=1 and id_ext_line_history=?", 60),
              2);
    // The condition matches the current row only, as the history rows have ids of their own. An
    // empty table therefore proves that they went with it.
    db.exec("delete from ext_line where id_ext_line = 60");
    EXPECT_EQ(db.count("select count(*) from ext_line"), 0);
}

TEST(LineHistory, LineWithCallsCannotBeDeleted) {
    SchemaDatabase db;
    storeCall(db, Call{});
    EXPECT_THROW(db.exec("delete from co_line where co = '1'"), ats::db::DbError);
}

// ---------------------------------------------------------------------------------------------
// C and Z
// ---------------------------------------------------------------------------------------------

TEST(Functions, CAndZReplaceNull) {
    SchemaDatabase db;
    // The table rdb$database has exactly one row, which makes it handy for evaluating expressions.
    // The padded text shows that C does not trim, and -1 that Z leaves negative numbers as they
    // are.
    const auto r = db.row("select C(null), C('abc'), C(' a '), Z(null), Z(5), Z(-1) from rdb$database");
    EXPECT_EQ(r.asString(0), "");
    EXPECT_FALSE(r.isNull(0));
    EXPECT_EQ(r.asString(1), "abc");
    EXPECT_EQ(r.asString(2), " a ");
    EXPECT_EQ(r.asInt(3), 0);
    EXPECT_FALSE(r.isNull(3));
    EXPECT_EQ(r.asInt(4), 5);
    EXPECT_EQ(r.asInt(5), -1);
}

TEST(Functions, ZReadsTheDirectionOfTheLastTransferredCall) {
    SchemaDatabase db;
    // The direction goes in as NULL and the transfer flag as 1, so the query below finds this call
    // and Z has to answer 0 instead of null.
    db.exec("EXECUTE PROCEDURE SP_INSERT_LOG ('2024-03-07', '10:00', '101', '1', '123', '00:00:10', NULL, "
            "'', NULL, "
            "NULL, 1, 1)");
    const auto r =
        db.row("select first 1 Z(flag_direction) from log where (id_co_line = (select first 1 id_co_line "
               "from co_line where co=?)) and (flag_transfer=1) order by id_log desc",
               "1");
    EXPECT_EQ(r.asInt(0), 0);
}

} // namespace
