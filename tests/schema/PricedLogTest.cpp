// sp_select_log: filters, directions, price items, holidays, currencies and validity dates.

#include "tests/schema/SchemaDatabase.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

using ats::db::Date;
using ats::db::Row;
using ats::db::Time;
using ats::test::SchemaDatabase;

// Runs the insert procedure with its twelve arguments in positional order. Only the parameters
// vary between tests; the empty and constant arguments are the same for each stored call.
// Direction 0 is outgoing and 1 is incoming, so a caller that omits it stores an outgoing call.
void storeCall(SchemaDatabase& db, Date date, Time time, const char* ext, const char* co, const char* number,
               Time duration, int direction = 0) {
    db.exec("EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", date, time, ext, co,
            number, duration, std::nullopt, "", std::nullopt, direction, 0, 1);
}

// A default Filter selects all calls of March 2024. It must stay an aggregate, and its fields must
// keep their order, because the cases below use designated initializers, which C++ accepts only in
// declaration order. In the text fields "-1" and an empty string both mean no restriction.
struct Filter {
    Date dateBegin{2024, 3, 1};
    Date dateEnd{2024, 3, 31};
    Time timeBegin{0, 0, 0};
    Time timeEnd{23, 59, 59};
    const char* ext = "-1";
    const char* department = "-1";
    const char* co = "-1";
    const char* op = "-1";
    // An SQL pattern, so a prefix needs its own percent sign, as in "8495%".
    const char* mask = "";
    int direction = -1;
    int transfer = -1;
    int answer = -1;
    const char* accCode = "-1";
    const char* plan = "-1";
};

// Returns the rows keyed by trimmed dialled number, so a test can look up one call whatever order
// the procedure returns.
std::map<std::string, Row> selectLog(SchemaDatabase& db, const Filter& f) {
    // emplace keeps the first row of a repeated number and drops the others. Tests must therefore
    // give each call its own number, or a size check would count numbers and not calls.
    std::map<std::string, Row> byNumber;
    // The fourteen values are bound by position, so their order here has to follow the parameters
    // of the procedure.
    for (auto& row :
         db.rows("select * from sp_select_log (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) WHERE (1=1)",
                 f.dateBegin, f.dateEnd, f.timeBegin, f.timeEnd, f.ext, f.department, f.co, f.op, f.mask,
                 f.direction, f.transfer, f.answer, f.accCode, f.plan))
        byNumber.emplace(row.asTrimmed("DIAL_NUMBER"), row);
    return byNumber;
}

