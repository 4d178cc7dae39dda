/*
 * Finds the Firebird server process on this machine through its guardian, and kills it on demand
 * so that a test can see how a client takes a restart. The pid comes from the guardian's pid file
 * or, failing that, from the children of the systemd service's main process; in both cases names
 * read from /proc confirm it. No pid is kept between calls, so a restarted server shows up as a
 * different number. Callers ask unavailable() before crashAndWaitForRestart(), which does not look
 * at the host before it signals.
 */
#include "tests/server/ServerProcess.h"

#include "tests/support/QtWait.h"

#include <QProcess>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace ats::test {

namespace {

// Where scripts/install-server has the guardian write the server's pid when no systemd runs.
constexpr const char* kGuardianPidFile = "/run/firebird3.0/fbguard.pid";

// A process that has ended leaves no file to read, so the name comes back empty and matches
// neither "firebird" nor "fbguard".
std::string commandName(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

pid_t parentOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold blanks, so read after its closing parenthesis.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // For "812 (a b) S 640 ..." this leaves " S 640 ...", so state takes "S" and parent takes 640.
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

std::optional<pid_t> pidFromFile(const std::string& path) {
    std::ifstream file(path);
    pid_t pid = 0;
    // Zero and negative numbers must not get through: kill() would take them as process groups,
    // not as one process.
    if (file >> pid && pid > 0)
        return pid;
    return std::nullopt;
}

// The guardian the systemd service runs (its main process).
std::optional<pid_t> systemdGuardian() {
    if (!std::filesystem::is_directory("/run/systemd/system"))
        return std::nullopt;
    QProcess systemctl;
    systemctl.start(QStringLiteral("systemctl"),
                    {QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("MainPID"),
                     QStringLiteral("--value"), QStringLiteral("firebird3.0.service")});
    // Also false when systemctl could not be started at all.
    if (!systemctl.waitForFinished(30000))
        return std::nullopt;
    // systemctl prints 0 for a service without a main process, and toInt() gives 0 for text that
    // is no number; both end as nullopt.
    const pid_t pid = systemctl.readAllStandardOutput().trimmed().toInt();
    return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// The kernel lists children per thread; this reads the main thread's list, whose thread id equals
// the pid.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; file >> child;)
        children.push_back(child);
    return children;
}

// A refused password also makes unavailable() return nullopt, so refusal has to be checked as
// well.
bool answersLogins(const ServerAccess& access) {
    ServerAccess probe;
    return !ServerAccess::unavailable(probe) && probe.refusal.empty() && probe.host == access.host;
}

} // namespace

std::optional<pid_t> ManagedServer::serverPid() {
    // A pid file can outlive its process and the number can be given to another program, so the
    // name and the parent are both checked before the pid is believed.
    if (const std::optional<pid_t> pid = pidFromFile(kGuardianPidFile);
        pid && commandName(*pid) == "firebird" && commandName(parentOf(*pid)) == "fbguard")
        return pid;
    if (const std::optional<pid_t> guardian = systemdGuardian();
        guardian && commandName(*guardian) == "fbguard")
        for (const pid_t child : childrenOf(*guardian))
            if (commandName(child) == "firebird")
                return child;
    return std::nullopt;
}

std::optional<std::string> ManagedServer::unavailable(const ServerAccess& access) {
    if (access.host != "localhost" && access.host != "127.0.0.1")
        return "the server on " + access.host + " is on another machine; only a local server is restarted";
    const std::optional<pid_t> pid = serverPid();
    if (!pid)
        return std::string(
                   "no server that scripts/install-server manages runs here (no guardian found through ") +
               kGuardianPidFile + " or the firebird3.0 service)";
    // Signal 0 delivers nothing; it only tells whether the process exists and may be signalled.
    if (::kill(*pid, 0) != 0)
        return "no right to signal the server process " + std::to_string(*pid) + " (run the tests as root)";
    return std::nullopt;
}

bool ManagedServer::crashAndWaitForRestart(const ServerAccess& access, std::chrono::milliseconds timeout) {
    const std::optional<pid_t> before = serverPid();
    if (!before || ::kill(*before, SIGKILL) != 0)
        return false;
    return runEventsUntil(
        [&] {
            // Right after the kill the lookup may find nothing or still the old pid, and a new
            // process exists before it accepts logins. If 812 was killed, 812 or nullopt keeps the
            // wait going, and 845 ends it only once a login is answered.
            const std::optional<pid_t> now = serverPid();
            return now && *now != *before && answersLogins(access);
        },
        timeout);
}

} // namespace ats::test
