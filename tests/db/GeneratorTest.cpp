/*
 * Exercises sequences in a real database: reading, stepping and setting a value, and refusing
 * names that are no plain identifiers. The value checks build on each other, so their order
 * matters.
 */
#include "shared/db/Generators.h"
#include "shared/db/Script.h"
#include "shared/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace ats::db {
namespace {

TEST(Generators, ReadAdvanceAndSet) {
    test::TestDatabase db;
    Transaction write(db.connection(), TransactionMode::Write);
    runScript(write, "CREATE SEQUENCE GEN_ID_LOG; COMMIT;");

    EXPECT_EQ(generatorValue(write, "GEN_ID_LOG"), 0);
    EXPECT_EQ(nextGeneratorValue(write, "GEN_ID_LOG"), 1);
    // The lower-case name reaches the same sequence, and a step of 10 takes it from 1 to 11.
    EXPECT_EQ(nextGeneratorValue(write, "gen_id_log", 10), 11);
    EXPECT_EQ(generatorValue(write, "GEN_ID_LOG"), 11);
    // Too large for 32 bits, so a value cut short on the way would show.
    setGeneratorValue(write, "GEN_ID_LOG", 5'000'000'000);
    write.commit();
    EXPECT_EQ(nextGeneratorValue(write, "GEN_ID_LOG"), 5'000'000'001);
    // Generators are outside transactions: a roll back keeps the step.
    write.rollback();
    EXPECT_EQ(generatorValue(write, "GEN_ID_LOG"), 5'000'000'001);
}

TEST(Generators, NamesThatAreNoPlainIdentifiersAreRefused) {
    test::TestDatabase db;
    Transaction write(db.connection(), TransactionMode::Write);
    // The last name is made of allowed characters but is 32 long, so its length alone gets it
    // refused.
    for (const char* name : {"", "1GEN", "GEN; DROP TABLE T", "GEN)", "\"GEN\"", "GEN ID", "_GEN",
                             "G234567890123456789012345678901X"}) {
        EXPECT_FALSE(isPlainIdentifier(name)) << name;
        EXPECT_THROW(generatorValue(write, name), DbError) << name;
        EXPECT_THROW(setGeneratorValue(write, name, 1), DbError) << name;
    }
    EXPECT_TRUE(isPlainIdentifier("GEN_ID_CO_LINE"));
    EXPECT_TRUE(isPlainIdentifier("UPDATER$X1"));
    EXPECT_THROW(generatorValue(write, "NO_SUCH_GENERATOR"), DbError);
}

} // namespace
} // namespace ats::db
