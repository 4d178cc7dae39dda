/*
 * Gives a test a collector program to run and an exchange for it to talk to. The exchange listens
 * on a port the system picks, and writeIni() puts that port into the program's ini file, so it has
 * to be called before start(). After start() the test waits for the session, sends call lines
 * through it and reads the logs the program leaves in its folder. stop() or, failing that, the
 * destructor ends the program.
 */
#include "tests/support/CollectorDaemon.h"

#include "shared/cnst/Codepage.h"
#include "tests/support/FileBytes.h"
#include "tests/support/QtWait.h"

#include <signal.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ats::test {

namespace fs = std::filesystem;

FakeExchange::FakeExchange() {
    ensureQtApplication();
    if (!m_server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("the fake exchange cannot listen: " + m_server.errorString().toStdString());
    // The latest connection replaces the session, and nothing resets it when the collector hangs
    // up, so waitForSession() returns true at once after the first connection.
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            m_session = socket;
    });
}

bool FakeExchange::waitForSession(std::chrono::milliseconds timeout) {
    return runEventsUntil([this] { return m_session != nullptr; }, timeout);
}

void FakeExchange::sendLine(const std::string& line) {
    if (m_session == nullptr)
        throw std::logic_error("no collector is connected to the fake exchange");
    // The line is written as a zero-terminated string, so a zero byte in it would cut it short.
    m_session->write((line + "\r\n").c_str());
    m_session->flush();
}

CollectorDaemon::CollectorDaemon(const fs::path& binDir, const fs::path& harvester)
    : m_folder(binDir, harvester) {
    fs::copy(binDir / "LanguageLogger", path() / "LanguageLogger", fs::copy_options::recursive);
}

CollectorDaemon::~CollectorDaemon() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }
}

void CollectorDaemon::writeIni(const std::string& extra) const {
    const fs::path ini = path() / "atsharvester.ini";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // permissions change. Extra lines without a section header of their own fall into [TfMain].
    std::ofstream(ini, std::ios::binary | std::ios::trunc)
        << "[ProgramSettings]\npsWaitSecondsForStartFireBird=0\n"
        << "[Telnet]\nHost=127.0.0.1\nPort=" << m_exchange.port() << "\n"
        << "[TfMain]\nmiAutoConnectATS_Checked=1\n"
        << extra;
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
}

QProcessEnvironment CollectorDaemon::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(path().string()));
    return env;
}

ProgramRun CollectorDaemon::runOnce(const QStringList& arguments) const {
    return m_folder.run(arguments, environment());
}

void CollectorDaemon::start(const QProcessEnvironment& environment) {
    m_daemon.setProcessEnvironment(environment);
    m_daemon.start(QString::fromStdString(m_folder.program().string()), {QStringLiteral("-DAEMON")});
    if (!m_daemon.waitForStarted())
        throw std::runtime_error("the collector did not start: " + m_daemon.errorString().toStdString());
}

// A timeout leaves the program running; the destructor kills it then.
bool CollectorDaemon::stop(std::chrono::milliseconds timeout) {
    ::kill(static_cast<pid_t>(m_daemon.processId()), SIGTERM);
    return m_daemon.waitForFinished(static_cast<int>(timeout.count()));
}

std::string CollectorDaemon::serviceLog() const {
    return cnst::cp1251ToUtf8(readFile(path() / "service.log"));
}

std::string CollectorDaemon::atsLog() const {
    return readFile(path() / "ats.log");
}

} // namespace ats::test
