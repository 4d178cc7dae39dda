/*
 * Sends alarm mails to a small SMTP server inside the test and checks what arrived there and what
 * the service log says about the session. In most tests the mailer works on its own thread while
 * the test thread runs the Qt event loop, which serves the peer and brings in the result; without
 * that loop neither would move on. The refusal test calls the sending function directly, and the
 * last test starts a whole collector core from an ini file to see its settings reach the mail.
 */
#include "collector/mail/AlarmMail.h"
#include "collector/core/CollectorCore.h"
#include "collector/intake/Intake.h"
#include "collector/links/LinkManager.h"
#include "collector/mail/AlarmMailer.h"
#include "shared/cnst/Codepage.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtWait.h"
#include "tests/support/SmtpPeer.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using namespace ats::mail;
using namespace std::chrono_literals;
using ats::test::runEventsUntil;
using ats::test::SmtpPeer;

namespace {

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the value of the first line that starts with the name. A line break is put in front of
// the message so that its very first line can match too, and those 2 characters are taken off
// again: for "To: a" the prefix has 6 characters and is found at 0, so the value starts at 4. A
// missing header and an empty one both give an empty string.
std::string header(const std::string& message, const std::string& name) {
    const std::string prefix = "\r\n" + name + ": ";
    const auto at = ("\r\n" + message).find(prefix);
    if (at == std::string::npos)
        return {};
    const auto start = at + prefix.size() - 2;
    return message.substr(start, message.find("\r\n", start) - start);
}

// The first blank line parts headers and text; the 4 skipped characters are its two line breaks.
// Without one the result is empty.
std::string body(const std::string& message) {
    const auto at = message.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : message.substr(at + 4);
}

class AlarmMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event loop and the sockets need an application object, so it comes before anything
        // else from Qt.
        ats::test::ensureQtApplication();
        m_dir = m_temp.path();
        // Built here and not as a plain member, because the folder is known only once SetUp runs.
        m_logs = std::make_unique<ats::logs::TextLogs>(m_dir.string());
    }

    // Settings that work with a peer on the given port; tests change single fields to get their
    // case.
    AlarmMailSettings settingsFor(quint16 port) const {
        AlarmMailSettings s;
        s.psSMTPServer = "127.0.0.1";
        s.psSMTPPort = port;
        s.psEmail = "alarm@office.test";
        s.serviceDisplayName = "ATS Ringtally - Logger (Telnet)";
        return s;
    }

    // Sends through the mailer (on its worker thread) while this thread serves the peer.
    std::pair<bool, QString> send(const AlarmMailSettings& settings,
                                  std::string dateTimeText = "05.03.2010 14:07:09") {
        ats::logs::LogClock clock;
        // Ignores the time it is given, so the mail text is the same on every run and can be
        // compared whole.
        clock.dateTimeText = [dateTimeText](const std::tm&) { return dateTimeText; };
        AlarmMailer mailer(*m_logs, clock);
        std::optional<std::pair<bool, QString>> result;
        // Connected before sending, so that a quick result can't be missed.
        QObject::connect(&mailer, &AlarmMailer::finished,
                         [&](bool sent, const QString& error) { result.emplace(sent, error); });
        EXPECT_TRUE(mailer.send(settings));
        // The worker queues its log lines before its result, so they are written by now.
        EXPECT_TRUE(runEventsUntil([&] { return result.has_value(); }, 20s));
        // After a time out there is no result to read; the stand-by value makes the caller's check
        // fail with a readable text.
        return result.value_or(std::make_pair(false, QStringLiteral("no result")));
    }

    std::string serviceLog() const { return readAll(m_dir / "service.log"); }

    ats::test::TempDir m_temp;
    fs::path m_dir;
    std::unique_ptr<ats::logs::TextLogs> m_logs;
};

