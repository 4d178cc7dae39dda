/*
 * Registers the collector with systemd by composing a unit text, writing it to the unit folder and
 * running systemctl as a child process. The service name gives both the unit's file name and the
 * systemctl argument, so install and uninstall check it before they touch anything. systemctl is
 * called only where systemd is running; elsewhere just the file is written or removed. No state is
 * cached: installed() looks at the folder at each call.
 */
#include "collector/service/SystemdUnit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ats::collector {
namespace {

// systemd creates this folder when it runs as the init system, so under another init this gives
// false.
bool systemdRuns() {
    return std::filesystem::is_directory("/run/systemd/system");
}

// Runs systemctl with the given arguments (no shell involved); returns its exit status.
int systemctl(const std::vector<std::string>& arguments) {
    // execvp wants writable char pointers ended by a null. They point into program and copies, so
    // both must stay alive and unchanged until the exec.
    std::vector<char*> argv;
    std::string program = "systemctl";
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(std::string("Cannot start systemctl: ") + std::strerror(errno));
    // In the child, execvp returns only on failure. _exit then leaves without running the exit
    // handlers or flushing the buffers inherited from the parent, and 127 reaches the caller as a
    // failure status.
    if (child == 0) {
        ::execvp("systemctl", argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped and its
    // status unknown.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status; -1 makes install() treat it as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A value of a unit file keeps to one line.
std::string oneLine(std::string text) {
    // A line break in the display name would begin a new directive in the unit: "A\nB" becomes "A
    // B".
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Quotes a path for ExecStart= (systemd's own quoting rules).
std::string quoted(const std::string& path) {
    std::string result = "\"";
    for (char c : path) {
        // A quote or backslash gets a backslash before it, so /opt/a"b comes out as "/opt/a\"b"
        // and a path with spaces stays one argument.
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + '"';
}

} // namespace

std::optional<std::string> SystemdUnit::unitNameProblem(const std::string& serviceName) {
    // 255 less the 8 characters of ".service" leaves 247 for the name itself.
    constexpr std::size_t kMaxUnitName = 255 - std::string_view(".service").size();
    if (serviceName.empty())
        return std::string("the service name is empty");
    if (serviceName.size() > kMaxUnitName)
        return "the service name is longer than " + std::to_string(kMaxUnitName) + " characters";
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
               c == '-' || c == '_' || c == '.';
    };
    // front() is valid here because the empty name has already returned. A leading '-' would be
    // read by systemctl as an option, and since '/' is not allowed the name cannot point outside
    // the unit folder.
    if (!std::all_of(serviceName.begin(), serviceName.end(), allowed) || serviceName.front() == '-' ||
        serviceName.front() == '.')
        return "the service name \"" + serviceName +
               "\" cannot name a systemd unit: only letters, digits, ':', '-', '_' and '.' may stand in it, "
               "and neither '-' nor '.' first ([ServiceSettings] ServiceNameLogger and ServiceIdLogger)";
    return std::nullopt;
}

SystemdUnit::SystemdUnit(ServiceIdentity identity, std::filesystem::path program,
                         std::filesystem::path unitDir)
    : m_identity(std::move(identity)), m_program(std::move(program)), m_unitDir(std::move(unitDir)) {}

std::filesystem::path SystemdUnit::defaultUnitDir() {
    if (const char* dir = std::getenv("ATS_SYSTEMD_UNIT_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    return "/etc/systemd/system";
}

std::filesystem::path SystemdUnit::unitPath() const {
    return m_unitDir / (m_identity.serviceName + ".service");
}

std::string SystemdUnit::unitText() const {
    const std::string program = m_program.string();
    // Wants= is a weak dependency: the collector still starts when the Firebird unit is missing or
    // fails, and After= only sets the order. Restart=on-failure leaves the service down after a
    // clean stop and starts it again 10 seconds after a crash.
    return "[Unit]\n"
           "Description=" +
           oneLine(m_identity.displayName) +
           "\n"
           "After=network.target " +
           kFirebirdUnit +
           "\n"
           "Wants=" +
           kFirebirdUnit +
           "\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" +
           quoted(program) +
           " -DAEMON\n"
           "WorkingDirectory=" +
           quoted(m_program.parent_path().string()) +
           "\n"
           "KillSignal=SIGTERM\n"
           "Restart=on-failure\n"
           "RestartSec=10\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

void SystemdUnit::install() const {
    if (const auto problem = unitNameProblem(m_identity.serviceName))
        throw std::runtime_error(*problem);
    std::filesystem::create_directories(m_unitDir);
    {
        std::ofstream unit(unitPath(), std::ios::binary | std::ios::trunc);
        unit << unitText();
        // Closing first flushes the buffer, so a full disk shows up in the stream state tested
        // next. It also puts the whole unit on disk before systemd reads it.
        unit.close();
        if (!unit)
            throw std::runtime_error("Cannot write " + unitPath().string() + ": " + std::strerror(errno));
    }
    if (systemdRuns()) {
        // The reload must come before enable, so that systemd works from the new text. The service
        // is enabled for the next boot, not started.
        if (systemctl({"daemon-reload"}) != 0)
            throw std::runtime_error("systemctl daemon-reload failed");
        if (systemctl({"enable", m_identity.serviceName + ".service"}) != 0)
            throw std::runtime_error("systemctl enable " + m_identity.serviceName + " failed");
    }
}

void SystemdUnit::uninstall() const {
    if (const auto problem = unitNameProblem(m_identity.serviceName))
        throw std::runtime_error(*problem);
    if (!installed())
        return;
    if (systemdRuns()) {
        // The results of stop and disable are ignored: a service that is not running or not
        // enabled must not keep its file from being removed.
        systemctl({"stop", m_identity.serviceName + ".service"});
        systemctl({"disable", m_identity.serviceName + ".service"});
    }
    std::error_code error;
    // remove() also returns false when the file is already gone; only a set error code is a
    // failure.
    if (!std::filesystem::remove(unitPath(), error) && error)
        throw std::runtime_error("Cannot remove " + unitPath().string() + ": " + error.message());
    if (systemdRuns())
        systemctl({"daemon-reload"});
}

bool SystemdUnit::installed() const {
    return std::filesystem::exists(unitPath());
}

} // namespace ats::collector
