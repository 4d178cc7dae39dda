/*
 * Runs the collector as a service process on a Qt event loop, and installs or removes its systemd
 * unit. runDaemon masks the stop signals, takes the instance lock, builds the core and then waits
 * in app.exec() until a signal or endProgram ends the loop; shutdown and the stop entries follow
 * in the same thread. The service names come from serviceIdentity, which reads the settings kept
 * for the given program path.
 */
#include "collector/core/Daemon.h"

#include "collector/config/CollectorConfig.h"
#include "collector/core/CollectorCore.h"
#include "collector/intake/Intake.h"
#include "collector/logs/TextLogs.h"
#include "collector/service/EventLog.h"
#include "collector/service/InstanceLock.h"
#include "collector/service/SystemdUnit.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/AtsIni.h"
#include "shared/cnst/Codepage.h"
#include "shared/errors/ErrorTranslation.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <iostream>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace ats::collector {
namespace {

constexpr const char* kStarted = "AtsRingtally-Logger was started";
constexpr const char* kStopped = "AtsRingtally-Logger was stoped";
constexpr const char* kAlreadyRunning = "The ATS Logger is already running";

class DaemonHost final : public CoreHost {
public:
    explicit DaemonHost(logs::ServiceLog& serviceLog) : m_serviceLog(serviceLog) {}

    void showBox(BoxKind, const std::string& text) override { m_serviceLog.write(cnst::utf8ToCp1251(text)); }
    // Only makes app.exec() return this code; runDaemon still shuts the core down and writes the
    // stop entries afterwards.
    void endProgram(int exitCode) override {
        m_exitCode = exitCode;
        QCoreApplication::exit(exitCode);
    }
    int exitCode() const { return m_exitCode; }

private:
    // Not owned: runDaemon declares the log before the host, so it is destroyed after it.
    logs::ServiceLog& m_serviceLog;
    int m_exitCode = 0;
};

// Reads the settings through a short-lived CollectorConfig of its own, so the names are known
// before any CollectorCore exists.
config::ServiceIdentity serviceIdentity(const std::filesystem::path& program) {
    config::CollectorConfig config(program.parent_path(), cnst::programIniPath(program.string()));
    config.readAtProgramStart();
    return config.settings().service;
}

} // namespace

int runDaemon(const std::filesystem::path& program, int argc, char** argv) {
    // A new thread inherits its creator's mask. In a thread without this mask, SIGTERM would take
    // its default action and end the process with no shutdown.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr); // before any thread starts
    QCoreApplication app(argc, argv);
    const std::filesystem::path programDir = program.parent_path();
    const std::string iniPath = cnst::programIniPath(program.string());
    const config::ServiceIdentity identity = serviceIdentity(program);
    logs::ServiceLog serviceLog(programDir.string());

    // Taken before the core is built, so a second process ends with 1 without starting one. The
    // lock object lives until runDaemon returns, past the shutdown.
    InstanceLock lock(InstanceLock::pathFor(cnst::kCollectorMutexName));
    if (!lock.tryAcquire()) {
        std::cerr << identity.displayName << ": " << kAlreadyRunning << '\n';
        serviceLog.write(kAlreadyRunning);
        return 1;
    }

    // SIGTERM and SIGINT are blocked in every thread (the database engine's own threads included)
    // and read from a descriptor in the event loop, so the stop runs in order in this thread.
    sigset_t stopSignals;
    // Must name the same signals as the mask above: one that is only masked would stay pending
    // unnoticed, one that is only listed here would still act by default.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::cerr << "Cannot set up signal handling\n";
        return 1;
    }
    // Locals are destroyed in reverse order, so the core goes before its host.
    DaemonHost host(serviceLog);
    CollectorCore core(programDir, iniPath, CollectorCore::Mode::Service, host);

    // Fires only from the event loop; a signal that arrives during core.start() waits in the
    // descriptor until app.exec() runs.
    QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [signalFd, &core] {
        signalfd_siginfo info{};
        // Takes the signal off the descriptor, which would otherwise stay readable and fire the
        // notifier again. The content is ignored because both signals mean the same stop.
        [[maybe_unused]] const auto read = ::read(signalFd, &info, sizeof info);
        // A running import of the folder scan ends at its next line, rolled back.
        core.intake().requestStop();
        QCoreApplication::quit();
    });
    std::vector<std::string> arguments(argv + 1, argv + argc);
    core.setTechnicalInfo(errors::hasTechnicalInfoSwitch(arguments));
    writeEventLog(identity.serviceName, kStarted);
    core.logs().WriteServiceLog(kStarted);
    core.start();
    // 0 after a stop signal, since quit() is exit(0); otherwise the code given to endProgram.
    const int result = app.exec();
    core.shutdown();
    core.logs().WriteServiceLog(kStopped);
    writeEventLog(identity.serviceName, kStopped);
    ::close(signalFd);
    return result;
}

int installService(const std::filesystem::path& program) {
    const config::ServiceIdentity identity = serviceIdentity(program);
    const SystemdUnit unit({identity.serviceName, identity.displayName}, program,
                           SystemdUnit::defaultUnitDir());
    // Catching std::runtime_error also covers std::filesystem::filesystem_error, which derives
    // from it.
    try {
        unit.install();
    } catch (const std::runtime_error& error) {
        std::cerr << "AtsHarvester: cannot install the service " << identity.serviceName << ": "
                  << error.what() << '\n';
        return 1;
    }
    std::cout << "Installed " << unit.unitPath().string() << '\n';
    return 0;
}

int uninstallService(const std::filesystem::path& program) {
    // Read anew, so a service name changed in the settings since the installation is the one used
    // here.
    const config::ServiceIdentity identity = serviceIdentity(program);
    const SystemdUnit unit({identity.serviceName, identity.displayName}, program,
                           SystemdUnit::defaultUnitDir());
    try {
        unit.uninstall();
    } catch (const std::runtime_error& error) {
        std::cerr << "AtsHarvester: cannot remove the service " << identity.serviceName << ": "
                  << error.what() << '\n';
        return 1;
    }
    std::cout << "Removed " << unit.unitPath().string() << '\n';
    return 0;
}

} // namespace ats::collector