TEST_F(AlarmMailTest, SendsTheAlarmWithEnvelopeHeadersAndSessionLog) {
    SmtpPeer peer;
    const auto [sent, error] = send(settingsFor(peer.port()));
    ASSERT_TRUE(sent) << error.toStdString();

    const auto& commands = peer.commands();
    // Guards the indexing below. Only the start of the greeting command is compared, as the rest
    // of it isn't fixed by this test.
    ASSERT_GE(commands.size(), 5U);
    EXPECT_TRUE(commands[0].starts_with("EHLO "));
    EXPECT_EQ(commands[1], "MAIL FROM:<alarm@office.test>");
    EXPECT_EQ(commands[2], "RCPT TO:<alarm@office.test>");
    EXPECT_EQ(commands[3], "DATA");
    EXPECT_EQ(commands.back(), "QUIT");

    const std::string& m = peer.message();
    // The name has to be quoted: parentheses outside quotes would be read as a comment in a mail
    // address.
    EXPECT_EQ(header(m, "From"), "\"ATS Ringtally - Logger (Telnet)\" <alarm@office.test>");
    EXPECT_EQ(header(m, "To"), "alarm@office.test");
    EXPECT_EQ(header(m, "Subject"), "Reconnect to ATS");
    EXPECT_EQ(header(m, "Content-Type"), "text/plain; charset=koi8-r");
    EXPECT_FALSE(header(m, "Date").empty());
    EXPECT_EQ(body(m), "05.03.2010 14:07:09 Reconnect to ATS\r\n");

    const std::string log = serviceLog();
    // The searched texts start with the blank after the date, since the date in front of each log
    // line isn't compared.
    const auto connected = log.find(" SMTP Connected\r\n");
    const auto sendTo = log.find(" Send Message to alarm@office.test\r\n");
    const auto mailFrom = log.find(" MAIL FROM:<alarm@office.test>\r\n");
    const auto queued = log.find(" 250 queued\r\n");
    const auto disconnect = log.find(" SMTP Disconnect\r\n");
    ASSERT_NE(connected, std::string::npos) << log;
    EXPECT_LT(connected, sendTo);
    EXPECT_LT(sendTo, mailFrom);
    EXPECT_LT(mailFrom, queued);
    // Needs a check of its own: npos is the largest value, so a missing line would still pass the
    // comparison below. The other positions are covered, because a missing one would fail as the
    // smaller side of the next comparison.
    EXPECT_NE(disconnect, std::string::npos);
    EXPECT_LT(queued, disconnect);
    EXPECT_EQ(log.find("05.03.2010 14:07:09 Reconnect"), std::string::npos)
        << "the message text is not logged";
}

// Settings and date text are given in code page 1251, while both the text and the sender's name
// must leave in KOI8-R.
TEST_F(AlarmMailTest, CyrillicTextGoesOutInKoi8r) {
    SmtpPeer peer;
    AlarmMailSettings settings = settingsFor(peer.port());
    settings.serviceDisplayName = ats::cnst::utf8ToCp1251("Регистратор АТС");
    const std::string when = ats::cnst::utf8ToCp1251("5 марта 2010");
    const auto [sent, error] = send(settings, when);
    ASSERT_TRUE(sent) << error.toStdString();

    const std::string& m = peer.message();
    EXPECT_EQ(body(m), ats::cnst::convertCodepage(
                           ats::cnst::utf8ToCp1251("5 марта 2010 Reconnect to ATS\r\n"), "CP1251", "KOI8-R"));
    // A name outside ASCII travels as an encoded word of its KOI8-R bytes.
    const std::string from = header(m, "From");
    const std::string koi8Name = ats::cnst::cp1251ToKoi8r(settings.serviceDisplayName);
    // The name has 15 characters of one byte each, so base64 makes 20 characters of it. With its
    // marks that stays well under the 75 allowed for an encoded word, and one word is enough.
    EXPECT_EQ(from, "=?koi8-r?B?" + QByteArray::fromStdString(koi8Name).toBase64().toStdString() +
                        "?= <alarm@office.test>");
}

