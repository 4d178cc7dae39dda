// Users, rights, login history, plan copies, reference data import and the log exchange procedures.

#include "shared/cnst/Codepage.h"
#include "tests/schema/SchemaDatabase.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ats::db::Date;
using ats::db::Time;
using ats::test::SchemaDatabase;

// The comparison in upper case finds the administrator however the name is written; without such a
// user row() throws and the test stops.
int adminId(SchemaDatabase& db) {
    return db.row("select id_user from users where UPPER(name) = ?", "ADMIN").asInt(0);
}

// The name the rights editor proposes, in the connection's code page.
const std::string kNew = ats::cnst::utf8ToCp1251("Новый");

// Runs in the test's open transaction, so the new user is visible to the queries that follow
// without a commit. The procedure returns one value: the new user's id, or 0 when it refuses.
int executeAddUser(SchemaDatabase& db, int baseUser, const std::string& name) {
    ats::db::Statement statement(db.tx(), "EXECUTE PROCEDURE SP_ADD_USER (?, ?)");
    statement.bind(baseUser, name);
    return statement.executeReturning().asInt(0);
}

TEST(Users, AddingAUserCopiesGroupAndRightsButNoPassword) {
    SchemaDatabase db;
    const int admin = adminId(db);
    db.exec("update users set pass = ? where id_user = ?", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA",
            admin);
    // Gives the administrator a right that differs from the others, and above a password, before
    // copying. A procedure that filled in default rights or took the password along would then be
    // caught.
    db.exec("update security set parametr = '00' where id_user = ? and key_num = 3", admin);

    const int added = executeAddUser(db, admin, "Clerk");
    ASSERT_GT(added, 0);
    const auto user = db.row(
        "select name, pass, group_user, open_logger, date_begin_work from users where id_user = ?", added);
    EXPECT_EQ(user.asTrimmed("NAME"), "Clerk");
    EXPECT_TRUE(user.isNull("PASS"));
    EXPECT_EQ(user.asInt("GROUP_USER"), 0);
    EXPECT_EQ(user.asInt("OPEN_LOGGER"), 1);
    EXPECT_FALSE(user.isNull("DATE_BEGIN_WORK"));
    const char* sameRights = "select count(*) from security a join security b on b.key_str = a.key_str and "
                             "b.kind = a.kind and b.key_num = a.key_num and b.parametr = a.parametr "
                             "where a.id_user = ? and b.id_user = ?";
    // The join also compares parametr, so a right copied with another value drops out of this
    // count. The second count, over the new user alone, shows that no rows were added beyond the
    // nine.
    EXPECT_EQ(db.count(sameRights, admin, added), 9);
    EXPECT_EQ(db.count("select count(*) from security where id_user = ?", added), 9);
}

struct AddUserCase {
    const char* what;
    const char* name;
    // When false the test passes 9999 as the base user instead of the administrator's id.
    bool baseExists;
};

class AddUserRefused : public ::testing::TestWithParam<AddUserCase> {};

TEST_P(AddUserRefused, ReturnsZeroAndChangesNothing) {
    SchemaDatabase db;
    const int admin = adminId(db);
    // Adds the name once so that the case repeating it has something to collide with. The counts
    // are taken after this, so they already include that user and the copied rights.
    ASSERT_GT(executeAddUser(db, admin, kNew), 0);
    const auto users = db.count("select count(*) from users");
    const auto rights = db.count("select count(*) from security");
    EXPECT_EQ(executeAddUser(db, GetParam().baseExists ? admin : 9999, GetParam().name), 0)
        << GetParam().what;
    EXPECT_EQ(db.count("select count(*) from users"), users);
    EXPECT_EQ(db.count("select count(*) from security"), rights);
}

// kNew is defined earlier in this file and lives until the program ends, so the pointer from
// c_str() stays valid while the cases run. The name made of two blanks shows that blanks alone
// count as empty.
INSTANTIATE_TEST_SUITE_P(Names, AddUserRefused,
                         ::testing::Values(AddUserCase{"same name twice", kNew.c_str(), true},
                                           AddUserCase{"name differing in case only", "ADMIN", true},
                                           AddUserCase{"empty name", "  ", true},
                                           AddUserCase{"unknown base user", "Other", false}));

// The insert goes around SP_ADD_USER, so the refusal has to come from the table itself: 'Admin'
// collides with the existing administrator although the letters differ in case.
TEST(Users, UniqueNamesIgnoreCaseForDirectEditsToo) {
    SchemaDatabase db;
    EXPECT_THROW(db.exec("insert into users (name) values ('Admin')"), ats::db::DbError);
}

