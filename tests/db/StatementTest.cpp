/*
 * Runs prepared statements against a real database and checks what parameters store and what rows
 * give back, including nulls, conversions by the server, repeated execution, misuse and procedure
 * outputs. The shared fixture creates one table and two procedures and offers a write and a read
 * transaction on the same connection. Tests that look at stored rows through the read transaction
 * must commit the write transaction first, since uncommitted work is invisible to the other one.
 */
#include "shared/db/Statement.h"
#include "shared/db/Script.h"
#include "shared/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <optional>

namespace ats::db {
namespace {

// "Привет" and "ПРИВЕТ" in code page 1251.
const std::string kHello = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::string kHelloUpper = "\xCF\xD0\xC8\xC2\xC5\xD2";

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SET TERM lets the procedure bodies contain semicolons. ADD_TWO has no SUSPEND and is run
        // with EXECUTE PROCEDURE; COUNT_TO suspends once per number and is read with SELECT.
        runScript(m_write, R"(
            CREATE TABLE T (
                ID INTEGER NOT NULL PRIMARY KEY,
                S SMALLINT, B BIGINT, N NUMERIC(15, 2), D DOUBLE PRECISION, F FLOAT,
                C CHAR(10), V VARCHAR(50), DT DATE, TM TIME, TS TIMESTAMP,
                BL BLOB SUB_TYPE TEXT, BO BOOLEAN);
            SET TERM ^ ;
            CREATE PROCEDURE ADD_TWO (A INTEGER, B INTEGER) RETURNS (SUM_AB INTEGER, TEXT_AB VARCHAR(30)) AS
            BEGIN
              SUM_AB = A + B;
              TEXT_AB = A || '+' || B;
            END^
            CREATE PROCEDURE COUNT_TO (N INTEGER) RETURNS (I INTEGER) AS
            BEGIN
              I = 1;
              WHILE (I <= N) DO BEGIN SUSPEND; I = I + 1; END
            END^
            SET TERM ; ^
        )");
        m_write.commit();
    }

    // Reads one row of T by its key through m_read, so the row must be committed. The statement
    // and its result set are gone when the caller uses the row, which therefore has to carry its
    // own values, blob text included.
    Row selectRow(int id) {
        Statement select(m_read, "SELECT * FROM T WHERE ID = ?");
        select.setInt(0, id);
        ResultSet rows = select.open();
        EXPECT_TRUE(rows.next()) << "no row " << id;
        return rows.row();
    }

    test::TestDatabase m_db;
    // Both transactions are declared after m_db and are therefore destroyed before it, while the
    // connection they use still exists.
    Transaction m_write{m_db.connection(), TransactionMode::Write};
    Transaction m_read{m_db.connection(), TransactionMode::Read};
};

