/*
 * Runs a LinkManager over Telnet against TelnetPeer, an exchange on loopback in the same process.
 * Both sides share one Qt event loop, so a test has to let it run, through runEventsUntil with a
 * guard time, before it can see an answer. The fixture builds the manager on first use from the
 * settings of that moment and gathers its signals in members. The tests then check those members,
 * the peer's record of the bytes and the log files. Settings changed later are handed over with
 * setSettings.
 */
#include "collector/links/LinkManager.h"
#include "tests/links/TelnetPeer.h"
#include "tests/support/QtWait.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace ats::links;
using namespace ats::links::test;
using namespace std::chrono_literals;
using ats::test::runEventsUntil;

namespace {

// A ceiling for waits that are expected to succeed, not a delay: a wait ends as soon as its
// condition holds.
constexpr auto kGuard = 20s;

// A file that cannot be opened reads as an empty string, so a missing log shows up as a count of
// 0.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts matches that do not overlap: in "aXbX" the part "X" is found at 1, the search resumes at
// 2, finds 3 and ends with 2. `part` must not be empty, since the search would then never move on.
std::size_t count(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A collector's program folder with its text logs, and a link manager aimed at a loopback exchange.
class TelnetLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ats::test::ensureQtApplication();
        m_dir = m_temp.path();
        m_logs = std::make_unique<ats::logs::TextLogs>(m_dir.string());
        m_settings.telnet.Host = "127.0.0.1";
        m_settings.telnet.Port = m_peer.port();
    }
    // Members are destroyed in reverse order, so m_failures and m_received would go before
    // m_manager. Dropping the manager here keeps its last signals from reaching destroyed members.
    void TearDown() override { m_manager.reset(); }

    // The first call builds the manager from m_settings as they stand, so a test sets its options
    // before it. The signals are connected before the caller can give a command, so none is
    // missed. Later calls return the same object.
    LinkManager& manager() {
        if (!m_manager) {
            m_manager = std::make_unique<LinkManager>(*m_logs, m_settings);
            QObject::connect(m_manager.get(), &LinkManager::chunkReceived,
                             [this](const QByteArray& chunk) { m_received += chunk; });
            QObject::connect(m_manager.get(), &LinkManager::connectFailed,
                             [this](const QString& reason) { m_failures.push_back(reason); });
            QObject::connect(m_manager.get(), &LinkManager::lineBufferResetRequested, [this] { ++m_resets; });
        }
        return *m_manager;
    }

    // Waits for both ends, because the manager can be open before the peer has accepted, and
    // TelnetPeer::last() needs at least one connection. `connections` is the total since the peer
    // started, not the number of new ones. Returns false when the guard runs out.
    bool connectToPeer(TelnetPeer& peer, std::size_t connections = 1) {
        manager().connectCommand();
        return runEventsUntil([&] { return manager().isOpen() && peer.connectionCount() >= connections; },
                              kGuard);
    }

    // Lets the event loop run a little, for checks that something does NOT arrive.
    static void settle() {
        // The condition never holds, so a call costs the full 100 ms.
        runEventsUntil([] { return false; }, 100ms);
    }

    std::string atsLog() const { return readAll(m_dir / "ats.log"); }
    std::string serviceLog() const { return readAll(m_dir / "service.log"); }

    ats::test::TempDir m_temp;
    fs::path m_dir;
    TelnetPeer m_peer;
    LinkSettings m_settings;
    std::unique_ptr<ats::logs::TextLogs> m_logs;
    std::unique_ptr<LinkManager> m_manager;
    QByteArray m_received;
    std::vector<QString> m_failures;
    int m_resets = 0;
};