// Two lines, two extensions, two plans, a holiday and eight calls (one outside March).
void seedOffice(SchemaDatabase& db) {
    // The 5 uncounted seconds apply wherever neither the price item nor the line sets its own. The
    // colour 255 is what the row of a number listed in events should carry.
    db.exec(
        "update updater$program_settings set dontusefirstseconds = 5, color_font_log_called_numbers = 255");
    db.exec("insert into co_line (id_co_line, co, name, operator) values (100, '1', 'L1', 'OpA')");
    // The explicit 0 is a value of its own and overrides the program's 5 seconds. With 5 the 90 s
    // call on this line would cost 85 * 3 / 60 = 4.25 instead of the expected 4.5.
    db.exec("insert into co_line (id_co_line, co, name, operator, type_tariffication, dontusefirstseconds) "
            "values (101, '2', 'L2', 'OpB', 1, 0)");
    db.exec("insert into ext_line (id_ext_line, ext, name, department) values (200, '101', 'Ann', 'Sales')");
    db.exec(
        "insert into ext_line (id_ext_line, ext, name, department) values (201, '102', 'Bob', 'Support')");
    db.exec("insert into price (id_price, name) values (10, 'Main')");
    db.exec("insert into price (id_price, name) values (11, 'Mobile')");
    // Both codes are prefixes of 84951234567, which makes the choice of the longer one visible,
    // while 88120000000 matches only this one. The number 12345 matches no code at all.
    db.exec("insert into tariff (code, name, id_price) values ('8', 'Intercity', 10)");
    db.exec("insert into tariff (code, name, id_price) values ('8495', 'Moscow', 10)");
    db.exec("insert into tariff (code, name, id_price, mobil_phone, color_font) values ('89', 'Cell', 11, 1, "
            "16711680)");
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
            "type_tariffication) "
            "values (10, 1, 5, '00:00', '23:59:59', 2, 0)");
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
            "type_tariffication) "
            "values (10, 6, 7, '00:00', '23:59:59', 1, 0)");
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, co) "
            "values (10, 1, 7, '00:00', '23:59:59', 3, '2')");
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
            "type_tariffication, "
            "sec_begin, sec_end) values (11, 1, 7, '00:00', '23:59:59', 5, 23, 0, 60)");
    // A NULL sec_end leaves the range open, so this item takes over from the previous one at 61
    // seconds with no upper limit.
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
            "type_tariffication, "
            "sec_begin, sec_end) values (11, 1, 7, '00:00', '23:59:59', 9, 23, 61, NULL)");
    // The days value is the weekday the date is priced as. 8 March 2024 is a Friday, so without
    // this row the call would get the item for days 1 to 5 at 2 a minute; as day 7 it gets the one
    // at 1.
    db.exec("insert into holiday (day_holiday, month_holiday, days) values (8, 3, 7)");
    // Only one of the two mobile numbers is listed, so the other shows that the colour stays NULL
    // for the rest.
    db.exec("insert into events (dial_number) values ('89161234567')");

    storeCall(db, {2024, 3, 7}, {10, 0, 0}, "101", "1", "84951234567", {0, 2, 5});
    storeCall(db, {2024, 3, 8}, {11, 0, 0}, "101", "1", "88120000000", {0, 1, 30});
    storeCall(db, {2024, 3, 9}, {12, 0, 0}, "102", "2", "84950000000", {0, 1, 30});
    storeCall(db, {2024, 3, 7}, {12, 0, 0}, "101", "1", "89161234567", {0, 0, 45});
    storeCall(db, {2024, 3, 7}, {12, 30, 0}, "101", "1", "89167654321", {0, 2, 0});
    storeCall(db, {2024, 3, 7}, {13, 0, 0}, "101", "1", "12345", {0, 1, 0});
    // The only incoming call. It has the same 8495 prefix as an outgoing one, so a direction is
    // found but no item prices it.
    storeCall(db, {2024, 3, 7}, {14, 0, 0}, "101", "1", "84951112233", {0, 3, 0}, 1);
    // Lies before the default range and must not appear in results that use it. Its time of 10:00
    // also fits the midnight case, where the date alone keeps it out.
    storeCall(db, {2024, 2, 1}, {10, 0, 0}, "101", "1", "84959999999", {0, 1, 0});
}

// One expected result row. An empty type stands for a NULL column, which differs from 0, the
// per-minute type.
struct PricedCase {
    const char* number;
    const char* direction; // TFONAME, nullptr when none
    int days;
    std::optional<int> type; // TYPE_TARIFFICATION
    // The rate of the winning item: for types 0 and 1 it is per minute, even when seconds are
    // charged. For type 23 the amount equals the rate whatever the length, so the 120 s call costs
    // 9 and not 18.
    double price;
    double summa;
    // Minutes started after the uncounted seconds are taken off: 2:05 is 125 - 5 = 120 s, hence 2,
    // while 1:30 is 85 s and also gives 2.
    int roundMinutes;
};

// All cases share one database and one query result, both made before the first case and only read
// afterwards. A case that changed either would affect the ones after it.
class PricedCall : public ::testing::TestWithParam<PricedCase> {
protected:
    static void SetUpTestSuite() {
        s_db = new SchemaDatabase;
        seedOffice(*s_db);
        s_rows = new std::map<std::string, Row>(selectLog(*s_db, Filter{}));
    }
    static void TearDownTestSuite() {
        delete s_rows;
        delete s_db;
    }
    static SchemaDatabase* s_db;
    static std::map<std::string, Row>* s_rows;
};
SchemaDatabase* PricedCall::s_db = nullptr;
std::map<std::string, Row>* PricedCall::s_rows = nullptr;

