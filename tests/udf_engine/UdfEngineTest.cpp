// The tariff function library as the database engine loads it: declared from its SQL file and
// called in SQL, through the private engine root the programs use.

#include "shared/db/Script.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using namespace ats;

// Every test gets its own database in which the functions have just been declared, so a mistake in
// the SQL file shows up before or during the first call.
class UdfEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream file(RINGUDF_SQL);
        // Fatal, so that an unreadable file does not pass as an empty script.
        ASSERT_TRUE(file) << "cannot read " << RINGUDF_SQL;
        const std::string script{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        db::Transaction ddl(database.connection(), db::TransactionMode::Write);
        db::runScript(ddl, script);
        // The declarations must be committed before another transaction, here tx, can call the
        // functions.
        ddl.commit();
    }

    db::Row one(const std::string& sql) {
        db::Statement statement(tx, sql);
        auto rows = statement.open().fetchAll();
        EXPECT_EQ(rows.size(), 1u) << sql;
        // The row count check above is not fatal, so an empty result needs its own way out:
        // front() on an empty vector is undefined.
        return rows.empty() ? db::Row() : rows.front();
    }

    // Declared before tx, which is built on its connection and has to be destroyed first.
    test::TestDatabase database;
    db::Transaction tx{database.connection(), db::TransactionMode::Read};
};

// The fourth argument of SUMMALOG selects how a call is charged. Kind 0 counts started minutes, so
// 0:02:15 costs 3 * 1.5 = 4.5; kind 1 charges 90 s as exactly one and a half minutes, 1.5 * 1.2 =
// 1.8.
TEST_F(UdfEngineTest, NumbersComeBackByValue) {
    struct Case {
        const char* expression;
        double expected;
    } cases[] = {
        {"TIMETOSECONDS(TIME '23:59:59.9999')", 86399},
        {"TIMETOROUNDMINUTES(TIME '0:01:15', 10)", 2},
        {"TIMETOROUNDMINUTES(TIME '1:00:00', 0)", 61},
        {"UDF_SIGN(-0.5)", -1},
        {"UDF_SIGN(0)", 0},
        {"SUMMALOG(TIME '0:02:15', 1.5, 0, 0, 10)", 4.5},
        {"SUMMALOG(TIME '0:01:30', 1.2, 0, 1, 0)", 1.8},
        {"SUMMALOG(TIME '0:00:05', 1.2, 0.5, 1, 10)", 0.4},
        {"SUMMALOG(TIME '0:00:00', 1.0, 0.5, 23, 0)", 1.0}, // one price per call, no fee for an empty one
    };
    // rdb$database holds a single row, so each expression is evaluated for one result row, as
    // one() expects.
    for (const Case& c : cases)
        EXPECT_NEAR(one(std::string("select ") + c.expression + " from rdb$database").asDouble(0), c.expected,
                    1e-9)
            << c.expression;
}

// The server copies each text out and then frees the buffer itself, so the library has to allocate
// with the engine's allocator.
TEST_F(UdfEngineTest, TextsAreAllocatedForTheServerToFree) {
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"SECONDSTOTIMESTRING(3725)", "1:02:05"},          {"SECONDSTOTIMESTRING(90000)", "25:00:00"},
        {"TIMEHOURARRAY(TIME '13:45:10')", "13:00-14:00"}, {"TIMEHOURARRAY(TIME '23:59:59')", "23:00-24:00"},
        {"FORMATPHONE('83822123456')", "8-382-212-34-56"}, {"FORMATPHONE('')", "--"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(std::string("select ") + c.expression + " from rdb$database").asTrimmed(0), c.expected)
            << c.expression;
}

TEST_F(UdfEngineTest, ManyRowsOfTextDoNotExhaustTheServer) {
    // Every call hands the server a new buffer; freeing them is the server's part of the contract.
    const db::Row row = one("select count(*), max(char_length(SECONDSTOTIMESTRING(r.rdb$relation_id * 3600)))"
                            " from rdb$relations r cross join rdb$fields");
    // The cross join multiplies two system tables, and max() needs the text of every joined row. A
    // count above 1000 shows that the function ran that often within one query.
    EXPECT_GT(row.asInt(0), 1000);
}

TEST_F(UdfEngineTest, FirstDayOfTheMonthComesBackThroughTheArgument) {
    EXPECT_EQ(db::toString(one("select DATETOPERIODDATE(DATE '2004-02-29') from rdb$database").asDate(0)),
              "2004-02-01");
    EXPECT_EQ(db::toString(one("select DATETOPERIODDATE(DATE '2007-01-01') from rdb$database").asDate(0)),
              "2007-01-01");
    // An SQL NULL goes in and must come out as NULL, not as some date.
    EXPECT_TRUE(one("select DATETOPERIODDATE(CAST(NULL AS DATE)) from rdb$database").isNull(0));
}

TEST_F(UdfEngineTest, PricesAStoredCall) {
    {
        db::Transaction write(database.connection(), db::TransactionMode::Write);
        db::Statement(write, "create table calls (duration time, price double precision, kind integer)")
            .execute();
        // The table has to be committed before a statement that uses it can be prepared. The same
        // transaction object then carries the inserts.
        write.commit();
        db::Statement insert(write, "insert into calls values (?, ?, ?)");
        insert.bind(db::Time{0, 1, 1, 0}, 6.0, 5).execute();  // 61 s raised to 65 s
        insert.bind(db::Time{0, 1, 1, 0}, 6.0, 17).execute(); // first minute plus 6 s
        write.commit();
    }
    db::Statement query(tx, "select SUMMALOG(duration, price, 0, kind, 0) from calls order by kind");
    // Ordered by kind, so the first row is the kind 5 call and the second the kind 17 call.
    auto rows = query.open().fetchAll();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].asDouble(0), 6.5, 1e-9); // 13 steps of 5 s at 6 a minute
    EXPECT_NEAR(rows[1].asDouble(0), 6.6, 1e-9); // the first minute, then one tenth of a minute
}

} // namespace
