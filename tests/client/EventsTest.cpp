#include "client/core/ClientTexts.h"
#include "shared/db/Connection.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/QtWait.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace ats;
using namespace std::chrono_literals;

class EventsTest : public testing::Test, public test::ClientFixture {
protected:
    void SetUp() override { test::ensureQtApplication(); }

    // Posts an event from another connection, as the collector's stored procedure does.
    void post(const char* event) {
        database().exec(std::string("execute block as begin post_event '") + event + "'; end");
        database().commit();
    }
    int watchedBoxes() const {
        int count = 0;
        for (const auto& box : ui.boxes)
            if (box.text == QString::fromUtf8(client::msg::RSWatchedNumberCalled.builtIn))
                ++count;
        return count;
    }
};

TEST_F(EventsTest, NewRecordEventIsReported) {
    client::DataModule& module = connected();
    QStringList notes;
    QObject::connect(&module, &client::DataModule::newRecordsInLog,
                     [&](const QString& text) { notes << text; });
    waitUntilEventsArmed();
    post("NEW_RECORD_IN_LOG");
    ASSERT_TRUE(test::runEventsUntil([&] { return !notes.isEmpty(); }, 10s));
    EXPECT_EQ(notes.front(), QStringLiteral("В логе появились новые записи"));
}

TEST_F(EventsTest, SubscriptionFollowsWatchedNumbersSwitch) {
    client::DataModule& module = connected();
    QStringList notes;
    QObject::connect(&module, &client::DataModule::newRecordsInLog,
                     [&](const QString& text) { notes << text; });
    EXPECT_EQ(module.subscribedEvents(), QStringList{QStringLiteral("NEW_RECORD_IN_LOG")});
    waitUntilEventsArmed();
    post("CALLED_ON_LOGGED_NUMBER");
    // A subscribed event posted afterwards as a sentinel: once its note is here, the first would be too.
    post("NEW_RECORD_IN_LOG");
    ASSERT_TRUE(test::runEventsUntil([&] { return !notes.isEmpty(); }, 10s));
    EXPECT_EQ(watchedBoxes(), 0);

    module.setLoggedCalledNumbers(true);
    EXPECT_EQ(module.subscribedEvents(),
              (QStringList{QStringLiteral("NEW_RECORD_IN_LOG"), QStringLiteral("CALLED_ON_LOGGED_NUMBER")}));
    EXPECT_EQ(cnst::IniFile(iniPath()).readString("ProgramSettings", "psLoggedCalledNumbers"), "1");
    waitUntilEventsArmed();
    post("CALLED_ON_LOGGED_NUMBER");
    EXPECT_TRUE(test::runEventsUntil([&] { return watchedBoxes() == 1; }, 10s));
}

TEST_F(EventsTest, WatchedNumberAlertShowsOnceWhileItsBoxIsOpen) {
    writeIni("ProgramSettings", "psLoggedCalledNumbers", "1");
    client::DataModule& module = connected();
    int newRecordNotes = 0;
    QObject::connect(&module, &client::DataModule::newRecordsInLog,
                     [&](const QString&) { ++newRecordNotes; });
    bool postedWhileOpen = false;
    ui.whileOpen = [&] {
        if (postedWhileOpen)
            return;
        postedWhileOpen = true;
        EXPECT_FALSE(module.watchedNumberAlertArmed());
        // Two more calls while the box is open: both arrive and are dropped. A new-record event
        // posted after them is the sentinel: once its note is here, they have arrived too.
        post("CALLED_ON_LOGGED_NUMBER");
        post("CALLED_ON_LOGGED_NUMBER");
        post("NEW_RECORD_IN_LOG");
        EXPECT_TRUE(test::runEventsUntil([&] { return newRecordNotes > 0; }, 10s));
    };
    waitUntilEventsArmed();
    post("CALLED_ON_LOGGED_NUMBER");
    ASSERT_TRUE(test::runEventsUntil([&] { return postedWhileOpen && ui.openBoxes == 0; }, 10s));
    EXPECT_EQ(watchedBoxes(), 1);
    EXPECT_TRUE(module.watchedNumberAlertArmed());

    // Closed again: the next call raises the next box.
    post("CALLED_ON_LOGGED_NUMBER");
    EXPECT_TRUE(test::runEventsUntil([&] { return watchedBoxes() == 2; }, 10s));
}

TEST_F(EventsTest, LostConnectionIsToldAndEndsTheProgram) {
    client::DataModule& module = connected();
    std::vector<int> quit;
    QObject::connect(&module, &client::DataModule::quitRequested, [&](int code) { quit.push_back(code); });
    test::cutConnection(database(), module);

    const bool done = module.guarded([&] { module.futureRecordCount(); });
    EXPECT_FALSE(done);
    EXPECT_TRUE(module.isEnding());
    ASSERT_EQ(quit.size(), 1U);
    EXPECT_NE(quit.front(), 0);
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].kind, errors::MessageKind::Information);
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("Соединение с базой данных утеряно. Программа будет закрыта!"));

    // Whatever runs afterwards is abandoned quietly, without another box.
    EXPECT_FALSE(module.guarded([&] { module.futureRecordCount(); }));
    EXPECT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(quit.size(), 1U);
}

TEST_F(EventsTest, LostConnectionNoticedWhileIdle) {
    client::DataModule& module = connected();
    module.setConnectionCheckInterval(100ms);
    std::vector<int> quit;
    QObject::connect(&module, &client::DataModule::quitRequested, [&](int code) { quit.push_back(code); });
    // The listener is settled first: the engine tells it nothing of the end of its attachment.
    waitUntilEventsArmed();
    test::cutConnection(database(), module);
    // Nothing runs a query now: only the connection check talks to the server.
    EXPECT_TRUE(test::runEventsUntil([&] { return quit.size() > 0; }, 10s));
    EXPECT_EQ(ui.boxes.size(), 1U);
}

TEST_F(EventsTest, DatabaseErrorIsTranslatedAndAbandoned) {
    client::DataModule& module = connected({QStringLiteral("/TM")});
    const bool done =
        module.guarded([&] { db::Statement(module.trRead(), "select nonsense from nowhere").open(); });
    EXPECT_FALSE(done);
    EXPECT_FALSE(module.isEnding());
    ASSERT_EQ(ui.boxes.size(), 2U);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("ВНИМАНИЕ! Ошибка:\n\r\n\r")));
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("NOWHERE")));
    EXPECT_TRUE(ui.boxes[1].text.startsWith(QStringLiteral("ТЕХНИЧЕСКАЯ ИНФОРМАЦИЯ:\n\r")));
}

} // namespace
