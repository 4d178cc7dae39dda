// sp_select_log against its first definition: generated offices (lines with histories, codes of
// mixed lengths, holidays, currencies, every tarification type, calls on the boundaries of items,
// dates and durations) must give the very same rows, column by column and in the same order,
// under every kind of filter, from the first PSQL procedure, the faster PSQL procedure and the
// compiled one the schema installs where the engine has the UDR module (as the build's does).
//
// The PSQL procedures come from the update file as its blocks 1.1.0 and 1.3.3 define them
// (existing databases ran them; they are never edited), created beside the schema's own under
// other names.

#include "tests/schema/SchemaDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using ats::db::Date;
using ats::db::Row;
using ats::db::Time;
using ats::test::SchemaDatabase;
using Text = std::optional<std::string>;
using Int = std::optional<int>;

// Fills a database with a generated office and checks that three versions of the pricing procedure
// return identical rows from it. Generator draws the values, generateOffice writes them to the
// tables, filters supplies the parameter sets and priced turns a result into lines of text. For
// each seed the test creates the two PSQL versions beside the installed one, commits, fills the
// office, commits again and compares filter by filter. All versions read the same tables in the
// same database, so a difference can only come from the procedures. Values are drawn in sequence,
// so an added or removed draw changes the data that follows it.
constexpr const char* kFirst = "SP_SELECT_LOG_FIRST";
constexpr const char* kPsql = "SP_SELECT_LOG_PSQL";

class Generator {
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    // Both bounds are included, and low must not exceed high, as the distribution requires.
    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(int percent) { return number(1, 100) <= percent; }
    // The list must not be empty, because its size minus one is the upper bound. The result refers
    // into the list, so with a temporary list it has to be used or copied within the same
    // expression.
    template <typename T> const T& pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(number(0, static_cast<int>(from.size()) - 1))];
    }
    // The first argument is the chance of a null in percent, not of a value: maybe(30, 0, 24) is
    // null in about three of ten cases.
    Int maybe(int percentNull, int low, int high) {
        if (chance(percentNull))
            return std::nullopt;
        return number(low, high);
    }
    // Leading zeros are possible, and a count of 0 gives an empty text, so a code followed by
    // digits(0) stays the bare code.
    std::string digits(int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += static_cast<char>('0' + number(0, 9));
        return text;
    }
    Time time() {
        // These are moments at which price items or filters begin or end, along with their
        // neighbours. The last one has a fraction, so it lies after 23:59:59 but still before
        // midnight.
        static const std::vector<Time> edges = {{0, 0, 0},    {7, 59, 59}, {8, 0, 0},    {12, 30, 0},
                                                {19, 59, 59}, {20, 0, 0},  {23, 59, 59}, {23, 59, 59, 5000}};
        if (chance(30))
            return pick(edges);
        return {number(0, 23), number(0, 59), number(0, 59), chance(10) ? number(1, 9999) : 0};
    }
    Date date(int fromDay, int toDay) { // day 1 is 1 March 2024; others count on from there
        using namespace std::chrono;
        // Counting in sys_days carries over month ends in both directions: day 0 is 29 February,
        // day 32 is 1 April. Negative days are therefore valid arguments.
        const year_month_day day{sys_days{2024y / March / 1} + days{number(fromDay, toDay) - 1}};
        return {int(day.year()), int(unsigned(day.month())), int(unsigned(day.day()))};
    }

private:
    std::mt19937 m_random;
};