TEST_P(PricedCall, IsPricedByTheWinningItem) {
    const PricedCase& c = GetParam();
    // An ASSERT, because at() on the next line would throw for a missing number and hide which one
    // it was.
    ASSERT_TRUE(s_rows->contains(c.number)) << c.number;
    const Row& r = s_rows->at(c.number);
    // The null case is split off because a null pointer cannot be compared with a string.
    if (c.direction == nullptr)
        EXPECT_TRUE(r.isNull("TFONAME"));
    else
        EXPECT_EQ(r.asTrimmed("TFONAME"), c.direction);
    EXPECT_EQ(r.asInt("DAYS"), c.days);
    if (c.type)
        EXPECT_EQ(r.asInt("TYPE_TARIFFICATION"), *c.type);
    else
        EXPECT_TRUE(r.isNull("TYPE_TARIFFICATION"));
    EXPECT_NEAR(r.asDouble("PRICE"), c.price, 1e-9);
    EXPECT_NEAR(r.asDouble("SUMMA"), c.summa, 1e-9);
    EXPECT_EQ(r.asInt("DURATION_ROUNDMINUTES"), c.roundMinutes);
}

INSTANTIATE_TEST_SUITE_P(Office, PricedCall,
                         ::testing::Values(
                             // Thursday; "8495" wins over "8"; per minute with the program-wide 5 uncounted
                             // seconds: 2:05 is 2 minutes.
                             PricedCase{"84951234567", "Moscow", 4, 0, 2, 4, 2},
                             // 8 March is a holiday counted as Sunday: the weekend item.
                             PricedCase{"88120000000", "Intercity", 7, 0, 1, 2, 2},
                             // Saturday on line 2: the item of that line wins over the weekend item for every
                             // line; the item has no type or uncounted seconds, so the line's per-second type
                             // and 0 seconds apply: 90 s at 3 a minute.
                             PricedCase{"84950000000", "Moscow", 6, 1, 3, 4.5, 2},
                             // Type 23 by seconds range: 45 s falls in 0..60, 120 s in 61..
                             PricedCase{"89161234567", "Cell", 4, 23, 5, 5, 1},
                             PricedCase{"89167654321", "Cell", 4, 23, 9, 9, 2},
                             // No direction: listed, priced 0.
                             PricedCase{"12345", nullptr, 4, std::nullopt, 0, 0, 1},
                             // Incoming call: the plan has outgoing items only.
                             PricedCase{"84951112233", "Moscow", 4, std::nullopt, 0, 0, 3}));

// Seven of the eight seeded calls fall in March. The mobile call is used for the columns because
// it fills the most of them: extension, line, direction colour, plan and called-number colour.
TEST(PricedLog, EveryFilterAtAllReturnsTheWholeRangeWithItsColumns) {
    SchemaDatabase db;
    seedOffice(db);
    const auto rows = selectLog(db, Filter{});
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_FALSE(rows.contains("84959999999"));

    const Row& r = rows.at("89161234567");
    EXPECT_EQ(r.asTrimmed("EXT"), "101");
    EXPECT_EQ(r.asTrimmed("USERNAME"), "Ann");
    EXPECT_EQ(r.asTrimmed("DEPARTMENT"), "Sales");
    EXPECT_EQ(r.asTrimmed("CO"), "1");
    EXPECT_EQ(r.asTrimmed("CONAME"), "L1");
    EXPECT_EQ(r.asTrimmed("OPERATOR"), "OpA");
    EXPECT_EQ(r.asInt("MOBIL_PHONE"), 1);
    EXPECT_EQ(r.asInt("COLOR_FONT"), 16711680);
    EXPECT_EQ(r.asInt("ID_PRICE"), 11);
    EXPECT_EQ(r.asTrimmed("PRICE_NAME"), "Mobile");
    EXPECT_EQ(r.asInt("COLOR_FONT_LOG_CALLED_NUMBER"), 255);
    EXPECT_TRUE(rows.at("89167654321").isNull("COLOR_FONT_LOG_CALLED_NUMBER"));
}

struct FilterCase {
    const char* what;
    Filter filter;
    std::set<std::string> numbers;
};

// Unlike PricedCall, each case seeds a database of its own, since the filter under test goes into
// the query itself.
class LogFilter : public ::testing::TestWithParam<FilterCase> {};