TEST_F(StatementTest, EveryColumnTypeRoundTrips) {
    const Date date{2023, 12, 31};
    const Time time{23, 59, 58, 1234};
    const Timestamp stamp{{2024, 2, 29}, {0, 0, 1, 5}};
    Statement insert(m_write, "INSERT INTO T (ID, S, B, N, D, F, C, V, DT, TM, TS, BL, BO) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The values sit near the limits: -32768 is the lowest SMALLINT, 9 * 10^18 is close to the top
    // of BIGINT, and the timestamp combines a leap day with a fraction of only 5 ten-thousandths.
    insert.bind(1, -32768, std::int64_t{9'000'000'000'000'000'000}, -1234.56, 2.5e-300, 1.5, "abc", kHello,
                date, time, stamp, "blob " + kHello, true);
    insert.execute();
    m_write.commit();

    const Row row = selectRow(1);
    // Column names are matched without regard to case: "s" finds S.
    EXPECT_EQ(row.asInt("s"), -32768);
    EXPECT_EQ(row.asInt64("B"), 9'000'000'000'000'000'000);
    EXPECT_DOUBLE_EQ(row.asDouble("N"), -1234.56);
    EXPECT_EQ(row.asString("N"), "-1234.56");
    EXPECT_EQ(row.asInt64("N"), -1235) << "rounded half away from zero";
    EXPECT_DOUBLE_EQ(row.asDouble("D"), 2.5e-300);
    EXPECT_FLOAT_EQ(static_cast<float>(row.asDouble("F")), 1.5f);
    EXPECT_EQ(row.asString("C"), "abc       ") << "CHAR keeps its padding";
    EXPECT_EQ(row.asTrimmed("C"), "abc");
    EXPECT_EQ(row.asString("V"), kHello);
    EXPECT_EQ(row.asDate("DT"), date);
    EXPECT_EQ(row.asTime("TM"), time);
    EXPECT_EQ(row.asTimestamp("TS"), stamp);
    // A timestamp can be read as its date alone, and a date as a timestamp at midnight.
    EXPECT_EQ(row.asDate("TS"), stamp.date);
    EXPECT_EQ(row.asTimestamp("DT"), (Timestamp{date, Time{}}));
    EXPECT_EQ(row.asString("BL"), "blob " + kHello);
    EXPECT_TRUE(row.asBool("BO"));
    EXPECT_EQ(row.asString("BO"), "TRUE");
}

TEST_F(StatementTest, NullsRoundTripAndRefuseTypedReads) {
    Statement insert(m_write, "INSERT INTO T (ID, S, B, N, D, F, C, V, DT, TM, TS, BL, BO) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.setInt(0, 2);
    // Parameters count from 0, so 1 to 12 are the columns after ID.
    for (int i = 1; i < 13; ++i)
        insert.setNull(i);
    insert.execute();
    // Only ID, V (7) and DT (8) are set anew; the other parameters stay as bound for the previous
    // execution. An empty optional binds NULL.
    insert.setInt(0, 3).set(7, std::optional<std::string>{}).set(8, std::optional<Date>{Date{2020, 1, 2}});
    insert.execute();
    m_write.commit();

    const Row row = selectRow(2);
    for (const char* name : {"S", "B", "N", "D", "F", "C", "V", "DT", "TM", "TS", "BL", "BO"}) {
        EXPECT_TRUE(row.isNull(name)) << name;
        EXPECT_THROW(row.asString(name), DbError) << name;
    }
    // For a column that may be NULL, the opt getters return nullopt where the typed ones throw.
    EXPECT_EQ(row.optInt64("B"), std::nullopt);
    EXPECT_EQ(row.optString("V"), std::nullopt);
    const Row other = selectRow(3);
    EXPECT_TRUE(other.isNull("V"));
    EXPECT_EQ(other.asDate("DT"), (Date{2020, 1, 2}));
}

TEST_F(StatementTest, Cp1251TextIsCyrillicToTheServer) {
    Statement insert(m_write, "INSERT INTO T (ID, V, C) VALUES (1, ?, ?)");
    insert.bind(kHello, kHello).execute();
    // UPPER changes these letters only if the server knows their character set. The word has 6
    // characters, while C occupies 10 bytes because CHAR(10) is padded. The probe runs in the
    // writing transaction, which sees its own uncommitted row.
    Statement probe(m_write, "SELECT UPPER(V), CHAR_LENGTH(V), OCTET_LENGTH(C) FROM T WHERE V = ?");
    probe.setString(0, kHello);
    ResultSet rows = probe.open();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.row().asString(0), kHelloUpper);
    EXPECT_EQ(rows.row().asInt(1), 6);
    EXPECT_EQ(rows.row().asInt(2), 10);
}

TEST_F(StatementTest, LongBlobTextRoundTrips) {
    std::string text;
    // Grows to at least 200,000 bytes, more than one blob segment can hold (65,535). The running
    // number makes the lines differ, so a lost or swapped piece would show.
    for (int i = 0; text.size() < 200'000; ++i)
        text += std::to_string(i) + kHello + "\n";
    Statement insert(m_write, "INSERT INTO T (ID, BL) VALUES (1, ?) RETURNING BL");
    // RETURNING reads the blob back within the same uncommitted transaction; the check after the
    // commit reads it from the other one.
    const Row returned = insert.setString(0, text).executeReturning();
    EXPECT_EQ(returned.asString(0), text);
    m_write.commit();
    EXPECT_EQ(selectRow(1).asString("BL"), text);
}

// A value goes to the server in its own type and the server converts it to the
// parameter's; the column then reads back as the column's type.
struct CoercionCase {
    const char* name;
    // Pasted into the INSERT as the target column and used again to read the value back.
    const char* column;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*set)(Statement&);
    const char* expected; // the stored value as text
};

void PrintTo(const CoercionCase& c, std::ostream* out) {
    *out << c.name;
}

// StatementTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StatementCoercion : public StatementTest, public ::testing::WithParamInterface<CoercionCase> {};

TEST_P(StatementCoercion, LetsTheServerConvert) {
    const CoercionCase& c = GetParam();
    Statement insert(m_write, std::string("INSERT INTO T (ID, ") + c.column + ") VALUES (1, ?)");
    c.set(insert);
    insert.execute();
    m_write.commit();
    // Reading each column as text lets one kind of expectation serve numbers, dates and blobs
    // alike.
    EXPECT_EQ(selectRow(1).asTrimmed(c.column), c.expected);
}

// NUMERIC(15, 2) gives 42 back as 42.00 and rounds 0.125 to 0.13. The blanks around 17 do not
// disturb its conversion, and a date without a time becomes midnight.
INSTANTIATE_TEST_SUITE_P(
    Values, StatementCoercion,
    ::testing::Values(
        CoercionCase{"IntIntoVarchar", "V", [](Statement& s) { s.setInt(0, 42); }, "42"},
        CoercionCase{"IntIntoDouble", "D", [](Statement& s) { s.setInt(0, 42); }, "42"},
        CoercionCase{"IntIntoNumeric", "N", [](Statement& s) { s.setInt(0, 42); }, "42.00"},
        CoercionCase{"DoubleIntoNumeric", "N", [](Statement& s) { s.setDouble(0, 0.125); }, "0.13"},
        CoercionCase{"TextIntoSmallint", "S", [](Statement& s) { s.setString(0, " 17 "); }, "17"},
        CoercionCase{"TextIntoDate", "DT", [](Statement& s) { s.setString(0, "2021-03-04"); }, "2021-03-04"},
        CoercionCase{"TextIntoBlob", "BL", [](Statement& s) { s.setString(0, "7"); }, "7"},
        CoercionCase{"DateIntoTimestamp", "TS",
                     [](Statement& s) {
                         s.setDate(0, {2022, 5, 6});
                     },
                     "2022-05-06 00:00:00.0000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatementTest, ValuesTheServerCannotConvertFailWithItsMessage) {
    Statement insert(m_write, "INSERT INTO T (ID, S) VALUES (1, ?)");
    try {
        insert.setString(0, "twelve").execute();
        FAIL() << "text was stored as a number";
    } catch (const DbError& error) {
        EXPECT_EQ(error.sqlCode(), -303) << error.what();
        EXPECT_NE(error.message().find("conversion error"), std::string::npos) << error.message();
    }
    // The same statement is used again after its failure. 70000 exceeds the SMALLINT limit of
    // 32767.
    EXPECT_THROW(insert.setInt(0, 70000).execute(), DbError) << "SMALLINT overflow";
    Statement tooLong(m_write, "INSERT INTO T (ID, C) VALUES (1, ?)");
    EXPECT_THROW(tooLong.setString(0, std::string(11, 'x')).execute(), DbError) << "CHAR(10) overflow";
}

// One statement executed again and again with values that change kind, length and nullness: every
// execution stores exactly its own values.
TEST_F(StatementTest, RepeatedExecutionsStoreEachTimeTheirOwnValues) {
    // Column B is fed from bigintAsText if that is set, otherwise from bigint; with both empty it
    // becomes NULL.
    struct Values {
        std::optional<std::string> v;
        std::optional<Time> tm;
        std::optional<std::string> bigintAsText;
        std::optional<std::int64_t> bigint;
    };
    // The length of V goes 1, NULL, 50, 0, 6, so a length or null flag left over from the
    // execution before would show. The empty string in the fourth row is a value, not NULL.
    const std::vector<Values> rows = {
        {"a", Time{0, 1, 2, 0}, std::nullopt, 7},
        {std::nullopt, std::nullopt, "12", std::nullopt},
        {std::string(50, 'z'), Time{23, 59, 59, 0}, "123456789012345", std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {kHello, Time{1, 0, 0, 0}, "-5", std::nullopt},
    };
    Statement insert(m_write, "INSERT INTO T (ID, V, TM, B) VALUES (?, ?, ?, ?)");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        insert.setInt(0, static_cast<int>(i));
        insert.set(1, rows[i].v).set(2, rows[i].tm);
        // Parameter 3 thus switches between integer and text from one execution to the next.
        if (rows[i].bigintAsText)
            insert.setString(3, *rows[i].bigintAsText);
        else
            insert.set(3, rows[i].bigint);
        insert.execute();
    }
    // The failure undoes this one statement only: rows 0 to 4 are still there for the commit
    // below.
    EXPECT_THROW(insert.setInt(0, 99).setString(1, std::string(51, 'x')).execute(), DbError)
        << "VARCHAR(50) overflow after shorter values";
    m_write.commit();

    // Expected contents by row. In v the empty text at index 1 is never compared, because vNull
    // marks that row as NULL, while the one at index 3 is a real empty string. In b an empty text
    // stands for NULL.
    const std::vector<std::string> v = {"a", "", std::string(50, 'z'), "", kHello};
    const std::vector<bool> vNull = {false, true, false, false, false};
    const std::vector<std::string> b = {"7", "12", "123456789012345", "", "-5"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Row row = selectRow(static_cast<int>(i));
        EXPECT_EQ(row.isNull("V"), vNull[i]);
        if (!vNull[i]) {
            EXPECT_EQ(row.asString("V"), v[i]);
        }
        EXPECT_EQ(row.isNull("TM"), !rows[i].tm.has_value());
        if (rows[i].tm) {
            EXPECT_EQ(toString(row.asTime("TM")), toString(*rows[i].tm));
        }
        EXPECT_EQ(row.isNull("B"), b[i].empty());
        if (!b[i].empty()) {
            EXPECT_EQ(row.asTrimmed("B"), b[i]);
        }
    }
}

TEST_F(StatementTest, MisuseIsReportedNotIgnored) {
    Statement insert(m_write, "INSERT INTO T (ID, V) VALUES (?, ?)");
    EXPECT_EQ(insert.paramCount(), 2);
    insert.setInt(0, 1);
    EXPECT_THROW(insert.execute(), DbError) << "parameter 1 never set";
    // With two parameters the valid indexes are 0 and 1.
    EXPECT_THROW(insert.setInt(2, 1), DbError);
    // Dates and times that do not exist are refused when they are bound, without waiting for
    // execute().
    EXPECT_THROW(insert.setDate(1, {2023, 2, 29}), DbError);
    EXPECT_THROW(insert.setTime(1, {24, 0, 0, 0}), DbError);
    EXPECT_THROW(Statement(m_write, "SELEC 1 FROM RDB$DATABASE"), DbError);

    Statement select(m_read, "SELECT 1 AS ONE, 'x' AS TXT FROM RDB$DATABASE");
    ResultSet rows = select.open();
    ASSERT_TRUE(rows.next());
    // An unknown name, an index past the last column, a number read as a date and the text 'x'
    // read as a number all throw, so no default value can slip through.
    EXPECT_THROW(rows.row().asInt("TWO"), DbError);
    EXPECT_THROW(rows.row().asInt(2), DbError);
    EXPECT_THROW(rows.row().asDate("ONE"), DbError);
    EXPECT_THROW(rows.row().asInt("TXT"), DbError);
    EXPECT_FALSE(rows.next());
    EXPECT_FALSE(rows.next()) << "stays at the end";
}

TEST_F(StatementTest, ProcedureOutputsAndReturningValues) {
    Statement add(m_write, "EXECUTE PROCEDURE ADD_TWO(?, ?)");
    // executeReturning() hands back the single output row, for a procedure here and for a
    // RETURNING clause below.
    const Row sum = add.bind(40, 2).executeReturning();
    EXPECT_EQ(sum.asInt("sum_ab"), 42);
    EXPECT_EQ(sum.asString("Text_AB"), "40+2");
    EXPECT_EQ(add.bind(-1, -1).executeReturning().asInt(0), -2) << "the statement is reusable";

    Statement insert(m_write, "INSERT INTO T (ID, V) VALUES (?, ?) RETURNING ID, UPPER(V) AS V_UP");
    const Row inserted = insert.bind(5, kHello).executeReturning();
    EXPECT_EQ(inserted.asInt("ID"), 5);
    EXPECT_EQ(inserted.asString("v_up"), kHelloUpper);

    Statement plain(m_write, "UPDATE T SET V = NULL");
    EXPECT_THROW(plain.executeReturning(), DbError) << "no values to return";
}

TEST_F(StatementTest, CursorReadsEveryRowAndSurvivesCommitsOfTheStatement) {
    Statement count(m_read, "SELECT I FROM COUNT_TO(?)");
    // The fetched rows outlive the temporary ResultSet they came from.
    std::vector<Row> rows = count.setInt(0, 5).open().fetchAll();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.front().asInt("i"), 1);
    EXPECT_EQ(rows.back().asInt("I"), 5);

    // A statement outlives the commits of its transaction: it starts again on use.
    Statement insert(m_write, "INSERT INTO T (ID) VALUES (?)");
    for (int id = 1; id <= 3; ++id) {
        insert.setInt(0, id).execute();
        m_write.commit();
        EXPECT_FALSE(m_write.isActive());
    }
    // m_read was started by the COUNT_TO query, before the inserts. Ending it makes the count
    // below run in a new transaction, which sees all three committed rows.
    m_read.commit();
    EXPECT_EQ(Statement(m_read, "SELECT COUNT(*) FROM T").open().fetchAll().at(0).asInt(0), 3);
}

} // namespace
} // namespace ats::db