TEST(Users, RegisteringARightKeepsGrantsAndGrantsNewRightsToAdministratorsOnly) {
    SchemaDatabase db;
    const int admin = adminId(db);
    // The order matters: the clerk is copied first and takes over the administrator's group, then
    // moves to group 2, and only after that does the administrator lose soEditCO.
    const int clerk = executeAddUser(db, admin, "Clerk");
    db.exec("update users set group_user = 2 where id_user = ?", clerk);
    db.exec("update security set parametr = '00' where id_user = ? and key_str = 'soEditCO'", admin);

    db.exec("execute procedure UPDATER$SP_UPDATE_SECURITY('soEditCO',2,1,'Lines')");
    // Registering the same right twice must leave one row per user, which the size checks below
    // confirm for soNew. The administrator gets it as 01, the clerk in group 2 as 00.
    db.exec("execute procedure UPDATER$SP_UPDATE_SECURITY('soNew',2,10,'New right')");
    db.exec("execute procedure UPDATER$SP_UPDATE_SECURITY('soNew',2,10,'New right')");

    const char* right =
        "select parametr, description, key_num from security where id_user = ? and key_str = ? "
        "and kind = 2";
    EXPECT_EQ(db.rows(right, admin, "soEditCO").size(), 1u);
    EXPECT_EQ(db.row(right, admin, "soEditCO").asTrimmed(0), "00"); // the grant stays as it was
    EXPECT_EQ(db.row(right, admin, "soEditCO").asTrimmed(1), "Lines");
    EXPECT_EQ(db.rows(right, clerk, "soNew").size(), 1u);
    EXPECT_EQ(db.row(right, admin, "soNew").asTrimmed(0), "01");
    EXPECT_EQ(db.row(right, clerk, "soNew").asTrimmed(0), "00");
}

TEST(Users, LoginStampsHistoryAndKeepsTheTenNewest) {
    SchemaDatabase db;
    const int admin = adminId(db);
    // Only date_last_login is written; the history rows appear as a consequence of the update.
    // Twelve logins on 1 to 12 March leave the ten from 3 to 12 March, so the two oldest are gone.
    for (int i = 1; i <= 12; ++i)
        db.exec("update users set date_last_login = ? where id_user = ?",
                ats::db::Timestamp{{2024, 3, i}, {9, 0, 0}}, admin);
    const auto history =
        db.rows("select date_login from user_history where id_user = ? order by id_user_history desc", admin);
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history.front().asTimestamp(0).date, (Date{2024, 3, 12}));
    EXPECT_EQ(history.back().asTimestamp(0).date, (Date{2024, 3, 3}));
}

// ---------------------------------------------------------------------------------------------
// Plans
// ---------------------------------------------------------------------------------------------

TEST(Plans, CopyingTwiceWithoutRenamingMakesOneCopy) {
    SchemaDatabase db;
    // Keys come from the generators, as the client takes them.
    const int plan = db.row("select gen_id(gen_id_price, 1) from rdb$database").asInt(0);
    db.exec("insert into price (id_price, name) values (?, 'Main')", plan);
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, co, "
            "type_tariffication, sec_begin, sec_end, date_change, flag_direction) "
            "values (?, 1, 5, '08:00', '19:59:59', 2.5, '1', 23, 0, 60, '2024-01-01', 1)",
            plan);
    // This item leaves out co, the tariffication type, the seconds and the direction, so the copy
    // is also tried on columns that were not given.
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price) "
            "values (?, 6, 7, '00:00', '23:59:59', 1)",
            plan);

    const auto first = db.row("select new_id_price from sp_copy_price (?, ?)", plan, "___NEW PLAN___");
    ASSERT_FALSE(first.isNull(0));
    const int copy = first.asInt(0);
    EXPECT_NE(copy, plan);
    // Columns that may be null are compared with "is not distinct from", which treats two nulls as
    // equal. A plain equals sign would yield unknown for them and drop a correctly copied item
    // from the count.
    const char* sameItems =
        "select count(*) from price_item a join price_item b on b.day_begin = a.day_begin and "
        "b.day_end = a.day_end and b.time_begin = a.time_begin and b.time_end = a.time_end and "
        "b.price = a.price and b.co is not distinct from a.co and b.type_tariffication is not "
        "distinct from a.type_tariffication and b.sec_end is not distinct from a.sec_end and "
        "b.date_change is not distinct from a.date_change and b.flag_direction is not distinct "
        "from a.flag_direction where a.id_price = ? and b.id_price = ?";
    EXPECT_EQ(db.count(sameItems, plan, copy), 2);

    // The first copy still bears the proposed name, so the second call makes nothing and reports
    // it as null or 0. The totals stay at two plans with two items each.
    const auto second = db.row("select new_id_price from sp_copy_price (?, ?)", plan, "___NEW PLAN___");
    EXPECT_TRUE(second.isNull(0) || second.asInt(0) == 0);
    EXPECT_EQ(db.count("select count(*) from price"), 2);
    EXPECT_EQ(db.count("select count(*) from price_item"), 4);
}

