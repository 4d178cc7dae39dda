// Exchange output over a live Telnet session, from a small exchange on loopback through the link and
// the intake into the database: the framing of the NEC Neax records and the leading blank of the
// Alcatel 4220 lines reach the parser as the exchanges send them.

#include "IntakeFixture.h"

#include "collector/intake/IntakeLink.h"
#include "collector/links/LinkManager.h"
#include "tests/links/TelnetPeer.h"

#include <chrono>
#include <memory>

namespace ats::intake::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kGuard = 20s;

class LinkIntake : public IntakeFixture {
protected:
    void SetUp() override {
        links::LinkSettings settings;
        settings.telnet.Host = "127.0.0.1";
        settings.telnet.Port = peer.port();
        manager = std::make_unique<links::LinkManager>(logs, settings);
        connectLinkToIntake(*manager, intake);
        manager->connectCommand();
        ASSERT_TRUE(ats::test::runEventsUntil(
            [this] { return manager->isOpen() && peer.connectionCount() == 1; }, kGuard));
    }
    void TearDown() override { manager.reset(); }

    bool waitForCalls(std::int64_t calls) {
        return ats::test::runEventsUntil([&] { return storedCalls() >= calls; }, kGuard);
    }
    // Number, duration in seconds and direction of the newest call.
    std::string newestCall() {
        const db::Row r = database.row(
            "SELECT FIRST 1 DIAL_NUMBER, DURATION, FLAG_DIRECTION FROM LOG ORDER BY ID_LOG DESC");
        const db::Time d = r.asTime(1);
        return r.asTrimmed(0) + "|" + std::to_string(d.hour * 3600 + d.minute * 60 + d.second) + "|" +
               std::to_string(r.asInt(2));
    }

    links::test::TelnetPeer peer;
    std::unique_ptr<links::LinkManager> manager;
};

TEST_F(LinkIntake, FramedNecRecordsAreStoredOneByOne) {
    intake.setExchangeType(30);
    const QByteArray outgoing = "001O   001   201   0315102531    1026541234         0        5550123";
    const QByteArray acrossMidnight = "001O   001   201   0315235930    0000531234         0        5550124";
    peer.send("\x02" + outgoing + "\x03\x02" + acrossMidnight.left(30));
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(newestCall(), "5550123|83|0");
    peer.send(acrossMidnight.mid(30) + "\x03");
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(newestCall(), "5550124|83|0");
    EXPECT_EQ(intake.memLogSuc().lines().size(), 2u);
}

TEST_F(LinkIntake, AlcatelLinesKeepTheirLeadingBlank) {
    intake.setExchangeType(39);
    peer.send(" 201 <   01 15/03/10 10:25 00:01:23             5550188                      00:07\r\n"
              " 202     02 15/03/10 10:30 00:02:00             5550123\r\n");
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(database.count("SELECT COUNT(*) FROM LOG WHERE DIAL_NUMBER = '5550188' AND FLAG_DIRECTION = 1 "
                             "AND RING_TIME = '00:00:07'"),
              1);
    EXPECT_EQ(newestCall(), "5550123|120|0");
}

} // namespace
} // namespace ats::intake::test
