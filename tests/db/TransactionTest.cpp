/*
 * Runs real SQL through a write and a read transaction on one connection and checks what commit,
 * rollback and a guard leave in table T. Rows go in through m_write and are counted through
 * m_read, so a count shows only what has been committed. SetUp leaves one committed row, which is
 * why an undone batch brings the count back to 1.
 */
#include "shared/db/Transaction.h"
#include "shared/db/Script.h"
#include "shared/db/Statement.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace ats::db {
namespace {

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The COMMIT inside the script makes the table exist for the INSERT after it; the commit
        // that follows makes the row visible to m_read.
        runScript(m_write, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10)); COMMIT;"
                           "INSERT INTO T VALUES (1, 'one');");
        m_write.commit();
    }

    int count() {
        Statement statement(m_read, "SELECT COUNT(*) FROM T");
        ResultSet rows = statement.open();
        rows.next();
        return rows.row().asInt(0);
    }

    void insertBatch(int from, int to) {
        Statement insert(m_write, "INSERT INTO T (ID) VALUES (?)");
        for (int id = from; id <= to; ++id)
            insert.setInt(0, id).execute();
    }

    test::TestDatabase m_db;
    Transaction m_write{m_db.connection(), TransactionMode::Write};
    Transaction m_read{m_db.connection(), TransactionMode::Read};
};

TEST_F(TransactionTest, RolledBackBatchLeavesNothing) {
    insertBatch(2, 50);
    EXPECT_TRUE(m_write.isActive());
    m_write.rollback();
    EXPECT_FALSE(m_write.isActive());
    EXPECT_EQ(count(), 1);
}

TEST_F(TransactionTest, GuardRollsBackUnlessCommitted) {
    try {
        // Unwinding destroys the guard before the handler runs, so the rollback is already done
        // when isActive is checked below.
        TransactionGuard guard(m_write);
        insertBatch(2, 10);
        insertBatch(10, 10); // duplicate key: the batch fails half-way
        guard.commit();
        FAIL() << "the duplicate was stored";
    } catch (const DbError& error) {
        EXPECT_EQ(error.errorClass(), ErrorClass::UniqueKey);
    }
    EXPECT_FALSE(m_write.isActive());
    EXPECT_EQ(count(), 1);

    {
        TransactionGuard guard(m_write);
        insertBatch(2, 10);
        guard.commit();
    }
    EXPECT_EQ(count(), 10);
}

TEST_F(TransactionTest, LongReadTransactionSeesLaterCommits) {
    // Kept open across the commit: the count goes from 1 to 3 inside one transaction, so m_read
    // must not work on a snapshot taken at its start.
    m_read.start();
    EXPECT_EQ(count(), 1);
    insertBatch(2, 3);
    EXPECT_EQ(count(), 1) << "not committed yet";
    m_write.commit();
    EXPECT_TRUE(m_read.isActive());
    EXPECT_EQ(count(), 3);
}

TEST_F(TransactionTest, WriteTransactionsDoNotWaitForLocks) {
    Transaction other(m_db.connection(), TransactionMode::Write);
    Statement first(m_write, "UPDATE T SET V = 'first' WHERE ID = 1");
    Statement second(other, "UPDATE T SET V = 'second' WHERE ID = 1");
    // This update stays uncommitted, so the second meets a changed row. Both run on one thread,
    // where a wait for the first would never end.
    first.execute();
    try {
        second.execute();
        FAIL() << "the second update did not conflict";
    } catch (const DbError& error) {
        EXPECT_EQ(error.sqlCode(), -913) << error.what();
        EXPECT_NE(error.message().find("conflict"), std::string::npos) << error.message();
    }
}

TEST_F(TransactionTest, ReadTransactionRefusesWrites) {
    Statement update(m_read, "UPDATE T SET V = 'x'");
    EXPECT_THROW(update.execute(), DbError);
}

TEST_F(TransactionTest, CommitRetainingKeepsTheTransactionOpen) {
    insertBatch(2, 2);
    m_write.commitRetaining();
    EXPECT_TRUE(m_write.isActive());
    EXPECT_EQ(count(), 2);
    // Row 3 comes after the retaining commit, so the rollback removes it alone and row 2 stays.
    insertBatch(3, 3);
    m_write.rollback();
    EXPECT_EQ(count(), 2);
}

} // namespace
} // namespace ats::db