// ---------------------------------------------------------------------------------------------
// Reference data import (every value as text, as the client reads it from a file)
// ---------------------------------------------------------------------------------------------

TEST(Import, ExistingKeysAreUpdatedAndLineChangesKeepHistory) {
    SchemaDatabase db;
    const char* tariff = "EXECUTE PROCEDURE SP_IMPORT_TARIFF (?, ?, ?, ?, ?, ?, ?)";
    db.exec(tariff, "8495", "Moscow", "Main", "0", "16711680", "0", std::nullopt);
    // The same code comes again with other values: the name, mobile flag and second name are
    // replaced, and the empty colour text clears the stored 16711680 to null. The plan named Main
    // is found again, not created twice.
    db.exec(tariff, "8495", "Moskva", "Main", "1", "", "0", "city");
    const auto t = db.row("select t.name, t.name2, t.mobil_phone, t.color_font, p.name from tariff t "
                          "join price p on p.id_price = t.id_price");
    EXPECT_EQ(t.asTrimmed(0), "Moskva");
    EXPECT_EQ(t.asTrimmed(1), "city");
    EXPECT_EQ(t.asInt(2), 1);
    EXPECT_TRUE(t.isNull(3));
    EXPECT_EQ(db.count("select count(*) from price"), 1);

    const char* line = "EXECUTE PROCEDURE SP_IMPORT_CO_LINE (?, ?, ?, ?, ?, ?)";
    db.exec(line, "1", "4951234567", "OpA", "1", "0", "5");
    // The line and number stay the same while the operator changes, so the OpA row is kept with
    // flag_history 1 and OpB becomes the current row with 0. An empty tariffication type is stored
    // as null.
    db.exec(line, "1", "4951234567", "OpB", "0", "", "");
    EXPECT_EQ(db.count("select count(*) from co_line where flag_history = 0"), 1);
    EXPECT_EQ(db.row("select operator from co_line where flag_history = 1").asTrimmed(0), "OpA");
    const auto current = db.row("select save_log, type_tariffication from co_line where flag_history = 0");
    EXPECT_EQ(current.asInt(0), 0);
    EXPECT_TRUE(current.isNull(1));

    const char* ext = "EXECUTE PROCEDURE SP_IMPORT_EXT_LINE (?, ?, ?, ?)";
    db.exec(ext, "101", "Ann", "Sales", "1");
    // Only the department differs, which is enough to replace the current row; the query looks at
    // flag_history 0 and so must find Support.
    db.exec(ext, "101", "Ann", "Support", "1");
    EXPECT_EQ(db.row("select department from ext_line where flag_history = 0").asTrimmed(0), "Support");

    db.exec("EXECUTE PROCEDURE SP_IMPORT_ACCOUNT_CODE (?, ?)", "12", "Ann");
    db.exec("EXECUTE PROCEDURE SP_IMPORT_ACCOUNT_CODE (?, ?)", "12", "Bob");
    EXPECT_EQ(db.row("select name from account_code where acc_code = '12'").asTrimmed(0), "Bob");
}