TEST_F(TelnetLinkTest, ReportsDumbTerminalAndAnswersNegotiation) {
    // The greeting goes out as soon as the peer accepts, so it has to be set before connecting.
    m_peer.setGreeting(bytes({IAC, DO, OPT_TTYPE, IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA, IAC, DO, OPT_NAWS,
                              IAC, WILL, OPT_STATUS}));
    ASSERT_TRUE(connectToPeer(m_peer));
    PeerConnection& c = m_peer.last();
    // Five requests, five answers. A DO is answered with WILL or WONT and a WILL with DO or DONT:
    // terminal type, echo and go-ahead suppression are accepted, window size and status refused.
    ASSERT_TRUE(runEventsUntil([&] { return c.negotiations.size() >= 5; }, kGuard));
    EXPECT_TRUE(c.saw(WILL, OPT_TTYPE));
    EXPECT_TRUE(c.saw(DO, OPT_ECHO));
    EXPECT_TRUE(c.saw(DO, OPT_SGA));
    EXPECT_TRUE(c.saw(WONT, OPT_NAWS));
    EXPECT_TRUE(c.saw(DONT, OPT_STATUS));

    m_peer.send(bytes({IAC, SB, OPT_TTYPE, 1 /* SEND */, IAC, SE}));
    ASSERT_TRUE(runEventsUntil([&] { return !c.subnegotiations.empty(); }, kGuard));
    // The peer's record leaves out the IAC SB and IAC SE around the answer, so the option byte, IS
    // and the name remain.
    EXPECT_EQ(c.subnegotiations.front(), bytes({OPT_TTYPE, 0 /* IS */}) + QByteArray("dumb"));
    EXPECT_TRUE(m_received.isEmpty()) << "negotiation is not data";
}

TEST_F(TelnetLinkTest, DeliversDataOnceAndInOrderAcrossSegments) {
    ASSERT_TRUE(connectToPeer(m_peer));
    // Each segment goes out on its own; escapes and commands are cut at awkward places.
    const std::vector<QByteArray> segments = {
        QByteArray("AB") + bytes({IAC}),      // the first half of an escaped 255
        bytes({IAC}) + QByteArray("C\r\n"),   // ... and its second half
        bytes({IAC, WILL}),                   // a command cut after its verb
        bytes({OPT_ECHO}) + QByteArray("DE"), // ... its option, then data
        bytes({IAC, SB, OPT_TTYPE}),          // a subnegotiation cut in two
        bytes({1, IAC, SE}) + QByteArray("F\0G\r\n", 5),
    };
    // The doubled 255 arrives as one byte and the commands vanish. That leaves 2 + 1 + 10 bytes;
    // the explicit length of 10 keeps the NUL between F and G.
    QByteArray expected("AB");
    expected += bytes({IAC});
    expected += QByteArray("C\r\nDEF\0G\r\n", 10);
    for (const QByteArray& segment : segments) {
        m_peer.send(segment);
        // Gives the segment time to be read by itself. Without the pause TCP could join
        // neighbours, and the cuts would not be put to the test.
        settle();
    }
    // A last line as a sentinel: once it is here, everything sent before it is too.
    m_peer.send("END\r\n");
    expected += "END\r\n";
    ASSERT_TRUE(runEventsUntil([&] { return m_received.endsWith("END\r\n"); }, kGuard));
    EXPECT_EQ(m_received, expected);
}

TEST_F(TelnetLinkTest, ARequestToCompressTheStreamIsDroppedUnread) {
    ASSERT_TRUE(connectToPeer(m_peer));
    constexpr std::uint8_t kCompress2 = 86;
    // IAC SB COMPRESS2 IAC SE would make what follows a zlib stream; it stays plain text. The second
    // request is cut between its bytes, and a subnegotiation of another option still passes.
    m_peer.send(bytes({IAC, SB, kCompress2, IAC, SE}) + QByteArray("A1\r\n") + bytes({IAC, SB}));
    m_peer.send(bytes({kCompress2, 'x', IAC}));
    m_peer.send(bytes({SE}) + QByteArray("B2\r\n") + bytes({IAC, SB, OPT_TTYPE, 1, IAC, SE}));
    // The two text lines make 8 bytes. A link that closes also ends the wait, so a failure shows
    // at once instead of after the guard.
    ASSERT_TRUE(runEventsUntil([&] { return m_received.size() >= 8 || !manager().isOpen(); }, kGuard));
    EXPECT_EQ(m_received, QByteArray("A1\r\nB2\r\n"));
    EXPECT_TRUE(manager().isOpen());
    PeerConnection& c = m_peer.last();
    ASSERT_TRUE(runEventsUntil([&] { return !c.subnegotiations.empty(); }, kGuard));
    // The terminal type request came last, so its answer shows that the link is still in step with
    // the stream. Being the first one recorded, it also shows that the compression requests got no
    // subnegotiation in reply.
    EXPECT_EQ(c.subnegotiations.front(), bytes({OPT_TTYPE, 0 /* IS */}) + QByteArray("dumb"));
}