// Compares sets, so a missing call and an extra call both fail, and row order does not matter.
TEST_P(LogFilter, SelectsTheMatchingCalls) {
    SchemaDatabase db;
    seedOffice(db);
    std::set<std::string> found;
    for (const auto& [number, row] : selectLog(db, GetParam().filter))
        found.insert(number);
    EXPECT_EQ(found, GetParam().numbers) << GetParam().what;
}

// The seven March numbers in the order seedOffice stores them; G is the incoming one.
const std::string A = "84951234567", B = "88120000000", C = "84950000000", D = "89161234567",
                  E = "89167654321", F = "12345", G = "84951112233";

// Both ends of a time range count: E at 12:30:00 is inside 11:30 to 12:30, while B at 11:00 is
// not. When the begin is later than the end the range wraps, so 23:00 to 10:30 takes A at 10:00.
// No seeded call is unanswered, hence the empty set.
INSTANTIATE_TEST_SUITE_P(
    Filters, LogFilter,
    ::testing::Values(
        FilterCase{"one day", Filter{.dateBegin = {2024, 3, 8}, .dateEnd = {2024, 3, 8}}, {B}},
        FilterCase{"extension", Filter{.ext = "200"}, {A, B, D, E, F, G}},
        FilterCase{"department", Filter{.department = "Support"}, {C}},
        FilterCase{"line", Filter{.co = "101"}, {C}},
        FilterCase{"operator", Filter{.op = "OpA"}, {A, B, D, E, F, G}},
        FilterCase{"number mask", Filter{.mask = "8495%"}, {A, C, G}},
        FilterCase{"incoming", Filter{.direction = 1}, {G}},
        FilterCase{"outgoing", Filter{.direction = 0}, {A, B, C, D, E, F}},
        FilterCase{"unanswered only", Filter{.answer = 0}, {}},
        FilterCase{"plan", Filter{.plan = "11"}, {D, E}},
        FilterCase{"time of day", Filter{.timeBegin = {11, 30, 0}, .timeEnd = {12, 30, 0}}, {C, D, E}},
        FilterCase{
            "time range across midnight", Filter{.timeBegin = {23, 0, 0}, .timeEnd = {10, 30, 0}}, {A}},
        FilterCase{"empty texts mean all",
                   Filter{.ext = "", .department = "", .co = "", .op = "", .accCode = "", .plan = ""},
                   {A, B, C, D, E, F, G}}));

// ---------------------------------------------------------------------------------------------
// Currencies, validity dates, line versions
// ---------------------------------------------------------------------------------------------

TEST(PricedLog, ItemInACurrencyIsConvertedByTheRateInEffectAtTheCall) {
    SchemaDatabase db;
    db.exec("insert into price (id_price, name) values (12, 'Euro')");
    db.exec("insert into tariff (code, name, id_price) values ('7', 'Abroad', 12)");
    db.exec("insert into currency (id_currency, name) values (1, 'EUR')");
    db.exec("insert into currency_rate (id_currency, rate, date_change, id_user) values "
            "(1, 100, '2024-01-01 00:00:00', (select min(id_user) from users))");
    db.exec(
        "insert into currency_rate (id_currency, rate, date_change) values (1, 110, '2024-03-05 12:00:00')");
    // Type 23 charges the price once, so the amount is just price times rate. The item carries its
    // own type, and the test needs no line record.
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
            "type_tariffication, "
            "id_currency) values (12, 1, 7, '00:00', '23:59:59', 1.5, 23, 1)");
    storeCall(db, {2024, 3, 1}, {10, 0, 0}, "101", "1", "7001", {0, 1, 0});
    storeCall(db, {2024, 3, 5}, {11, 0, 0}, "101", "1", "7002", {0, 1, 0});
    storeCall(db, {2024, 3, 5}, {13, 0, 0}, "101", "1", "7003", {0, 1, 0});
    storeCall(db, {2023, 12, 1}, {10, 0, 0}, "101", "1", "7004", {0, 1, 0});

    // Only the start moves back, to let in the 2023 call; the end stays at 31 March.
    const auto rows = selectLog(db, Filter{.dateBegin = {2023, 1, 1}});
    const std::pair<const char*, double> expected[] = {
        {"7001", 150}, {"7002", 150}, {"7003", 165}, {"7004", 150}};
    for (const auto& [number, summa] : expected) {
        EXPECT_NEAR(rows.at(number).asDouble("SUMMA"), summa, 1e-9) << number;
        // The price column is converted as well, so for this type it equals the amount.
        EXPECT_NEAR(rows.at(number).asDouble("PRICE"), summa, 1e-9) << number;
    }
}

