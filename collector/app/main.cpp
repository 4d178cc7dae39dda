// AtsHarvester: picks the mode from the command line and hands over.

#include "collector/config/CollectorConfig.h"
#include "collector/core/Daemon.h"
#include "collector/intake/HeadlessImport.h"
#include "collector/logs/ServiceLog.h"
#include "collector/startup/CollectorDatabase.h"
#include "collector/startup/CommandLine.h"
#include "collector/startup/DatabaseStartup.h"
#include "collector/startup/TerminalHost.h"
#include "collector/windows/DesktopMode.h"
#include "collector/windows/DesktopProgram.h"
#include "shared/cnst/AtsIni.h"
#include "shared/cnst/IniFile.h"
#include "shared/db/DbError.h"
#include "shared/db/FirebirdRoot.h"
#include "shared/errors/ErrorTranslation.h"

#include <filesystem>
#include <iostream>

namespace {

using namespace ats;

// The /proc link names the running binary itself, even when it was started through PATH or a
// symbolic link. If it cannot be read, argv[0] is resolved against the current directory.
std::filesystem::path programPath(const char* argv0) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::absolute(argv0) : self;
}

// -UPGRADE: connect, bring the schema up to date, check the version, print it.
int runUpgrade(const std::filesystem::path& programDir, cnst::IniFile& ini) {
    logs::ServiceLog serviceLog(programDir.string());
    collector::TerminalHost host(serviceLog, std::cerr);
    collector::CollectorDatabase database(programDir);
    config::CollectorConfig config(programDir, ini.path());
    // The settings are passed as a function, so they are read when the startup asks for them, not
    // here.
    collector::DatabaseStartup startup(
        database, [&config] { return config.readConnectionTimeSettings(); }, host);
    // The host must exist before the startup that uses it, so the way back from host to startup is
    // joined afterwards. The callback refers to a local object and is valid only within this
    // function.
    host.setReconnect([&startup] { startup.reconnect(); });

    const collector::DatabaseStartupResult result = startup.run();
    using Outcome = collector::DatabaseStartupResult::Outcome;
    if (result.outcome != Outcome::Ready) {
        std::cerr << "AtsHarvester: the database was not brought up to date";
        if (!result.version.empty())
            std::cerr << " (it is at version " << result.version << ")";
        std::cerr << ": " << result.detail << '\n';
        return 1;
    }
    // Standard output carries nothing here but the version, so a script can read it directly;
    // failures go to standard error with exit code 1.
    std::cout << result.version << '\n';
    return 0;
}

// The desktop program takes no switch but TM.
bool onlyTechnicalInfoSwitch(const collector::CommandLine& commandLine) {
    // Each argument is tested in a list of its own, so one TM switch cannot excuse another
    // argument beside it. An empty list passes.
    for (const std::string& argument : commandLine.arguments())
        if (!errors::hasTechnicalInfoSwitch({argument}))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const collector::CommandLine commandLine(argc, argv);
    const std::filesystem::path program = programPath(argv[0]);
    const std::filesystem::path programDir = program.parent_path();
    // Comes before the choice of mode, so that it holds for all of them.
    db::useEmbeddedRootIfUnset(programDir.string());

    try {
        if (commandLine.hasCommand("INSTALL"))
            return collector::installService(program);
        if (commandLine.hasCommand("UNINSTALL"))
            return collector::uninstallService(program);
        if (commandLine.has("DAEMON"))
            return collector::runDaemon(program, argc, argv);

        // The service commands have returned by now, so this function opens and seeds the ini file
        // only for the modes below.
        cnst::IniFile ini(cnst::programIniPath(program.string()));
        cnst::seedIniKeys(ini);

        // Tested before the intake switches: given together with them, UPGRADE wins and nothing is
        // imported.
        if (commandLine.has("UPGRADE"))
            return runUpgrade(programDir, ini);
        if (intake::hasHeadlessIntakeSwitch(commandLine))
            return intake::runHeadlessIntake(commandLine, programDir, ini, std::cout, std::cerr);

        // Both conditions are needed; an unknown switch or a missing display ends in the usage
        // text.
        if (onlyTechnicalInfoSwitch(commandLine) && collector::desktopAvailable())
            return collector::runDesktop(program, argc, argv);

        std::cerr << "usage: AtsHarvester [-TM]    (the desktop program; needs a display)\n"
                     "       AtsHarvester -UPGRADE\n"
                     "       AtsHarvester [-ATS_TYPE=<exchange type 0..67>] [-IMPORT=<log file>]\n"
                     "       AtsHarvester -DAEMON | INSTALL | UNINSTALL\n";
        // Code 2 tells the caller that no mode could be chosen, apart from the 1 of a mode that
        // failed.
        return 2;
    } catch (const db::DbError& error) {
        std::cerr << "AtsHarvester: " << error.what() << '\n';
        return 1;
    } catch (const std::runtime_error& error) {
        std::cerr << "AtsHarvester: " << error.what() << '\n';
        return 1;
    }
}
