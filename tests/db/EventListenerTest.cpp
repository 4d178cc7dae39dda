#include "shared/db/EventListener.h"
#include "shared/db/Script.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/QtWait.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace ats::db {
namespace {

using namespace std::chrono_literals;

// Only guards against a hang; the events normally arrive at once.
constexpr auto kPatience = 20s;

TEST(EventBlock, CarriesNamesAndCountsLikeIscEventBlock) {
    const std::vector<unsigned char> block =
        eventBlock({QStringLiteral("AB"), QStringLiteral("C")}, {1, 0x01020304});
    const std::vector<unsigned char> expected{1, 2, 'A', 'B', 1, 0, 0, 0, 1, 'C', 4, 3, 2, 1};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(eventBlockCounts(block), (std::vector<unsigned>{1, 0x01020304}));
    EXPECT_THROW(eventBlock({QString(256, QLatin1Char('x'))}, {}), DbError);
}

class EventListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureQtApplication();
        m_poster.attach();
    }

    // Posts the events from the other connection, committing unless told not to.
    void post(const std::vector<const char*>& names, bool commit = true) {
        Transaction write(m_poster, TransactionMode::Write);
        std::string block = "EXECUTE BLOCK AS BEGIN ";
        for (const char* name : names)
            block += std::string("POST_EVENT '") + name + "'; ";
        block += "END";
        Statement(write, block).execute();
        if (commit)
            write.commit();
        else
            write.rollback();
    }

    test::TestDatabase m_db;
    Connection m_poster{m_db.params()};
};

TEST_F(EventListenerTest, CommittedEventsReachTheListenersThreadWithTheirCounts) {
    EventListener listener(m_db.connection(),
                           {QStringLiteral("NEW_RECORD_IN_LOG"), QStringLiteral("CALLED_ON_LOGGED_NUMBER")});
    std::vector<std::pair<QString, int>> received;
    QObject::connect(&listener, &EventListener::eventReceived, [&](const QString& name, int count) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        received.emplace_back(name, count);
    });
    // An event posted before listening starts is history, not news.
    post({"NEW_RECORD_IN_LOG"});
    listener.start();
    ASSERT_TRUE(listener.isListening());
    ASSERT_TRUE(test::runEventsUntil([&] { return listener.isArmed(); }, kPatience));

    post({"NEW_RECORD_IN_LOG"}, false); // rolled back: never delivered
    post({"NEW_RECORD_IN_LOG", "CALLED_ON_LOGGED_NUMBER", "NEW_RECORD_IN_LOG", "UNWATCHED"});
    ASSERT_TRUE(test::runEventsUntil([&] { return received.size() >= 2; }, kPatience));
    const std::vector<std::pair<QString, int>> first{{QStringLiteral("NEW_RECORD_IN_LOG"), 2},
                                                     {QStringLiteral("CALLED_ON_LOGGED_NUMBER"), 1}};
    EXPECT_EQ(received, first);

    // The request was renewed: a later event arrives too.
    received.clear();
    post({"CALLED_ON_LOGGED_NUMBER"});
    ASSERT_TRUE(test::runEventsUntil([&] { return !received.empty(); }, kPatience));
    const std::vector<std::pair<QString, int>> second{{QStringLiteral("CALLED_ON_LOGGED_NUMBER"), 1}};
    EXPECT_EQ(received, second);
}

// What the once-per-transaction posting of the call log relies on: the engine drops a posted event
// together with the savepoint it was posted in (a caught error in a block, a failed statement, a
// savepoint rolled back), while a context variable of the transaction stays set through all of that
// and even through a commit with retaining.
TEST_F(EventListenerTest, AnUndoneSavepointTakesItsEventsAlongButNotTheContextVariables) {
    EventListener listener(m_db.connection(), {QStringLiteral("CAUGHT"), QStringLiteral("FAILED"),
                                               QStringLiteral("ROLLED_BACK"), QStringLiteral("KEPT")});
    std::vector<std::pair<QString, int>> received;
    QObject::connect(&listener, &EventListener::eventReceived,
                     [&](const QString& name, int count) { received.emplace_back(name, count); });
    listener.start();
    ASSERT_TRUE(test::runEventsUntil([&] { return listener.isArmed(); }, kPatience));

    Transaction write(m_poster, TransactionMode::Write);
    const auto setVariable = [&](const char* value) {
        Statement statement(write, "EXECUTE BLOCK (V VARCHAR(20) = ?) AS DECLARE R INTEGER; BEGIN "
                                   "R = RDB$SET_CONTEXT('USER_TRANSACTION', 'MARK', :V); END");
        statement.bind(value);
        statement.execute();
    };
    const auto variable = [&] {
        Statement statement(write, "SELECT RDB$GET_CONTEXT('USER_TRANSACTION', 'MARK') FROM RDB$DATABASE");
        ResultSet rows = statement.open();
        return rows.next() && !rows.row().isNull(0) ? rows.row().asString(0) : std::string("(none)");
    };
    Statement(write, "EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN "
                     "BEGIN POST_EVENT 'CAUGHT'; X = RDB$SET_CONTEXT('USER_TRANSACTION', 'MARK', 'caught'); "
                     "X = 1 / 0; WHEN ANY DO X = 0; END END")
        .execute();
    EXPECT_EQ(variable(), "caught");
    EXPECT_THROW(Statement(write, "EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN POST_EVENT 'FAILED'; "
                                  "X = RDB$SET_CONTEXT('USER_TRANSACTION', 'MARK', 'failed'); X = 1 / 0; END")
                     .execute(),
                 DbError);
    EXPECT_EQ(variable(), "failed");
    Statement(write, "SAVEPOINT S1").execute();
    Statement(write, "EXECUTE BLOCK AS BEGIN POST_EVENT 'ROLLED_BACK'; END").execute();
    setVariable("rolled back");
    Statement(write, "ROLLBACK TO SAVEPOINT S1").execute();
    EXPECT_EQ(variable(), "rolled back");
    Statement(write, "EXECUTE BLOCK AS BEGIN POST_EVENT 'KEPT'; END").execute();
    write.commitRetaining();
    EXPECT_EQ(variable(), "rolled back") << "kept through a commit with retaining";
    write.commit();

    ASSERT_TRUE(test::runEventsUntil([&] { return !received.empty(); }, kPatience));
    const std::vector<std::pair<QString, int>> kept{{QStringLiteral("KEPT"), 1}};
    EXPECT_EQ(received, kept);
}