TEST(PricedLog, ItemValidOnTheCallsDateWinsAndTheEarliestCoversOlderCalls) {
    SchemaDatabase db;
    db.exec("insert into price (id_price, name) values (13, 'Dated')");
    db.exec("insert into tariff (code, name, id_price) values ('6', 'Dated', 13)");
    // The newer item is inserted first, so a result that followed insertion order instead of
    // date_change would show up.
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
            "type_tariffication, "
            "date_change) values (13, 1, 7, '00:00', '23:59:59', 2, 23, '2024-03-05')");
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
            "type_tariffication, "
            "date_change) values (13, 1, 7, '00:00', '23:59:59', 1, 23, '2024-01-01')");
    storeCall(db, {2024, 3, 7}, {10, 0, 0}, "101", "1", "6001", {0, 1, 0});
    // Falls on the very day the newer item starts, which already counts as valid, so it costs 2.
    storeCall(db, {2024, 3, 5}, {10, 0, 0}, "101", "1", "6002", {0, 1, 0});
    storeCall(db, {2024, 2, 1}, {10, 0, 0}, "101", "1", "6003", {0, 1, 0});
    // Older than both items; the earliest one still prices it, at 1, instead of leaving it at 0.
    storeCall(db, {2023, 6, 1}, {10, 0, 0}, "101", "1", "6004", {0, 1, 0});

    const auto rows = selectLog(db, Filter{.dateBegin = {2023, 1, 1}});
    const std::pair<const char*, double> expected[] = {{"6001", 2}, {"6002", 2}, {"6003", 1}, {"6004", 1}};
    for (const auto& [number, summa] : expected)
        EXPECT_NEAR(rows.at(number).asDouble("SUMMA"), summa, 1e-9) << number;
}

TEST(PricedLog, EmptyItemTermsFallBackToTheLineVersionOfTheCallsDateThenToTheProgram) {
    SchemaDatabase db;
    db.exec("update updater$program_settings set dontusefirstseconds = 5");
    // No uncounted seconds are given for the line, so the program's 5 apply to both calls.
    db.exec("insert into co_line (id_co_line, co, type_tariffication, date_change) values (102, '3', 0, "
            "'2024-01-01')");
    // Changes the same record instead of adding one. The call of 1 March can be priced per minute
    // only if the former terms remain available after this update.
    db.exec("update co_line set type_tariffication = 1, date_change = '2024-03-05' where id_co_line = 102");
    db.exec("insert into price (id_price, name) values (14, 'Plain')");
    db.exec("insert into tariff (code, name, id_price) values ('5', 'Plain', 14)");
    // The item sets neither type nor seconds, which makes both calls depend on the fallback.
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price) "
            "values (14, 1, 7, '00:00', '23:59:59', 6)");
    storeCall(db, {2024, 3, 1}, {10, 0, 0}, "101", "3", "5001", {0, 0, 30});
    storeCall(db, {2024, 3, 7}, {10, 0, 0}, "101", "3", "5002", {0, 0, 30});

    const auto rows = selectLog(db, Filter{});
    // Before 5 March the line was per minute: 30 s beyond 5 uncounted seconds start one minute.
    EXPECT_EQ(rows.at("5001").asInt("TYPE_TARIFFICATION"), 0);
    // 30 - 5 = 25 s start one minute, at 6 a minute.
    EXPECT_NEAR(rows.at("5001").asDouble("SUMMA"), 6, 1e-9);
    // Since then per second: 25 charged seconds.
    EXPECT_EQ(rows.at("5002").asInt("TYPE_TARIFFICATION"), 1);
    // 25 s at 6 a minute is 25 * 6 / 60 = 2.5.
    EXPECT_NEAR(rows.at("5002").asDouble("SUMMA"), 2.5, 1e-9);
}

} // namespace
