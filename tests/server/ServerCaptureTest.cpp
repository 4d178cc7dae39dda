// The collector as an office runs it with the real server: the service stores the exchange's lines
// over TCP into a database on the server, a client on another attachment hears of every commit, and
// the server prices the calls with the tariff library from its own folder.

#include "client/core/DataModule.h"
#include "shared/cnst/IniFile.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/server/ServerDatabase.h"
#include "tests/support/CollectorDaemon.h"
#include "tests/support/QtWait.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace ats;
using namespace std::chrono_literals;

// A Panasonic KX-TDA line: extension 204 on line 10 dialled 5550123 for 0:01:05.
const std::string kLine = "03/15/10 04:18PM   204 10 5550123                   0'07 00:01'05";
const std::string kLine2 = "03/15/10 04:19PM   205 11 5550124                   0'07 00:02'05";

// Boxes of the client go nowhere: the test watches its signals.
class SilentUi final : public client::ClientUi {
public:
    void showMessage(errors::MessageKind, const QString& text) override { boxes << text; }
    bool confirm(const QString&) override { return false; }
    QStringList boxes;
};

class ServerCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> why = test::ServerAccess::unavailable(access))
            GTEST_SKIP() << *why;
        if (!access.refusal.empty())
            FAIL() << access.refusal;
        database = std::make_unique<test::ServerDatabase>(access);
        collector.writeIni("[Connect]\nDataBase=" + database->name() +
                           "\nSQLUserName=SYSDBA\nSQLPassword=" + access.password + "\n");
        const test::ProgramRun type = collector.runOnce({QStringLiteral("-ATS_TYPE=6")});
        ASSERT_EQ(type.exitCode, 0) << type.err;
    }

    int storedCalls() {
        db::Transaction read(database->connection(), db::TransactionMode::Read);
        db::Statement count(read, "select count(*) from log");
        return count.open().fetchAll().at(0).asInt(0);
    }

    test::ServerAccess access;
    std::unique_ptr<test::ServerDatabase> database;
    test::CollectorDaemon collector{ATS_BIN_DIR, ATS_HARVESTER};
};

TEST_F(ServerCaptureTest, TheServiceStoresLiveLinesAndAClientHearsOfEachCommit) {
    // The client: its data module over TCP, as a second machine's program opens it.
    test::TempDir clientDir;
    {
        cnst::IniFile ini((clientDir.path() / "atsringtally.ini").string());
        ini.writeString("Connect", "DataBase", database->name());
        ini.writeString("Connect", "SQLUserName", "SYSDBA");
        ini.writeString("Connect", "SQLPassword", access.password);
        ini.save(cnst::IniFile::Permissions::OwnerOnly);
    }
    SilentUi ui;
    client::DataModule client(clientDir.path() / "AtsRingtally", client::ClientCommandLine(), ui);
    client.seedIni();
    client.readSettings();
    client.connectDatabase();
    QStringList notes;
    QObject::connect(&client, &client::DataModule::newRecordsInLog,
                     [&](const QString& text) { notes << text; });
    ASSERT_TRUE(test::runEventsUntil([&] { return client.eventsArmed(); }, 30s))
        << "the client's event subscription never got its baseline from the server";

    collector.start();
    ASSERT_TRUE(collector.exchange().waitForSession(60s)) << collector.serviceLog();
    collector.exchange().sendLine(kLine);
    ASSERT_TRUE(test::runEventsUntil([&] { return storedCalls() == 1; }, 30s)) << collector.serviceLog();
    EXPECT_TRUE(test::runEventsUntil([&] { return !notes.isEmpty(); }, 30s))
        << "no NEW_RECORD_IN_LOG reached the client";

    // A second commit: the client asked again after the first and hears of this one too.
    notes.clear();
    collector.exchange().sendLine(kLine2);
    ASSERT_TRUE(test::runEventsUntil([&] { return storedCalls() == 2; }, 30s)) << collector.serviceLog();
    EXPECT_TRUE(test::runEventsUntil([&] { return !notes.isEmpty(); }, 30s))
        << "the second NEW_RECORD_IN_LOG did not reach the client";
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join(QStringLiteral("\n")).toStdString();

    ASSERT_TRUE(collector.stop()) << collector.serviceLog();
    EXPECT_EQ(collector.process().exitCode(), 0) << collector.serviceLog();
    EXPECT_NE(collector.atsLog().find(kLine), std::string::npos);
}

TEST_F(ServerCaptureTest, TheServerPricesTheStoredCallsWithItsOwnTariffLibrary) {
    collector.start();
    ASSERT_TRUE(collector.exchange().waitForSession(60s)) << collector.serviceLog();
    collector.exchange().sendLine(kLine);
    ASSERT_TRUE(test::runEventsUntil([&] { return storedCalls() == 1; }, 30s)) << collector.serviceLog();

    // Numbers beginning with 555 cost 2.50 a started minute, every day, no uncounted seconds.
    db::Connection& connection = database->connection();
    {
        db::Transaction write(connection, db::TransactionMode::Write);
        db::Statement(write, "update updater$program_settings set dontusefirstseconds = 0").execute();
        db::Statement(write, "insert into price (id_price, name) values (10, 'City')").execute();
        db::Statement(write, "insert into tariff (code, name, id_price) values ('555', 'City', 10)")
            .execute();
        db::Statement(write,
                      "insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
                      "type_tariffication, dontusefirstseconds) "
                      "values (10, 1, 7, '00:00', '23:59:59', 2.5, 0, 0)")
            .execute();
        write.commit();
    }
    db::Transaction read(connection, db::TransactionMode::Read);
    db::Statement log(read, "select * from sp_select_log ('2010-03-01', '2010-03-31', '00:00', '23:59:59', "
                            "'-1', '-1', '-1', '-1', '', -1, -1, -1, '-1', '-1')");
    const std::vector<db::Row> rows = log.open().fetchAll();
    ASSERT_EQ(rows.size(), 1u);
    // 0:01:05 is two started minutes.
    EXPECT_EQ(rows[0].asInt("DURATION_ROUNDMINUTES"), 2);
    EXPECT_DOUBLE_EQ(rows[0].asDouble("SUMMA"), 5.0);
    EXPECT_EQ(rows[0].asTrimmed("DIAL_NUMBER"), "5550123");
}

} // namespace
