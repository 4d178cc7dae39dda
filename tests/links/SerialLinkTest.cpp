/*
 * Runs a LinkManager set to a serial port against a pseudo-terminal, so both ends of the line live
 * in one process. The fixture points the port settings at the slave device; the tests work the
 * master end and compare the bytes, the manager's signals and the text logs. Each test finishes
 * its changes to m_settings before it builds its LinkManager. Incoming bytes need a running Qt
 * event loop, which is why the waits go through runEventsUntil.
 */
#include "collector/links/LinkManager.h"
#include "tests/support/FileBytes.h"
#include "tests/support/QtWait.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace ats::links;
using namespace std::chrono_literals;
using ats::test::runEventsUntil;

namespace {

// The exchange's end of a serial line: the master side of a pseudo-terminal whose slave device the
// link opens as its port.
class PseudoTerminal final {
public:
    PseudoTerminal() {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        m_slaveName = name;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() {
        ::close(m_slave);
        ::close(m_master);
    }
    const std::string& slaveName() const { return m_slaveName; }

    void write(std::string_view bytes) const {
        // A short write counts as a failure too, because the tests compare exact bytes.
        if (::write(m_master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("writing to the pseudo-terminal failed");
    }

    // Reads until `size` bytes came or the guard passed, keeping the Qt event loop running.
    std::string read(std::size_t size) {
        runEventsUntil(
            [&] {
                char buffer[256];
                ssize_t n;
                // The master is non-blocking: with nothing waiting, read returns -1, the loop ends
                // and the event loop gets its turn.
                while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
                    m_input.append(buffer, static_cast<std::size_t>(n));
                return m_input.size() >= size;
            },
            5s);
        // After the guard has passed this can be shorter than `size`, and the caller's comparison
        // then fails. Surplus bytes stay in m_input for the next call.
        std::string result = m_input.substr(0, std::min(size, m_input.size()));
        m_input.erase(0, result.size());
        return result;
    }

private:
    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees the line hang up
    std::string m_slaveName;
    std::string m_input;
};

using ats::test::readFile;

class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ats::test::ensureQtApplication();
        m_logs = std::make_unique<ats::logs::TextLogs>(m_dir.string());
        m_settings.linkType = LinkKind::Serial;
        // The pseudo-terminal is a member, so it is already open here and its device name is
        // known.
        m_settings.comPort.Port = m_line.slaveName();
    }
    ats::test::TempDir m_folder;
    // Bound to the path held by m_folder, so m_folder has to be declared, and thus constructed,
    // first.
    const fs::path& m_dir = m_folder.path();
    PseudoTerminal m_line;
    LinkSettings m_settings;
    std::unique_ptr<ats::logs::TextLogs> m_logs;
};

TEST_F(SerialLinkTest, SendsStringsRawAndDeliversWhatArrives) {
    // Empty entries put nothing on the line: "AT" and "Z" give three bytes, and the 01 makes the
    // four that read(4) waits for.
    m_settings.sendAfterOpen = {"AT", "", "Z", "", "", ""};
    m_settings.sendBeforeClose = {"", "BYE", "", "", "", ""};
    m_settings.psTransmitChar = true;
    // With a password set, the refusal of answerPassword further down cannot be put down to a
    // missing one.
    m_settings.telnet.Password = "secret";
    LinkManager manager(*m_logs, m_settings);
    QByteArray received;
    QString failure;
    QObject::connect(&manager, &LinkManager::chunkReceived, [&](const QByteArray& c) { received += c; });
    QObject::connect(&manager, &LinkManager::connectFailed, [&](const QString& r) { failure = r; });

    manager.connectCommand();
    ASSERT_TRUE(manager.isOpen()) << failure.toStdString();
    EXPECT_EQ(manager.connectCaption(), QStringLiteral("Disconnect from ATS"));
    EXPECT_EQ(m_line.read(4), std::string("ATZ\x01", 4)) << "no line ends, the 01 last";

    // The explicit length carries the NUL, which a plain literal would lose. These 3 bytes and the
    // 4 of the next write make the 7 awaited.
    m_line.write(std::string_view("12\0", 3));
    m_line.write("34\r\n");
    ASSERT_TRUE(runEventsUntil([&] { return received.size() >= 7; }, 20s));
    EXPECT_EQ(received, QByteArray("12\0"
                                   "34\r\n",
                                   7));

    // The prompt answers belong to the Telnet session only.
    EXPECT_FALSE(manager.answerPassword());
    EXPECT_FALSE(manager.answerPressEnter());

    // The same command toggles: on an open link it closes.
    manager.connectCommand();
    EXPECT_FALSE(manager.isOpen());
    // Read after the close: the bytes wait in the pseudo-terminal, whose slave end the fixture
    // still holds open.
    EXPECT_EQ(m_line.read(3), "BYE");
    const std::string service = readFile(m_dir / "service.log");
    EXPECT_NE(service.find(" ===== Connect to ats open ! ====="), std::string::npos);
    EXPECT_NE(service.find(" ===== Connect to ats close ! ====="), std::string::npos);
    EXPECT_NE(readFile(m_dir / "ats.log").find(" ===== Connect to ats close ! ====="), std::string::npos);
}

TEST_F(SerialLinkTest, DiscardNullDropsNulCharacters) {
    m_settings.comPort.DiscardNull = true;
    LinkManager manager(*m_logs, m_settings);
    QByteArray received;
    QObject::connect(&manager, &LinkManager::chunkReceived, [&](const QByteArray& c) { received += c; });
    manager.connectCommand();
    ASSERT_TRUE(manager.isOpen());
    // The literal is split after the NULs because "\02" would be read as one octal escape. Of the
    // 7 bytes three are NUL, which leaves "123\r".
    m_line.write(std::string_view("1\0"
                                  "2\0\0"
                                  "3\r",
                                  7));
    // A line sent afterwards as a sentinel: once it is here, every byte before it is too.
    m_line.write("end\r");
    ASSERT_TRUE(runEventsUntil([&] { return received.endsWith("end\r"); }, 20s));
    EXPECT_EQ(received, QByteArray("123\rend\r"));
}

TEST_F(SerialLinkTest, MissingPortGivesFailureNotice) {
    // A path in the fresh temporary folder that nothing creates, so opening it has to fail.
    m_settings.comPort.Port = (m_dir / "no-such-tty").string();
    LinkManager manager(*m_logs, m_settings);
    QString failure;
    QObject::connect(&manager, &LinkManager::connectFailed, [&](const QString& r) { failure = r; });
    // No event loop runs between this call and the checks, so the failure must be reported before
    // connectCommand returns.
    manager.connectCommand();
    EXPECT_FALSE(manager.isOpen());
    EXPECT_TRUE(failure.contains(QStringLiteral("no-such-tty"))) << failure.toStdString();
    EXPECT_NE(readFile(m_dir / "service.log").find(" ===== Error connect, ats not responding ! ====="),
              std::string::npos);
    EXPECT_EQ(manager.statusPanelText(),
              QString(12, QLatin1Char(' ')) + QString::fromStdString(m_settings.comPort.Port));
}

} // namespace