TEST_F(TelnetLinkTest, AnExchangeThatNeverReadsIsDroppedAndOpenedAgain) {
    std::vector<QString> problems;
    QObject::connect(&manager(), &LinkManager::linkProblem,
                     [&](const QString& reason) { problems.push_back(reason); });
    ASSERT_TRUE(connectToPeer(m_peer));
    m_peer.stopReading();
    // Every DO of an option the session refuses earns a WONT of the same size: far more answers than
    // the cap and the system's socket buffers hold together.
    QByteArray flood;
    // 4,194,304 requests of 3 bytes come to 12 MiB, and the refusals would amount to as much.
    for (int i = 0; i < 4 * 1024 * 1024; ++i)
        flood += bytes({IAC, DO, 200});
    m_peer.send(flood);
    // The test gives no second connect command: the manager has to drop the stuck connection and
    // open the next one by itself. stopReading touched the first connection, so the second one
    // reads normally.
    ASSERT_TRUE(runEventsUntil([&] { return m_peer.connectionCount() >= 2 && manager().isOpen(); }, kGuard));
    ASSERT_FALSE(problems.empty());
    EXPECT_TRUE(problems.front().contains(QStringLiteral("does not take what the link sends")))
        << problems.front().toStdString();
    // Taken by index, because last() is the new connection by now.
    EXPECT_TRUE(runEventsUntil([&] { return m_peer.connection(0).disconnected; }, kGuard));
}

struct OpeningCase {
    // Also used as the suffix of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    int atsType;
    std::string userName;
    LinkStrings afterOpen;
    // What the peer must have received when the dialogue is over, without the sentinel.
    QByteArray expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const OpeningCase& c, std::ostream* os) {
    *os << c.name;
}

class OpeningDialogueTest : public TelnetLinkTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningDialogueTest, SendsUserNameAndInitialisationStrings) {
    const OpeningCase& c = GetParam();
    m_settings.telnet.UserName = c.userName;
    m_settings.sendAfterOpen = c.afterOpen;
    // The type decides whether the user name is sent, and the dialogue runs as the link opens, so
    // it has to be set before connecting.
    manager().setExchangeType(c.atsType);
    ASSERT_TRUE(connectToPeer(m_peer));
    // A sentinel sent after the dialogue: once it is here, the dialogue is complete.
    ASSERT_TRUE(manager().link().send("#"));
    ASSERT_TRUE(runEventsUntil([&] { return m_peer.last().data.endsWith('#'); }, kGuard));
    EXPECT_EQ(m_peer.last().data, c.expected + "#");
    // One opening asks for exactly one reset of the line buffer.
    EXPECT_EQ(m_resets, 1);
}

