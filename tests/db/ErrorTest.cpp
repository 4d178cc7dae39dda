/*
 * Checks how server errors are turned into a class, an SQL code, an engine code and a message. The
 * first suite feeds bare code lists to fb::classify without a database. The second provokes real
 * violations in a small schema and inspects the DbError that arrives. Both are driven by tables,
 * so another error kind is covered by adding a row.
 */
#include "shared/db/FirebirdApi.h"
#include "shared/db/Script.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <ibase.h>

namespace ats::db {
namespace {

struct CodeCase {
    std::vector<long> codes;
    ErrorClass expected;
};

// GoogleTest finds this by the argument's namespace and uses it to show the parameter of a failed
// case; otherwise it would fall back to a dump of bytes.
void PrintTo(const CodeCase& c, std::ostream* out) {
    for (long code : c.codes)
        *out << code << ' ';
}

class ErrorClassification : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ErrorClassification, FollowsTheFirstCodeThatNamesAClass) {
    EXPECT_EQ(fb::classify(GetParam().codes), GetParam().expected);
}

// In the list that starts with isc_dsql_error and isc_sqlerr, these two name no class, so the
// search goes on to isc_foreign_key. A list without a known code, and an empty one, end as Other.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorClassification,
    ::testing::Values(CodeCase{{isc_foreign_key, 335544838}, ErrorClass::ForeignKey},
                      CodeCase{{isc_unique_key_violation}, ErrorClass::UniqueKey},
                      CodeCase{{isc_no_dup}, ErrorClass::UniqueKey},
                      CodeCase{{isc_network_error, isc_net_connect_err}, ErrorClass::LostConnection},
                      CodeCase{{isc_net_read_err}, ErrorClass::LostConnection},
                      CodeCase{{isc_lost_db_connection}, ErrorClass::LostConnection},
                      CodeCase{{isc_shutdown}, ErrorClass::LostConnection},
                      CodeCase{{isc_att_shutdown}, ErrorClass::LostConnection},
                      CodeCase{{isc_no_priv}, ErrorClass::Security},
                      CodeCase{{isc_login}, ErrorClass::Security},
                      CodeCase{{isc_check_constraint}, ErrorClass::Check},
                      // A required column left empty is no check: it has its own message.
                      CodeCase{{isc_not_valid}, ErrorClass::Other},
                      CodeCase{{isc_dsql_error, isc_sqlerr, isc_foreign_key}, ErrorClass::ForeignKey},
                      CodeCase{{isc_io_error, 335544734}, ErrorClass::Other},
                      CodeCase{{}, ErrorClass::Other}));

// The server's own errors for the constraint kinds, from a real database.
struct ViolationCase {
    // Also the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* sql;
    ErrorClass errorClass;
    int sqlCode;
    long errorCode;
    // A fragment looked up in the message, so the rest of the server's wording is not fixed here.
    const char* messagePart;
};

void PrintTo(const ViolationCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerErrors : public ::testing::TestWithParam<ViolationCase> {
protected:
    void SetUp() override {
        Transaction ddl(m_db.connection(), TransactionMode::Write);
        // The COMMIT inside the script makes the tables permanent before the INSERTs are prepared,
        // because the engine does not let a transaction use tables it has created but not yet
        // committed.
        runScript(ddl, R"(
            CREATE TABLE PARENT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20),
                                 QTY INTEGER CONSTRAINT CHK_PARENT_QTY CHECK (QTY >= 0));
            CREATE UNIQUE INDEX UX_PARENT_NAME ON PARENT (NAME);
            CREATE TABLE CHILD (ID INTEGER NOT NULL PRIMARY KEY,
                                PARENT_ID INTEGER CONSTRAINT FK_CHILD_PARENT REFERENCES PARENT (ID));
            COMMIT;
            INSERT INTO PARENT VALUES (1, 'a', 0);
            INSERT INTO CHILD VALUES (10, 1);
        )");
        ddl.commit();
    }

    test::TestDatabase m_db;
};

TEST_P(ServerErrors, ArriveWithClassCodesAndMessage) {
    const ViolationCase& c = GetParam();
    Transaction write(m_db.connection(), TransactionMode::Write);
    try {
        // Construction belongs inside the try: a syntax error is already thrown there, before
        // execute() is reached.
        Statement statement(write, c.sql);
        statement.execute();
        // Reached only if the server accepts the statement. FAIL() returns from the test and does
        // not throw, so the handler below plays no part in it.
        FAIL() << "no error from " << c.sql;
    } catch (const DbError& error) {
        EXPECT_EQ(error.errorClass(), c.errorClass) << error.what();
        EXPECT_EQ(error.sqlCode(), c.sqlCode) << error.what();
        EXPECT_EQ(error.errorCode(), c.errorCode) << error.what();
        EXPECT_NE(error.message().find(c.messagePart), std::string::npos) << error.message();
        EXPECT_NE(std::string(error.what()).find(c.sql), std::string::npos)
            << "the failed statement is named";
    }
}

// Each case breaks one rule on the rows from SetUp, PARENT (1, 'a', 0) and CHILD (10, 1). Id 1
// collides with the primary key, while (2, 'a') passes it and hits only the unique index. Parent 1
// cannot be deleted because child 10 refers to it. Both duplicates carry -803 and differ only in
// the engine code, which is why both codes are compared.
INSTANTIATE_TEST_SUITE_P(
    Violations, ServerErrors,
    ::testing::Values(ViolationCase{"DuplicatePrimaryKey", "INSERT INTO PARENT VALUES (1, 'b', 0)",
                                    ErrorClass::UniqueKey, -803, isc_unique_key_violation, "PARENT"},
                      ViolationCase{"DuplicateUniqueIndex", "INSERT INTO PARENT VALUES (2, 'a', 0)",
                                    ErrorClass::UniqueKey, -803, isc_no_dup, "UX_PARENT_NAME"},
                      ViolationCase{"MissingParent", "INSERT INTO CHILD VALUES (11, 99)",
                                    ErrorClass::ForeignKey, -530, isc_foreign_key, "FK_CHILD_PARENT"},
                      ViolationCase{"ReferencedParentDeleted", "DELETE FROM PARENT WHERE ID = 1",
                                    ErrorClass::ForeignKey, -530, isc_foreign_key, "FK_CHILD_PARENT"},
                      ViolationCase{"CheckConstraint", "UPDATE PARENT SET QTY = -1", ErrorClass::Check, -297,
                                    isc_check_constraint, "CHK_PARENT_QTY"},
                      ViolationCase{"RequiredColumnEmpty", "INSERT INTO CHILD (PARENT_ID) VALUES (1)",
                                    ErrorClass::Other, -625, isc_not_valid, "CHILD"},
                      ViolationCase{"SyntaxError", "INSERT INTO PARENT VALUS (3)", ErrorClass::Other, -104,
                                    335544634, "Dynamic SQL Error"},
                      ViolationCase{"UnknownTable", "DELETE FROM NO_SUCH_TABLE", ErrorClass::Other, -204,
                                    335544580, "NO_SUCH_TABLE"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ats::db
