// The server goes away under the running collector and its guardian starts it again: the collector
// notices, keeps writing every line into the ats log, attaches again and goes on storing.

#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/server/ServerDatabase.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/CollectorDaemon.h"
#include "tests/support/QtWait.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace ats;
using namespace std::chrono_literals;

// Each line dials a different number, so the test can tell which calls reached the database and
// not just how many.
const std::string kLine1 = "03/15/10 04:18PM   204 10 5550123                   0'07 00:01'05";
const std::string kLine2 = "03/15/10 04:19PM   205 11 5550124                   0'07 00:02'05";
const std::string kLine3 = "03/15/10 04:20PM   206 12 5550125                   0'07 00:03'05";

class ServerRestartTest : public testing::Test {
protected:
    // The checks run before the database is created, so a skipped test leaves none behind on the
    // server. The first one also fills access with the host and password that the later steps use.
    void SetUp() override {
        if (const std::optional<std::string> why = test::ServerAccess::unavailable(access))
            GTEST_SKIP() << *why;
        if (!access.refusal.empty())
            FAIL() << access.refusal;
        if (const std::optional<std::string> why = test::ManagedServer::unavailable(access))
            GTEST_SKIP() << *why;
        database = std::make_unique<test::ServerDatabase>(access);
        collector.writeIni("[Connect]\nDataBase=" + database->name() +
                           "\nSQLUserName=SYSDBA\nSQLPassword=" + access.password + "\n");
        const test::ProgramRun type = collector.runOnce({QStringLiteral("-ATS_TYPE=6")});
        ASSERT_EQ(type.exitCode, 0) << type.err;
    }

    // Every call opens a new transaction, so a polling loop sees what the collector has committed
    // since the previous round.
    int count(const std::string& sql) {
        db::Transaction read(database->connection(), db::TransactionMode::Read);
        db::Statement statement(read, sql);
        return statement.open().fetchAll().at(0).asInt(0);
    }
    int storedCalls() { return count("select count(*) from log"); }
    // Leaves out this test's own connection and the server's internal ones. The database is fresh
    // and its name random, so what remains is the collector. The monitoring tables are frozen for
    // the length of a transaction, which is why the new one in count() matters here.
    bool collectorAttached() {
        return count("select count(*) from mon$attachments where mon$attachment_id <> current_connection "
                     "and mon$system_flag = 0") > 0;
    }

    // Members are destroyed in reverse order: the collector object goes first, then the database
    // is dropped, so keep the collector declared last.
    test::ServerAccess access;
    std::unique_ptr<test::ServerDatabase> database;
    test::CollectorDaemon collector{ATS_BIN_DIR, ATS_HARVESTER};
};

// The first call is stored before the crash and the third after the collector has attached again.
// The second meets the dead attachment: it must appear in the ats log but is not counted in the
// database.
TEST_F(ServerRestartTest, StoringResumesAfterTheServerRestartsAndTheAtsLogKeepsEveryLine) {
    collector.start();
    test::FakeExchange& exchange = collector.exchange();
    ASSERT_TRUE(exchange.waitForSession(60s)) << collector.serviceLog();
    exchange.sendLine(kLine1);
    ASSERT_TRUE(test::runEventsUntil([&] { return storedCalls() == 1; }, 30s)) << collector.serviceLog();

    ASSERT_TRUE(test::ManagedServer::crashAndWaitForRestart(access, 60s))
        << "the guardian did not start the server again";
    // The test's own attachment died with the server too; without this the queries below would
    // fail.
    database->reattach();

    // The next line finds the collector's attachment gone with the old server process.
    exchange.sendLine(kLine2);
    // Waits for the collector to notice the loss before asking whether it is attached again. The
    // line just sent is what makes it touch the database.
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            return collector.serviceLog().find("Lost connect to database Firebird Server") !=
                   std::string::npos;
        },
        30s))
        << collector.serviceLog();
    // The third line must not go out earlier, or it could meet the lost attachment as the second
    // did.
    ASSERT_TRUE(test::runEventsUntil([&] { return collectorAttached(); }, 60s)) << collector.serviceLog();

    exchange.sendLine(kLine3);
    // Two, not three: the call from before the crash plus the one sent after the collector came
    // back.
    ASSERT_TRUE(test::runEventsUntil([&] { return storedCalls() == 2; }, 30s)) << collector.serviceLog();
    // The total alone would not show which calls survived; this names the first and the third.
    EXPECT_EQ(count("select count(*) from log where dial_number in ('5550123', '5550125')"), 2);
    const std::string atsLog = collector.atsLog();
    for (const std::string& line : {kLine1, kLine2, kLine3})
        EXPECT_NE(atsLog.find(line), std::string::npos) << line;
    // The loss of the database must not make the collector drop its connection to the exchange.
    EXPECT_EQ(exchange.session()->state(), QAbstractSocket::ConnectedState) << "the link stayed open";

    ASSERT_TRUE(collector.stop()) << collector.serviceLog();
    EXPECT_EQ(collector.process().exitCode(), 0) << collector.serviceLog();
}

} // namespace
