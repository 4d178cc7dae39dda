// The events SP_INSERT_LOG leaves for the clients: NEW_RECORD_IN_LOG per call, or once per transaction
// when the caller posts it itself (the collector's file import, with the store's own statements), and
// CALLED_ON_LOGGED_NUMBER for every call of a watched number either way.

#include "collector/intake/CallLogStore.h"
#include "tests/schema/SchemaDatabase.h"
#include "tests/support/HeardEvents.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using ats::db::Date;
using ats::db::Time;
using ats::intake::CallLogStore;
using ats::test::HeardEvents;
using ats::test::SchemaDatabase;
using Heard = std::map<std::string, int>;

constexpr const char* kWatched = "5550100";
constexpr const char* kSkipped = "0800";

class InsertLogEvents : public ::testing::Test {
protected:
    InsertLogEvents() {
        db.exec("INSERT INTO EVENTS (ID_EVENT, DIAL_NUMBER) VALUES (1, ?)", kWatched);
        db.exec("INSERT INTO SKIP_DIAL_NUMBER (ID_SKIP_DIAL_NUMBER, DIAL_NUMBER) VALUES (1, ?)", kSkipped);
        db.commit();
    }

    static constexpr const char* kStoreSql =
        "EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    void store(const std::string& number) {
        db.exec(kStoreSql, Date{2024, 3, 7}, Time{10, 0, 0}, "101", "1", number, Time{0, 1, 0}, std::nullopt,
                "", std::nullopt, 0, 0, 1);
    }
    // The store's own statements around a file.
    void callerPosts() { db.exec(CallLogStore::kNewRecordByCallerSql); }
    void postBeforeCommit() { db.exec(CallLogStore::kPostNewRecordSql); }
    std::int64_t storedCalls() { return db.count("SELECT COUNT(*) FROM LOG"); }

    SchemaDatabase db;
    HeardEvents events{db.connection().params(),
                       {QStringLiteral("NEW_RECORD_IN_LOG"), QStringLiteral("CALLED_ON_LOGGED_NUMBER")}};
};

TEST_F(InsertLogEvents, ACallerThatDoesNotPostItselfGetsNewRecordForEveryCall) {
    store("5550001");
    store(kWatched);
    store(kSkipped); // not stored: no event
    store("5550002");
    db.commit();
    EXPECT_EQ(events.settle(), (Heard{{"NEW_RECORD_IN_LOG", 3}, {"CALLED_ON_LOGGED_NUMBER", 1}}));
}

TEST_F(InsertLogEvents, ACallerThatPostsItselfTellsOfManyCallsOnceAndOfWatchedNumbersEveryTime) {
    callerPosts();
    for (int i = 0; i < 50; ++i)
        store(i % 20 == 0 ? kWatched : std::to_string(5550001 + i));
    postBeforeCommit();
    db.commit();
    EXPECT_EQ(storedCalls(), 50);
    EXPECT_EQ(events.settle(), (Heard{{"NEW_RECORD_IN_LOG", 1}, {"CALLED_ON_LOGGED_NUMBER", 3}}));
}

TEST_F(InsertLogEvents, NothingStoredMeansNoNewRecordForEitherKindOfCaller) {
    store(kSkipped);
    db.commit();
    callerPosts();
    store(kSkipped);
    postBeforeCommit();
    db.commit();
    EXPECT_EQ(storedCalls(), 0);
    EXPECT_EQ(events.settle(), Heard{});
}

// The engine drops an event with the savepoint it was posted in, and keeps the transaction's context
// variables. An undone call must not take the news of the calls that stay along with it.
TEST_F(InsertLogEvents, AnUndoneCallDoesNotSilenceTheCallsThatStay) {
    const std::string undone = "EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                               "EXECUTE PROCEDURE SP_INSERT_LOG ('2024-03-07', '10:00:00', '101', '1', "
                               "'5550001', '00:01:00', NULL, '', NULL, 0, 0, 1); "
                               "X = 1 / 0; END";
    struct Case {
        const char* what;
        bool callerPosts;
    };
    for (const Case& c : {Case{"posted per call", false}, Case{"posted by the caller", true}}) {
        SCOPED_TRACE(c.what);
        const int before = events.settle()["NEW_RECORD_IN_LOG"];
        if (c.callerPosts)
            callerPosts();
        EXPECT_THROW(db.exec(undone), ats::db::DbError);
        store("5550002");
        if (c.callerPosts)
            postBeforeCommit();
        db.commit();
        EXPECT_EQ(storedCalls(), 1);
        EXPECT_EQ(events.settle()["NEW_RECORD_IN_LOG"], before + 1);
        db.exec("DELETE FROM LOG");
        db.commit();
    }
}

} // namespace
