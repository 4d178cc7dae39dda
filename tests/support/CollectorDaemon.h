#pragma once

#include "tests/support/ProgramFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <filesystem>
#include <string>

namespace ats::test {

// The exchange's end of a Telnet link: listens on a local port and keeps the session the collector
// opens.
class FakeExchange final {
public:
    FakeExchange();
    FakeExchange(const FakeExchange&) = delete;
    FakeExchange& operator=(const FakeExchange&) = delete;

    quint16 port() const { return m_server.serverPort(); }
    // Stops listening: nobody answers on the port any more.
    void close() { m_server.close(); }
    // The collector's session, or nullptr before it connects.
    QTcpSocket* session() const { return m_session; }
    // Runs the event loop until the collector's session is open.
    bool waitForSession(std::chrono::milliseconds timeout);
    // One call line as the exchange prints it, with its line end.
    void sendLine(const std::string& line);

private:
    QTcpServer m_server;
    QTcpSocket* m_session = nullptr;
};

// The collector in daemon mode, as systemd runs it: a copy of the program in a folder of its own
// with its language files, a fake exchange on a local Telnet port, and the program run once or
// started as the service.
class CollectorDaemon final {
public:
    // binDir is the build's program folder, harvester the program built there.
    CollectorDaemon(const std::filesystem::path& binDir, const std::filesystem::path& harvester);
    ~CollectorDaemon();
    CollectorDaemon(const CollectorDaemon&) = delete;
    CollectorDaemon& operator=(const CollectorDaemon&) = delete;

    const HarvesterFolder& folder() const noexcept { return m_folder; }
    const std::filesystem::path& path() const noexcept { return m_folder.path(); }
    FakeExchange& exchange() noexcept { return m_exchange; }
    QProcess& process() noexcept { return m_daemon; }

    // Writes the ini file (readable by its owner only): no start-up delay, the fake exchange's
    // port, auto-connect on, then the extra lines.
    void writeIni(const std::string& extra = {}) const;
    // Each copy keeps its lock file in its own folder, so copies may run side by side.
    QProcessEnvironment environment() const;

    // Runs the program to its end with the arguments.
    ProgramRun runOnce(const QStringList& arguments) const;
    // Starts the program with -DAEMON.
    void start(const QProcessEnvironment& environment);
    void start() { start(environment()); }
    // Sends SIGTERM and waits for the end; false when the program did not end.
    bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The service log (converted from code page 1251) and the ats log, as they stand.
    std::string serviceLog() const;
    std::string atsLog() const;

private:
    HarvesterFolder m_folder;
    FakeExchange m_exchange;
    QProcess m_daemon;
};

} // namespace ats::test