// One generated office: the reference data and the calls, straight into the tables.
void generateOffice(SchemaDatabase& db, unsigned seed) {
    Generator g(seed);
    db.exec("update updater$program_settings set dontusefirstseconds = ?, color_font_log_called_numbers = ?",
            g.number(0, 10), g.maybe(30, 1, 0xFFFFFF));

    // Currencies: rates during the month (one of them not positive), a rate only after it, none.
    db.exec("insert into currency (id_currency, name) values (1, 'USD')");
    db.exec("insert into currency (id_currency, name) values (2, 'EUR')");
    db.exec("insert into currency (id_currency, name) values (3, 'CNY')");
    const std::string rate = "insert into currency_rate (id_currency, rate, date_change) values (?, ?, ?)";
    db.exec(rate, 1, 90.5, "2024-03-05 12:00:00");
    db.exec(rate, 1, 91.25, "2024-03-15 00:00:00");
    db.exec(rate, 1, 0.0, "2024-03-20 10:00:00");
    db.exec(rate, 1, 92.75, "2024-03-25 08:00:00");
    db.exec(rate, 2, 99.0, "2024-04-01 00:00:00");
    db.exec(rate, 2, 98.0, "2024-04-02 00:00:00");

    // Lines, half of them with older versions; calls may name a version itself.
    std::vector<int> lineRows;
    std::vector<std::string> codes;
    int lineKey = 100;
    for (int i = 1; i <= 8; ++i) {
        const std::string co = i == 8 ? "12" : std::to_string(i);
        codes.push_back(co);
        const int current = lineKey++;
        db.exec(
            "insert into co_line (id_co_line, co, name, operator, type_tariffication, dontusefirstseconds, "
            "date_change) values (?, ?, ?, ?, ?, ?, ?)",
            current, co, "Line " + co, "Op" + std::to_string(i % 3), g.maybe(30, 0, 24), g.maybe(40, 0, 10),
            g.date(-5, 20));
        lineRows.push_back(current);
        // Lines with an even number get one to three older versions. Their dates are drawn
        // separately from the current row's, so a version may carry a later date than the row that
        // replaced it.
        if (i % 2 == 0)
            for (int h = g.number(1, 3); h > 0; --h) {
                const int version = lineKey++;
                db.exec("insert into co_line (id_co_line, co, name, operator, type_tariffication, "
                        "dontusefirstseconds, date_change, flag_history, id_co_line_history) "
                        "values (?, ?, ?, ?, ?, ?, ?, 1, ?)",
                        version, co, "Old " + co, "Op0", g.maybe(30, 0, 24), g.maybe(40, 0, 10),
                        g.date(-10, 35), current);
                if (g.chance(50))
                    lineRows.push_back(version);
            }
    }
    for (int i = 1; i <= 6; ++i)
        db.exec("insert into ext_line (id_ext_line, ext, name, department) values (?, ?, ?, ?)", 200 + i,
                std::to_string(100 + i), "Person " + std::to_string(i), i % 2 == 0 ? "Sales" : "Support");
    db.exec("insert into account_code (acc_code, name) values ('A1', 'Project one')");
    db.exec("insert into account_code (acc_code, name) values ('A2', 'Project two')");

    // Plans and their items: wrapped day and time ranges, items of one line, of a direction,
    // with validity dates, currencies, second ranges and every tarification type.
    const std::vector<Time> edges = {{0, 0, 0},   {8, 0, 0},    {19, 59, 59}, {20, 0, 0},
                                     {12, 30, 0}, {23, 59, 59}, {7, 59, 59}};
    // Null, empty and blank codes are mixed with real ones, and 99 belongs to no line.
    const std::vector<Text> itemCos = {std::nullopt, "", " ", "1", "2", "12", "4", "99"};
    for (int plan = 1; plan <= 6; ++plan) {
        db.exec("insert into price (id_price, name) values (?, ?)", plan, "Plan " + std::to_string(plan));
        // Plan 6 stays without items although directions may refer to it. The filter for a plan
        // that prices nothing depends on this.
        const int items = plan == 6 ? 0 : g.number(2, 9);
        for (int i = 0; i < items; ++i) {
            const int secBegin = g.number(0, 120);
            // Adding thirds gives prices without a finite decimal form, so procedures that round
            // differently would disagree. The end of the second range is counted from its start,
            // so a range with both ends is not reversed, while either end may be null.
            db.exec(
                "insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
                "id_currency, co, pay_for_start_talk, type_tariffication, dontusefirstseconds, sec_begin, "
                "sec_end, date_change, flag_direction) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                plan, g.number(1, 7), g.number(1, 7), g.chance(50) ? g.pick(edges) : g.time(),
                g.chance(50) ? g.pick(edges) : g.time(), g.number(1, 500) / 100.0 + g.number(0, 2) / 3.0,
                g.chance(70) ? Int() : Int(g.number(1, 3)), g.pick(itemCos),
                g.chance(50) ? std::nullopt : std::optional<double>(g.number(0, 3) * 0.35),
                g.maybe(25, 0, 24), g.maybe(50, 0, 10), g.chance(50) ? Int() : Int(secBegin),
                g.chance(50) ? Int() : Int(secBegin + g.number(0, 300)),
                g.chance(50) ? std::nullopt : std::optional<Date>(g.date(-40, 45)), g.maybe(50, 0, 1));
        }
    }

    // Directions: nested codes of every length from 1 to 8, some without a plan.
    std::vector<std::string> directions = {"8",  "84",  "849",  "8495", "84951",
                                           "89", "891", "8916", "7",    "700000"};
    for (int i = 0; i < 25; ++i)
        directions.push_back(g.pick(std::vector<std::string>{"8", "84", "89", "3", "7"}) +
                             g.digits(g.number(1, 6)));
    // Drawn codes can repeat each other or the fixed ones. Since unique removes only equal
    // neighbours, the list has to be sorted first; after that each code is inserted once.
    std::sort(directions.begin(), directions.end());
    directions.erase(std::unique(directions.begin(), directions.end()), directions.end());
    for (const auto& code : directions)
        db.exec("insert into tariff (code, name, name2, id_price, mobil_phone, color_font) values (?, ?, ?, "
                "?, ?, ?)",
                code, "Direction " + code, g.chance(50) ? Text() : Text("Second " + code), g.maybe(15, 1, 6),
                g.number(0, 1), g.maybe(50, 0, 0xFFFFFF));

    // Holidays: a day counted as another weekday, one counted twice, one with no weekday.
    const std::string holiday = "insert into holiday (day_holiday, month_holiday, days) values (?, ?, ?)";
    db.exec(holiday, g.number(1, 31), 3, g.number(1, 7));
    db.exec(holiday, 8, 3, 7);
    // This second row for 8 March draws from 1 to 6, so it always names another weekday than the 7
    // above.
    db.exec(holiday, 8, 3, g.number(1, 6));
    db.exec(holiday, g.number(1, 31), 3, Int());
    db.exec(holiday, 1, 3, 6);

    // Calls, some on the edges of the month.
    std::vector<std::string> numbers;
    for (int i = 0; i < 400; ++i) {
        Text number;
        // Six numbers in ten start with a known code. The others are random digits, null or empty,
        // a code with blanks around it, or only the first digit of a code, which may be too short
        // to match its direction.
        const int kind = g.number(0, 9);
        if (kind <= 5)
            number = g.pick(directions) + g.digits(g.number(0, 8));
        else if (kind == 6)
            number = g.digits(g.number(1, 12));
        else if (kind == 7)
            number = g.chance(50) ? Text() : Text("");
        else if (kind == 8)
            number = " " + g.pick(directions) + g.digits(3) + "  ";
        else
            number = g.pick(directions).substr(0, 1);
        // Watched numbers are taken from the calls, so each has a call to match. They are
        // collected here and inserted after the loop.
        if (number && g.chance(5))
            numbers.push_back(*number);
        Text duration;
        if (!g.chance(5)) {
            // About three in ten durations sit on or next to a whole minute or just below the
            // hour, where rounding up to minutes changes its result. The others go up to two
            // hours.
            const int seconds = g.chance(30)
                                    ? g.pick(std::vector<int>{0, 1, 5, 59, 60, 61, 119, 120, 121, 3599})
                                    : g.number(0, 7200);
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                          seconds % 60);
            duration = text;
        }
        // Days -1 to 32 run from 28 February to 1 April, so some calls fall just outside March.
        // Account code A9 has no row of its own, and the extension or line may be null, which
        // gives the procedures calls with nothing to join.
        db.exec(
            "insert into log (id_log, date_log, time_log, id_ext_line, id_co_line, dial_number, duration, "
            "acc_code, cd, ring_time, flag_direction, flag_transfer, flag_answer) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            1000 + i, g.date(-1, 32), g.time(), g.maybe(10, 201, 206),
            g.chance(8) ? Int() : Int(g.pick(lineRows)), number, duration,
            g.pick(std::vector<Text>{std::nullopt, "A1", "A2", "A9"}), g.chance(20) ? "1" : "",
            g.chance(50) ? Text() : Text("00:00:07"), g.maybe(10, 0, 1), g.number(0, 1), g.number(0, 1));
    }
    for (const auto& watched : numbers)
        db.exec("insert into events (dial_number) values (?)", watched);
}