TEST_F(AlarmMailTest, UnreachableServerFailsQuietly) {
    quint16 closedPort = 0;
    {
        // Port 0 lets the system choose a free port. The probe closes at the end of the block,
        // which leaves a port number nobody listens on.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const auto [sent, error] = send(settingsFor(closedPort));
    EXPECT_FALSE(sent);
    EXPECT_TRUE(error.contains(QString::number(closedPort))) << error.toStdString();
    EXPECT_NE(serviceLog().find("SMTP error: "), std::string::npos);
    EXPECT_EQ(serviceLog().find("SMTP Connected"), std::string::npos);
}

TEST_F(AlarmMailTest, SilentServerEndsAtTheStepTimeOut) {
    SmtpPeer peer(/*silent=*/true);
    AlarmMailSettings settings = settingsFor(peer.port());
    // Has to stay well below the 20 seconds send() waits, or the helper would give up before the
    // mailer reports.
    settings.stepTimeout = 1s;
    const auto [sent, error] = send(settings);
    EXPECT_FALSE(sent);
    // The connection itself was made, so the failure comes from waiting for an answer and not from
    // connecting.
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AlarmMailTest, SettingsThatWouldInjectHeadersAreRefusedBeforeConnecting) {
    SmtpPeer peer;
    struct Case {
        const char* what;
        std::string email;
        std::string name;
        std::string server;
    };
    // Each row spoils one field and leaves the others valid, so a refusal can be put down to that
    // field. Line breaks would start a header of their own, and a closing bracket with a comma
    // would add a recipient.
    const std::vector<Case> cases = {
        {"line break in address", "alarm@office.test\r\nBcc: spy@evil.test", "Logger", "127.0.0.1"},
        {"second recipient", "alarm@office.test>, spy@evil.test", "Logger", "127.0.0.1"},
        {"angle bracket", "<alarm@office.test>", "Logger", "127.0.0.1"},
        {"blank in address", "alarm @office.test", "Logger", "127.0.0.1"},
        {"line break in name", "alarm@office.test", "Logger\r\nBcc: spy@evil.test", "127.0.0.1"},
        {"path in server", "alarm@office.test", "Logger", "127.0.0.1/evil"},
        {"empty address", "", "Logger", "127.0.0.1"},
        {"empty server", "alarm@office.test", "Logger", ""},
    };
    for (const Case& c : cases) {
        AlarmMailSettings s = settingsFor(peer.port());
        s.psEmail = c.email;
        s.serviceDisplayName = c.name;
        s.psSMTPServer = c.server;
        EXPECT_TRUE(checkAlarmMailSettings(s).has_value()) << c.what;
        std::vector<std::string> lines;
        // Called without the mailer, on this thread, to get the result and the log lines at once.
        // The check above is asked separately, since sending must refuse on its own too.
        const AlarmMailResult result =
            sendAlarmMail(s, "now", [&](std::string_view line) { lines.emplace_back(line); });
        EXPECT_FALSE(result.sent) << c.what;
        EXPECT_TRUE(result.error.starts_with("alarm mail not sent")) << c.what << ": " << result.error;
        // The refusal is the whole log of the attempt: one line, with no session lines beside it.
        ASSERT_EQ(lines.size(), 1U) << c.what;
        EXPECT_EQ(lines[0].find('\n'), std::string::npos) << c.what << ": the log line stays one line";
    }
    // A probe connection of our own: the server takes connections in the order they came, so once
    // it has the probe, any attempt the refused settings had made would have been counted before.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, peer.port());
    ASSERT_TRUE(runEventsUntil([&] { return peer.connections() >= 1; }, 20s));
    // The one connection is the probe, so none of the eight refused cases reached the server.
    EXPECT_EQ(peer.connections(), 1);
}

// The collector's own core, as the daemon and the desktop program run it: its settings decide the
// sender of the alarm, and its "Make beep" reaches the program around it.
class CoreHostRecorder final : public ats::collector::CoreHost {
public:
    void showBox(ats::collector::BoxKind, const std::string& text) override { boxes.push_back(text); }
    void endProgram(int exitCode) override { ended = exitCode; }
    void beep() override { ++beeps; }

    std::vector<std::string> boxes;
    // Stays empty until the core asks to end, which keeps an exit code of 0 apart from no request
    // at all.
    std::optional<int> ended;
    int beeps = 0;
};

TEST(CollectorCoreMail, TheAlarmOfTheRunningCollectorCarriesItsServiceIdentifier) {
    ats::test::ensureQtApplication();
    SmtpPeer peer;
    ats::test::HarvesterFolder dir{ATS_BIN_DIR, ATS_HARVESTER};
    const std::string ini = (dir.path() / "atsharvester.ini").string();
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the core is built from it.
    std::ofstream(ini, std::ios::binary)
        << "[ProgramSettings]\r\npsSMTPServer=127.0.0.1\r\npsSMTPPort=" << peer.port()
        << "\r\npsEmail=alarm@office.test\r\npsReconnectToATSWhenDataAbsent_SendEmail=1\r\n"
        << "[ServiceSettings]\r\nServiceIdLogger=2\r\n[TfMain]\r\nmiMakeBeep_Checked=1\r\n";

    // Declared before the core, so it outlives it and can still take calls while the core shuts
    // down.
    CoreHostRecorder host;
    ats::collector::CollectorCore core(dir.path(), ini, ats::collector::CollectorCore::Mode::Desktop, host);
    core.start();
    // If the core gave up at the start, the first box it wanted to show is printed as the reason.
    ASSERT_FALSE(host.ended.has_value()) << (host.boxes.empty() ? "" : host.boxes.front());

    // A line of the exchange with the beep switch on.
    core.intake().setExchangeType(6);
    // One complete line with its line end gives exactly one beep.
    core.intake().ReceiveChunk("03/15/10 04:18PM   204 10 5550123                   0'07 00:01'05\r\n");
    EXPECT_EQ(host.beeps, 1);

    // The exchange stays silent: the reconnect sends the alarm.
    core.links().reconnectAfterDataAbsence();
    // The mail goes out in the background, so the loop runs until the peer holds a message.
    ASSERT_TRUE(runEventsUntil([&] { return !peer.message().empty(); }, 20s));
    // The 2 after the closing parenthesis is ServiceIdLogger from the ini file, added to the
    // service name without a blank.
    EXPECT_EQ(header(peer.message(), "From"), "\"ATS Ringtally - Logger (Telnet)2\" <alarm@office.test>");
    core.shutdown();
}

} // namespace