TEST_F(EventListenerTest, StopAndDestructionDropLateNotifications) {
    int received = 0;
    {
        EventListener listener(m_db.connection(), {QStringLiteral("E")});
        QObject::connect(&listener, &EventListener::eventReceived, [&](const QString&, int) { ++received; });
        listener.start();
        listener.stop();
        EXPECT_FALSE(listener.isListening());
        listener.start();
        ASSERT_TRUE(test::runEventsUntil([&] { return listener.isArmed(); }, kPatience));
        post({"E"});
        ASSERT_TRUE(test::runEventsUntil([&] { return received == 1; }, kPatience));
        // Posted while the listener goes away: whatever the library still delivers must find nobody.
        post({"E"});
    }
    // A second listener as a sentinel: once an event posted after the first listener is gone reaches
    // it, the late notification has come and gone as well.
    int sentinel = 0;
    EventListener next(m_db.connection(), {QStringLiteral("E")});
    QObject::connect(&next, &EventListener::eventReceived, [&](const QString&, int) { ++sentinel; });
    next.start();
    ASSERT_TRUE(test::runEventsUntil([&] { return next.isArmed(); }, kPatience));
    post({"E"});
    ASSERT_TRUE(test::runEventsUntil([&] { return sentinel > 0; }, kPatience));
    EXPECT_EQ(received, 1);
}

TEST_F(EventListenerTest, StoppingWhileTheEngineDeliversLeavesItsCallbackAlive) {
    // The engine hands a notification to its callback without holding anything a cancel waits for,
    // so a listener stopped right after an event was committed races with that delivery: the
    // callback must outlive it (the sanitizer build reports a use after free otherwise). Several
    // listeners, stopped in the order the engine delivers to them, make the race likely.
    constexpr int kListeners = 16;
    int received = 0;
    for (int round = 0; round < 30; ++round) {
        std::vector<std::unique_ptr<EventListener>> listeners;
        for (int i = 0; i < kListeners; ++i) {
            listeners.push_back(
                std::make_unique<EventListener>(m_db.connection(), QStringList{QStringLiteral("E")}));
            QObject::connect(listeners.back().get(), &EventListener::eventReceived,
                             [&](const QString&, int) { ++received; });
            listeners.back()->start();
        }
        ASSERT_TRUE(test::runEventsUntil(
            [&] { return std::ranges::all_of(listeners, [](const auto& l) { return l->isArmed(); }); },
            kPatience));
        post({"E"});
        for (const auto& listener : listeners)
            listener->stop();
    }
    // A sentinel listener: once an event posted after the last stop reaches it, the deliveries that
    // raced with the stops are over.
    int sentinel = 0;
    EventListener next(m_db.connection(), {QStringLiteral("E")});
    QObject::connect(&next, &EventListener::eventReceived, [&](const QString&, int) { ++sentinel; });
    next.start();
    ASSERT_TRUE(test::runEventsUntil([&] { return next.isArmed(); }, kPatience));
    post({"E"});
    ASSERT_TRUE(test::runEventsUntil([&] { return sentinel > 0; }, kPatience));
    EXPECT_EQ(received, 0) << "a stopped listener reports nothing";
}

TEST_F(EventListenerTest, ListeningOnAClosedConnectionFails) {
    Connection closed(m_db.params());
    EventListener listener(closed, {QStringLiteral("E")});
    EXPECT_THROW(listener.start(), DbError);
    EXPECT_FALSE(listener.isListening());
}

} // namespace
} // namespace ats::db