// After the description, the members stand in the order of the procedure's parameters, and one
// filter below is filled by position, so a new member must keep to that order. Keys are held as
// text, which allows blanks and values that are no number. The defaults select the whole of March.
struct Filter {
    const char* what;
    Text dateBegin = "2024-03-01";
    Text dateEnd = "2024-03-31";
    Text timeBegin = "00:00";
    Text timeEnd = "23:59:59";
    Text ext = "-1";
    Text department = "-1";
    Text co = "-1";
    Text op = "-1";
    Text mask = "";
    Int direction = -1;
    Int transfer = -1;
    Int answer = -1;
    Text accCode = "-1";
    Text plan = "-1";
};

const std::vector<Filter>& filters() {
    // The list is built once, on the first call. The test for bad keys picks filters 0 and 3 by
    // position, so new ones belong at the end.
    static const std::vector<Filter> all = [] {
        std::vector<Filter> f(15);
        f[0].what = "everything of March";
        f[1] = {"no bounds at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt,       std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt,       std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        f[2].what = "a night across midnight";
        f[2].timeBegin = "20:00";
        f[2].timeEnd = "07:59:59";
        f[3].what = "one extension";
        f[3].ext = "203";
        f[4].what = "one department";
        f[4].department = "Sales";
        f[5].what = "one line";
        f[5].co = "104";
        f[6].what = "one operator";
        f[6].op = "Op1";
        f[7].what = "numbers by mask";
        f[7].mask = "84%";
        f[8].what = "incoming";
        f[8].direction = 1;
        f[9].what = "transferred, unanswered";
        f[9].transfer = 1;
        f[9].answer = 0;
        f[10].what = "one account code";
        f[10].accCode = "A1";
        f[11].what = "one plan";
        f[11].plan = "2";
        f[12].what = "a plan that prices nothing";
        f[12].plan = "6";
        f[13].what = "first days, blanks for all";
        // Blank, empty and padded -1 values must all be taken as no restriction, so only the
        // shorter date range narrows this result.
        f[13].dateEnd = "2024-03-09";
        f[13].ext = " ";
        f[13].co = "";
        f[13].plan = " -1 ";
        f[14].what = "outgoing of one line and plan at day";
        f[14].direction = 0;
        f[14].co = "101";
        f[14].plan = "1";
        f[14].timeBegin = "08:00";
        f[14].timeEnd = "19:59:59";
        return f;
    }();
    return all;
}

// Every column of every row as text, in the procedure's order.
std::vector<std::string> priced(SchemaDatabase& db, const std::string& procedure, const Filter& f) {
    std::vector<std::string> lines;
    for (const Row& row :
         db.rows("select * from " + procedure + " (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", f.dateBegin,
                 f.dateEnd, f.timeBegin, f.timeEnd, f.ext, f.department, f.co, f.op, f.mask, f.direction,
                 f.transfer, f.answer, f.accCode, f.plan)) {
        std::string line;
        // The column names are part of the text, so a missing, renamed or moved column counts as a
        // difference. A null is written out and cannot be mistaken for an empty value.
        for (int c = 0; c < row.columnCount(); ++c)
            line += row.columnName(c) + "=" + (row.isNull(c) ? "<null>" : row.asString(c)) + "; ";
        lines.push_back(std::move(line));
    }
    return lines;
}

class PricedLogDifferential : public ::testing::TestWithParam<unsigned> {};

TEST_P(PricedLogDifferential, GivesTheRowsOfTheFirstDefinition) {
    SchemaDatabase db;
    db.exec(ats::test::selectLogDefinition("1 1 0", kFirst));
    db.exec(ats::test::selectLogDefinition("1 3 3", kPsql));
    db.commit();
    // If the installed procedure were a PSQL one, the comparison below could pass without ever
    // running compiled code. The engine name is null for procedures written in PSQL.
    ASSERT_EQ(
        db.row("select trim(rdb$engine_name) from rdb$procedures where rdb$procedure_name = 'SP_SELECT_LOG'")
            .optString(0),
        std::optional<std::string>("UDR"))
        << "the build's engine root has the UDR module: the schema's sp_select_log is the compiled one";
    generateOffice(db, GetParam());
    db.commit();

    std::size_t pricedRows = 0;
    for (const Filter& f : filters()) {
        const auto expected = priced(db, kFirst, f);
        for (const char* procedure : {kPsql, "SP_SELECT_LOG"}) {
            const auto actual = priced(db, procedure, f);
            // The sizes are compared first because the loop below indexes both lists. The test
            // ends at the first difference, and the message names the procedure, the filter and
            // the row.
            ASSERT_EQ(actual.size(), expected.size()) << procedure << ": " << f.what;
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(actual[i], expected[i]) << procedure << ": " << f.what << ", row " << i;
        }
        // Only the rows of the first definition are added up, once for each filter. The sum shows
        // at the end that the comparisons were not made on empty results.
        pricedRows += expected.size();
    }
    // The offices are big enough to mean something: most calls fall in March.
    EXPECT_GT(pricedRows, 1000u);
}

// A filter that is no number fails the same way in each, and the compiled procedure can be
// called again afterwards.
TEST(PricedLogDifferentialErrors, AKeyFilterThatIsNoNumberFailsInEach) {
    SchemaDatabase db;
    db.exec(ats::test::selectLogDefinition("1 1 0", kFirst));
    db.commit();
    generateOffice(db, 1);
    db.commit();
    Filter bad = filters()[0];
    bad.ext = "x1";
    EXPECT_THROW(priced(db, kFirst, bad), ats::db::DbError);
    EXPECT_THROW(priced(db, "SP_SELECT_LOG", bad), ats::db::DbError);
    // The transaction in which the calls failed is given up before anything else is read. The
    // office was committed earlier, so the rollback leaves it in place for the last comparison.
    db.tx().rollback();
    EXPECT_EQ(priced(db, "SP_SELECT_LOG", filters()[3]), priced(db, kFirst, filters()[3]));
}

// Each seed makes a separate office in a new database, so a further seed adds a case without
// changing the others.
INSTANTIATE_TEST_SUITE_P(Offices, PricedLogDifferential, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

} // namespace