TEST(Import, PriceItemsCreateTheirPlanAndCurrencyAndReadCommaDecimals) {
    SchemaDatabase db;
    const char* item = "EXECUTE PROCEDURE SP_IMPORT_PRICE (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    db.exec(item, "Main", "1", "5", "08:00:00", "19:59:59", "1,25", "EUR", "", "0,5", "", "", "", "", "");
    // Plan, days, times and currency repeat the line before, so this updates that item: 1,25
    // becomes 1,5 and two items remain after three imports. The comma is read as the decimal sign,
    // and the next line shows that a point works as well.
    db.exec(item, "Main", "1", "5", "08:00:00", "19:59:59", "1,5", "EUR", "", "0", "2", "10", "", "", "");
    db.exec(item, "Main", "6", "7", "00:00:00", "23:59:59", "0.75", "", "1", "", "23", "", "0", "60",
            "01.02.2024");
    // The left join on currency keeps the third import, which names none, in the result. Sorting
    // by day_begin puts the Monday-style range 1 to 5 first and 6 to 7 second.
    const auto items = db.rows("select i.price, c.name, i.pay_for_start_talk, i.type_tariffication, "
                               "i.dontusefirstseconds, i.date_change, i.co, i.sec_end, i.flag_direction "
                               "from price_item i join price p on p.id_price = i.id_price "
                               "left join currency c on c.id_currency = i.id_currency "
                               "where p.name = 'Main' order by i.day_begin");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_DOUBLE_EQ(items[0].asDouble(0), 1.5);
    EXPECT_EQ(items[0].asTrimmed(1), "EUR");
    EXPECT_EQ(items[0].asInt(3), 2);
    EXPECT_FALSE(items[0].isNull(5)); // an empty date is the day of the import
    EXPECT_DOUBLE_EQ(items[1].asDouble(0), 0.75);
    EXPECT_TRUE(items[1].isNull(1));
    // The day comes first in the text, so 01.02.2024 is 1 February.
    EXPECT_EQ(items[1].asDate(5), (Date{2024, 2, 1}));
    EXPECT_EQ(items[1].asTrimmed(6), "1");
    EXPECT_EQ(items[1].asInt(7), 60);
    EXPECT_EQ(items[1].asInt(8), 0);
    EXPECT_EQ(db.count("select count(*) from currency"), 1);
}

// ---------------------------------------------------------------------------------------------
// Log exchange
// ---------------------------------------------------------------------------------------------

TEST(LogExchange, OldFormatImportStoresThroughTheCallStoreAndExportListsIt) {
    SchemaDatabase db;
    // Puts 000 on the skip list before the imports, so the second of the three lines is not stored
    // and the export lists two calls.
    db.exec("insert into skip_dial_number (dial_number) values ('000')");
    const char* import = "EXECUTE PROCEDURE SP_IMPORT_LOG_101 (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    db.exec(import, "07.03.2024", "10:15:00", "101", "1", "84951234567", "00:01:23", "", "TR", "", "1", "0");
    db.exec(import, "08.03.2024", "11:00:00", "102", "2", "000", "00:00:10", "", "", "", "0", "0");
    db.exec(import, "09.03.2024", "12:00:00", "102", "2", "5551234", "", "77", "", "00:00:07", "0", "1");

    const auto rows = db.rows("select * from sp_export_log_1");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].asDate("DATE_LOG"), (Date{2024, 3, 7}));
    EXPECT_EQ(rows[0].asTime("TIME_LOG"), (Time{10, 15, 0}));
    EXPECT_EQ(rows[0].asTrimmed("EXT"), "101");
    EXPECT_EQ(rows[0].asTrimmed("CO"), "1");
    EXPECT_EQ(rows[0].asTime("DURATION"), (Time{0, 1, 23}));
    // Empty texts in the import become null for the account code and the ring time, but an empty
    // duration becomes 00:00:00, as the second row shows.
    EXPECT_TRUE(rows[0].isNull("ACC_CODE"));
    EXPECT_TRUE(rows[0].isNull("RING_TIME"));
    EXPECT_EQ(rows[0].asInt("FLAG_DIRECTION"), 1);
    EXPECT_EQ(rows[0].asInt("FLAG_ANSWER"), 1);
    EXPECT_EQ(rows[1].asTime("DURATION"), (Time{0, 0, 0}));
    EXPECT_EQ(rows[1].asTrimmed("ACC_CODE"), "77");
    EXPECT_EQ(rows[1].asTime("RING_TIME"), (Time{0, 0, 7}));
    EXPECT_EQ(rows[1].asInt("FLAG_TRANSFER"), 1);
    // The ids rise in the order of import, and the export lists the calls in that order.
    EXPECT_LT(rows[0].asInt("ID_LOG"), rows[1].asInt("ID_LOG"));
}

TEST(LogExchange, ABadValueFailsTheImportLine) {
    SchemaDatabase db;
    // The remaining values have the forms the test above imports, so the date is what fails. The
    // error has to reach the caller as an exception; a line quietly passed over would fail this
    // test.
    EXPECT_THROW(db.exec("EXECUTE PROCEDURE SP_IMPORT_LOG_101 (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         "not a date", "10:00:00", "101", "1", "123", "", "", "", "", "0", "0"),
                 ats::db::DbError);
}

} // namespace