// Types 6, 54 and 64 send the user name first; type 0 leaves it out. What is sent ends in CR CR
// LF, and an empty string sends nothing, not even a line end. So Type6, with three of its six
// strings empty, gives four lines: the name, INIT, SECOND and LAST.
INSTANTIATE_TEST_SUITE_P(
    Types, OpeningDialogueTest,
    ::testing::Values(
        OpeningCase{"Type6",
                    6,
                    "admin",
                    {"INIT", "", "SECOND", "", "", "LAST"},
                    "admin\r\r\nINIT\r\r\nSECOND\r\r\nLAST\r\r\n"},
        OpeningCase{"Type54", 54, "smdr", {}, "smdr\r\r\n"},
        OpeningCase{"Type64", 64, "smdr", {"", "X"}, "smdr\r\r\nX\r\r\n"},
        OpeningCase{"Type0IgnoresUserName", 0, "admin", {"INIT", "", "SECOND"}, "INIT\r\r\nSECOND\r\r\n"},
        OpeningCase{"Type0Nothing", 0, "admin", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TelnetLinkTest, OpenAndCloseSwitchCaptionsWriteNoticesAndSendClosingStrings) {
    m_settings.sendBeforeClose = {"BYE", "", "", "", "", "END"};
    std::vector<QString> captions;
    manager().setLanguageLookup([](std::string_view section, std::string_view key) -> std::optional<QString> {
        // One caption is translated and the other is not, so the test sees both the looked-up text
        // and the fallback.
        if (section == "MenuItems" && key == "DisconnectFromATS")
            return QString::fromUtf8("Отключиться от АТС");
        return std::nullopt; // the built-in text
    });
    QObject::connect(&manager(), &LinkManager::connectCaptionChanged,
                     [&](const QString& caption) { captions.push_back(caption); });
    EXPECT_EQ(manager().connectCaption(), QStringLiteral("Connect to ATS"));

    ASSERT_TRUE(connectToPeer(m_peer));
    EXPECT_EQ(manager().connectCaption(), QString::fromUtf8("Отключиться от АТС"));
    EXPECT_EQ(count(atsLog(), " ===== Connect to ats open ! ====="), 1U);
    EXPECT_EQ(count(serviceLog(), " ===== Connect to ats open ! ====="), 1U);

    // The operator's login for closing is refused first: nothing happens.
    bool approve = false;
    // The lambda captures `approve` by reference, so changing the variable later changes the
    // answer without setting the callback again.
    manager().setCloseApproval([&] { return approve; });
    manager().connectCommand();
    EXPECT_TRUE(manager().isOpen());

    approve = true;
    manager().connectCommand();
    EXPECT_FALSE(manager().isOpen());
    PeerConnection& c = m_peer.last();
    // Once the peer has seen the disconnect it has also taken in the remaining bytes, so `data`
    // can be compared as a whole.
    ASSERT_TRUE(runEventsUntil([&] { return c.disconnected; }, kGuard));
    EXPECT_EQ(c.data, QByteArray("BYE\r\r\nEND\r\r\n"));
    EXPECT_EQ(manager().connectCaption(), QStringLiteral("Connect to ATS"));
    EXPECT_EQ(count(atsLog(), " ===== Connect to ats close ! ====="), 1U);
    EXPECT_EQ(count(serviceLog(), " ===== Connect to ats close ! ====="), 1U);
    // One change for opening and one for closing; the refused close must not add a third.
    ASSERT_EQ(captions.size(), 2U);
    EXPECT_EQ(captions.back(), QStringLiteral("Connect to ATS"));
}

TEST_F(TelnetLinkTest, ExchangeHangingUpDeliversItsLastDataAndClosesLink) {
    ASSERT_TRUE(connectToPeer(m_peer));
    m_peer.last().socket->write("LAST LINE\r\n");
    // Qt sends pending bytes before it closes, so the line and the hang-up can arrive almost
    // together. The link has to deliver the line before it reports itself closed.
    m_peer.last().socket->disconnectFromHost();
    ASSERT_TRUE(runEventsUntil([&] { return !manager().isOpen(); }, kGuard));
    EXPECT_EQ(m_received, QByteArray("LAST LINE\r\n"));
    EXPECT_EQ(count(serviceLog(), " ===== Connect to ats close ! ====="), 1U);
    EXPECT_EQ(manager().connectCaption(), QStringLiteral("Connect to ATS"));
}

TEST_F(TelnetLinkTest, AnswersPromptsWithoutLoggingThePassword) {
    // The literal is split because "\xFFc" would take the c into the hex escape. The length is 7:
    // two letters, the 255 byte and four letters.
    m_settings.telnet.Password = std::string("se\xFF"
                                             "cret",
                                             7);
    ASSERT_TRUE(connectToPeer(m_peer));
    PeerConnection& c = m_peer.last();

    ASSERT_TRUE(manager().answerPassword());
    // 7 password bytes and CR LF make 9 in `data`, where the doubled 255 is already undone; `raw`
    // still holds both.
    ASSERT_TRUE(runEventsUntil([&] { return c.data.size() >= 9; }, kGuard));
    EXPECT_EQ(c.data, QByteArray("se\xFF"
                                 "cret\r\n"));
    EXPECT_TRUE(c.raw.contains(QByteArray("se\xFF\xFF"
                                          "cret\r\n")))
        << "the 255 byte goes out doubled";

    ASSERT_TRUE(manager().answerPressEnter());
    // The answer to this prompt is a single LF, the tenth byte.
    ASSERT_TRUE(runEventsUntil([&] { return c.data.size() >= 10; }, kGuard));
    EXPECT_EQ(c.data.right(1), QByteArray("\n"));

    // Closes the link first, so that whatever is logged on closing is searched as well.
    manager().connectCommand();
    // Goes through all entries of the folder, not just the two known logs. The search is for the
    // letters after the 255 byte, so a match does not depend on how that byte would be written.
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(readAll(entry.path()).find("cret"), std::string::npos) << entry.path();
}

TEST_F(TelnetLinkTest, PromptAnswersNeedAnOpenSession) {
    EXPECT_FALSE(manager().answerPassword());
    EXPECT_FALSE(manager().answerPressEnter());
}

TEST_F(TelnetLinkTest, RefusedConnectionGivesFailureNotice) {
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The probe stops listening at the end of the
        // block, so a connect to that port is refused.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    m_settings.telnet.Port = closedPort;
    manager().connectCommand();
    ASSERT_TRUE(runEventsUntil([&] { return !m_failures.empty(); }, kGuard));
    EXPECT_EQ(manager().state(), LinkState::Closed);
    EXPECT_EQ(manager().connectCaption(), QStringLiteral("Connect to ATS"));
    EXPECT_TRUE(m_failures.front().contains(QString::number(closedPort))) << m_failures.front().toStdString();
    EXPECT_EQ(count(atsLog(), " ===== Error connect, ats not responding ! ====="), 1U);
    EXPECT_EQ(count(serviceLog(), " ===== Error connect, ats not responding ! ====="), 1U);
}

// A listening socket whose accept queue is full: the kernel drops further connection requests, so a
// connect there neither succeeds nor fails.
class SilentHost final {
public:
    SilentHost() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot set up the silent host");
        // The bind asked for port 0; getsockname has since put the port the system chose into
        // `address`, and the fillers connect to it.
        m_port = ntohs(address.sin_port);
        // Fill the accept queue; nobody ever accepts.
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, so that connect returns at once and a full queue cannot hold up the
            // constructor here.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            m_fillers.push_back(filler);
        }
        // Until the system has put them in the queue.
        for (int filler : m_fillers) {
            // A socket becomes writable when its connect has finished; the limit of ten seconds
            // ends the wait for one that does not.
            pollfd done{filler, POLLOUT, 0};
            ::poll(&done, 1, 10000);
        }
    }
    ~SilentHost() {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

TEST_F(TelnetLinkTest, SilentHostTimesOutWithoutFreezingTheEventLoop) {
    SilentHost silent;
    m_settings.telnet.Port = silent.port();
    m_settings.telnet.ConnectTimeoutSeconds = 1;
    bool timerRan = false;
    // Due after 50 ms, well inside the one-second attempt, and it can fire only while the event
    // loop runs.
    QTimer::singleShot(50, [&] { timerRan = true; });
    manager().connectCommand();
    // connectCommand has returned with the attempt still pending.
    EXPECT_EQ(manager().state(), LinkState::Opening);
    manager().connectCommand(); // ignored while the attempt runs
    ASSERT_TRUE(runEventsUntil([&] { return !m_failures.empty(); }, 10s));
    EXPECT_TRUE(timerRan) << "the event loop kept running during the attempt";
    EXPECT_TRUE(m_failures.front().contains(QStringLiteral("within"))) << m_failures.front().toStdString();
    // A single failure shows that the second command did not start an attempt of its own.
    EXPECT_EQ(m_failures.size(), 1U);
    EXPECT_EQ(manager().state(), LinkState::Closed);
    EXPECT_EQ(count(serviceLog(), " ===== Error connect, ats not responding ! ====="), 1U);
}

TEST_F(TelnetLinkTest, DataAbsenceReconnectsToTheLastHostAndPort) {
    TelnetPeer other;
    m_settings.psReconnectToATSWhenDataAbsent_WriteInATSLog = false;
    m_settings.psReconnectToATSWhenDataAbsent_SendEmail = true;
    int mails = 0;
    manager().setAlarmMail([&] { ++mails; });
    ASSERT_TRUE(connectToPeer(m_peer));

    // The settings now name another exchange; the reconnect still goes where the connect command went.
    LinkSettings changed = m_settings;
    // Changed in a copy, so m_settings keeps naming the first peer.
    changed.telnet.Port = other.port();
    manager().setSettings(changed);
    // Replaces the interval, which the settings give in minutes, with one short enough for a test.
    manager().setDataAbsenceInterval(150ms);
    manager().startDataAbsenceTimer();
    // Three connections are the first one and two reconnects. That gives the lower bounds below: 2
    // mails, 3 openings and 2 closings in the service log. They are not exact counts, as the timer
    // may fire again before it is stopped.
    ASSERT_TRUE(runEventsUntil([&] { return m_peer.connectionCount() >= 3 && manager().isOpen(); }, kGuard));
    manager().stopDataAbsenceTimer();
    ASSERT_TRUE(runEventsUntil([&] { return m_peer.connection(0).disconnected; }, kGuard));

    EXPECT_EQ(other.connectionCount(), 0U);
    EXPECT_GE(mails, 2);
    // Reconnect notices stay out of the ats log with ..._WriteInATSLog off, but not out of the service log.
    EXPECT_EQ(count(atsLog(), "Connect to ats open"), 1U);
    EXPECT_EQ(count(atsLog(), "Connect to ats close"), 0U);
    EXPECT_GE(count(serviceLog(), "Connect to ats open"), 3U);
    EXPECT_GE(count(serviceLog(), "Connect to ats close"), 2U);
    EXPECT_TRUE(m_logs->settings().psWrite_ATS_Log) << "the switch is back after the reconnect";

    // The next connect command (close, then open) takes the new port.
    manager().connectCommand();
    manager().connectCommand();
    ASSERT_TRUE(runEventsUntil([&] { return other.connectionCount() == 1 && manager().isOpen(); }, kGuard));
}

TEST_F(TelnetLinkTest, FinishedLinesKeepTheReconnectAway) {
    ASSERT_TRUE(connectToPeer(m_peer));
    constexpr std::chrono::milliseconds interval = 1500ms;
    manager().setDataAbsenceInterval(interval);
    manager().startDataAbsenceTimer();
    // A finished line each time half of the silence has run out, for longer than two whole silences.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 2 * interval) {
        // Waits until less than 750 of the 1500 ms remain. The restart then puts the full interval
        // back, so the timer should not run out during the 3000 ms of the loop.
        ASSERT_TRUE(runEventsUntil([&] { return manager().dataAbsenceRemaining() < interval / 2; }, kGuard));
        manager().restartDataAbsenceTimer();
        EXPECT_GT(manager().dataAbsenceRemaining(), interval / 2);
    }
    // A timer that had run out would have reconnected and raised this count.
    EXPECT_EQ(m_peer.connectionCount(), 1U);
    EXPECT_TRUE(manager().isDataAbsenceTimerActive());
}

TEST_F(TelnetLinkTest, ReconnectBeforeAnyConnectCommandFails) {
    // The settings name a listening peer, but a reconnect goes to the target of the last connect
    // command, and there has been none. It therefore fails without touching the peer.
    manager().reconnectAfterDataAbsence();
    ASSERT_TRUE(runEventsUntil([&] { return !m_failures.empty(); }, kGuard));
    EXPECT_EQ(m_peer.connectionCount(), 0U);
    EXPECT_EQ(count(serviceLog(), " ===== Error connect, ats not responding ! ====="), 1U);
    EXPECT_EQ(count(atsLog(), " ===== Error connect, ats not responding ! ====="), 1U);
    EXPECT_FALSE(manager().isDataAbsenceTimerActive()) << "minutes 0: the timer stays off";
}

TEST_F(TelnetLinkTest, SettingsDialogReconnectsToTheOldHost) {
    TelnetPeer other;
    // In minutes, as the interval check at the end shows.
    m_settings.psReconnectToATSWhenDataAbsent = 10;
    ASSERT_TRUE(connectToPeer(m_peer));
    manager().startDataAbsenceTimer();

    // Closes the link and stops the timer. The result says whether the link was open and has to be
    // passed to resumeAfterSettings, which then opens it again.
    const bool wasOpen = manager().suspendForSettings();
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(manager().isOpen());
    EXPECT_FALSE(manager().isDataAbsenceTimerActive());
    LinkSettings changed = m_settings;
    changed.telnet.Port = other.port();
    manager().setSettings(changed);
    manager().resumeAfterSettings(wasOpen);

    // The second connection arrives at the first peer although the settings now name the other
    // one.
    ASSERT_TRUE(runEventsUntil([&] { return m_peer.connectionCount() == 2 && manager().isOpen(); }, kGuard));
    EXPECT_EQ(other.connectionCount(), 0U);
    EXPECT_TRUE(manager().isDataAbsenceTimerActive());
    EXPECT_EQ(manager().dataAbsenceInterval(), std::chrono::minutes(10));
}

TEST_F(TelnetLinkTest, AutoConnectFollowsItsSwitch) {
    manager().autoConnect();
    // Checked without running the event loop: an attempt that had been started would already show
    // as Opening.
    EXPECT_EQ(manager().state(), LinkState::Closed) << "no attempt to connect is under way";
    EXPECT_EQ(m_peer.connectionCount(), 0U);

    m_settings.miAutoConnectATS_Checked = true;
    // The manager was built by the first call above, so the changed switch has to be handed to it.
    manager().setSettings(m_settings);
    manager().autoConnect();
    ASSERT_TRUE(runEventsUntil([&] { return manager().isOpen(); }, kGuard));
    manager().autoConnect(); // already open: nothing more
    EXPECT_EQ(manager().state(), LinkState::Open);
    EXPECT_FALSE(manager().link().isOpening());
    EXPECT_EQ(m_peer.connectionCount(), 1U);
    EXPECT_EQ(manager().statusPanelText(), QStringLiteral("            Telnet"));
}

} // namespace
