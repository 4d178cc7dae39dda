/*
 * Handles the collector's run without a window: it stores an exchange type, imports a call log, or
 * does both, and returns the process exit code. Switch values are checked before the database is
 * brought up, so a bad one ends the run with 2 and changes nothing. A new type is stored first,
 * and the import then takes its type from the database. Stop signals only set a flag, which the
 * intake's event callback turns into a stop request. Other failures reported here give 1.
 */
#include "collector/intake/HeadlessImport.h"

#include "collector/config/CollectorConfig.h"
#include "collector/config/SettingsDialogModel.h"
#include "collector/formats/FormatTable.h"
#include "collector/intake/CallLogStore.h"
#include "collector/intake/Intake.h"
#include "collector/logs/ServiceLog.h"
#include "collector/logs/TextLogs.h"
#include "collector/startup/CollectorDatabase.h"
#include "collector/startup/CommandLine.h"
#include "collector/startup/DatabaseStartup.h"
#include "collector/startup/TerminalHost.h"
#include "shared/cnst/IniFile.h"
#include "shared/db/DbError.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <charconv>
#include <csignal>
#include <ostream>
#include <stdexcept>
#include <string>

namespace ats::intake {

namespace {

// Upper bound for parseAtsType. The message for a bare -ATS_TYPE spells out 67 as text, so both
// must change together.
constexpr int kMaxAtsType = 67;
constexpr const char* kSettingsRowMissing =
    "the settings row (UPDATER$PROGRAM_SETTINGS, ID_PROGRAM_SETTINGS = 1) is missing";

// The stop signal that arrived during an import; 0 while none did.
volatile std::sig_atomic_t g_stopSignal = 0;

// Only stores the number: little else is allowed inside a signal handler, so the stop itself is
// left to the event callback. A second signal overwrites the first.
void onStopSignal(int signal) {
    g_stopSignal = signal;
}

// SIGTERM and SIGINT end the import through the intake's abort (the file's transaction is rolled
// back) instead of ending the process, for as long as the object lives.
class StopSignals final {
public:
    StopSignals() {
        // The flag outlives each object, so a signal left from an earlier import would otherwise
        // stop the next one at its first event callback.
        g_stopSignal = 0;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, &m_term);
        ::sigaction(SIGINT, &action, &m_int);
    }
    ~StopSignals() {
        ::sigaction(SIGTERM, &m_term, nullptr);
        ::sigaction(SIGINT, &m_int, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static int received() { return g_stopSignal; }

private:
    // The actions in force before, put back by the destructor.
    struct sigaction m_term {};
    struct sigaction m_int {};
};

} // namespace

std::optional<int> parseAtsType(std::string_view text) {
    int value = -1;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "12a" stops before the end, "-1" parses but is below the
    // range, "68" is above it, and a number too large for int comes back as an error.
    if (text.empty() || error != std::errc() || stop != end || value < 0 || value > kMaxAtsType)
        return std::nullopt;
    return value;
}

std::optional<int> readAtsType(db::Transaction& transaction) {
    db::Statement select(transaction,
                         "SELECT ATS_TYPE FROM UPDATER$PROGRAM_SETTINGS WHERE ID_PROGRAM_SETTINGS = ?");
    select.bind(1);
    db::ResultSet rows = select.open();
    if (!rows.next())
        throw std::runtime_error(kSettingsRowMissing);
    // NULL means that no type has been chosen, which callers can handle; a missing row is an error
    // and throws instead.
    if (rows.row().isNull(0))
        return std::nullopt;
    return rows.row().asInt(0);
}

void changeAtsType(config::CollectorConfig& config, db::Transaction& read, db::Transaction& write,
                   int atsType) {
    // With no type stored, -1 stands in for the running type. It lies outside 0 to 67, so every
    // type parseAtsType accepts counts as a change.
    const int running = readAtsType(read).value_or(-1);
    // Exactly what choosing the type in the settings dialog and closing it does: the type is stored,
    // and a type other than the one in use drops the date formats kept for the old one.
    config::SettingsDialogModel dialog(config, read, write, running);
    dialog.open();
    dialog.changeType(atsType);
    dialog.close();
}

// A switch without its value counts too, so that it reaches runHeadlessIntake and gets its message
// there.
bool hasHeadlessIntakeSwitch(const collector::CommandLine& commandLine) {
    return commandLine.has("ATS_TYPE") || commandLine.value("ATS_TYPE") || commandLine.has("IMPORT") ||
           commandLine.value("IMPORT");
}

int runHeadlessIntake(const collector::CommandLine& commandLine, const std::filesystem::path& programDir,
                      cnst::IniFile& ini, std::ostream& out, std::ostream& err) {
    const std::optional<std::string> typeText = commandLine.value("ATS_TYPE");
    const std::optional<std::string> importFile = commandLine.value("IMPORT");
    if (commandLine.has("ATS_TYPE") && !typeText) {
        err << "AtsHarvester: -ATS_TYPE needs a value: -ATS_TYPE=<exchange type 0 to 67>\n";
        return 2;
    }
    if ((commandLine.has("IMPORT") && !importFile) || (importFile && importFile->empty())) {
        err << "AtsHarvester: -IMPORT needs a value: -IMPORT=<log file>\n";
        return 2;
    }
    if (importFile) {
        // A FIFO or a device would block the import for ever or never end: regular files only.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(*importFile, error);
        // A missing file or a failed status query passes this check and is left to ImportLogFile.
        // Links are followed, so a link to a regular file is accepted.
        if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            err << "AtsHarvester: cannot import " << *importFile
                << ": it is not a regular file (a folder, a FIFO or a device)\n";
            return 2;
        }
    }
    std::optional<int> newType;
    if (typeText) {
        newType = parseAtsType(*typeText);
        if (!newType) {
            err << "AtsHarvester: the exchange type \"" << *typeText
                << "\" is not valid: -ATS_TYPE takes a whole number from 0 to " << kMaxAtsType << '\n';
            return 2;
        }
        // A number within the range may still have no layout. Refusing it here keeps it from being
        // stored.
        if (!formats::hasLayout(*newType)) {
            err << "AtsHarvester: the exchange type " << *newType << " (" << formats::formatName(*newType)
                << ") cannot be read by this collector yet: its line layout is not built\n";
            return 2;
        }
    }

    logs::ServiceLog serviceLog(programDir.string());
    collector::TerminalHost host(serviceLog, err);
    collector::CollectorDatabase database(programDir);
    config::CollectorConfig config(programDir, ini.path());
    config.readAtWindowCreation();
    collector::DatabaseStartup startup(
        database, [&config] { return config.readConnectionTimeSettings(); }, host);
    // The startup needs the host to be constructed, so the host gets its way back to the startup
    // only now, before run() uses either.
    host.setReconnect([&startup] { startup.reconnect(); });
    const collector::DatabaseStartupResult ready = startup.run();
    if (ready.outcome != collector::DatabaseStartupResult::Outcome::Ready) {
        err << "AtsHarvester: the database is not ready";
        if (!ready.version.empty())
            err << " (it is at version " << ready.version << ")";
        err << ": " << ready.detail << '\n';
        return 1;
    }

    // Errors thrown during the startup above go to the caller; from here on, database and runtime
    // errors, such as the missing settings row, are printed and give exit code 1.
    try {
        if (newType) {
            changeAtsType(config, database.Tran1(), database.TranUpdate1(), *newType);
            // Problems are only printed: they neither stop the import nor change the exit code.
            for (const std::string& problem : config.takeProblems())
                err << "AtsHarvester: " << problem << '\n';
        }
        // Storing a type is a complete run by itself.
        if (!importFile)
            return 0;

        const std::optional<int> atsType = readAtsType(database.Tran1());
        if (!atsType) {
            err << "AtsHarvester: no exchange type is set in the database; give one with -ATS_TYPE=<0 to "
                << kMaxAtsType << ">\n";
            return 1;
        }
        // The stored type may come from an earlier run or another program, so the check made on
        // the switch does not cover it.
        if (!formats::hasLayout(*atsType)) {
            err << "AtsHarvester: the exchange type " << *atsType << " stored in the database ("
                << formats::formatName(*atsType)
                << ") cannot be read by this collector yet: its line layout is not built\n";
            return 1;
        }
        logs::TextLogs textLogs(programDir.string());
        // Declared after the database and the logs it refers to and before the intake that uses
        // it, so destruction runs in the safe order.
        CallLogStore store(database.connection(), database.TranUpdate1());
        store.setTextLogs(&textLogs);
        store.setWarningHandler([&err](std::string_view text) { err << "AtsHarvester: " << text << '\n'; });
        Intake intake(store, textLogs);
        intake.setExchangeType(*atsType);
        // This assignment replaces all parser settings, so the beep must be switched off after it.
        intake.parserSettings() = config.settings().parser;
        intake.parserSettings().miMakeBeep_Checked = false; // no beep from a program without a window

        // Installed just before the import; until here a signal keeps its previous effect.
        const StopSignals stopSignals;
        intake.setProcessEvents([&intake] {
            if (StopSignals::received() != 0)
                intake.requestStop();
        });
        const ImportResult result = intake.ImportLogFile(std::filesystem::path(*importFile));
        // Both conditions count: a signal that comes too late to abort the import leaves the
        // normal report and exit code.
        if (const int signal = StopSignals::received();
            signal != 0 && result.status == ImportResult::Status::Aborted) {
            err << "AtsHarvester: the import of " << *importFile << " was stopped by signal " << signal
                << "; "
                << (result.callByCall ? "the calls stored before the stop stay in the database"
                                      : "nothing of the file was stored")
                << '\n';
            // The shell's convention for a run ended by a signal: 130 for SIGINT (2), 143 for
            // SIGTERM (15).
            return 128 + signal;
        }
        if (result.status != ImportResult::Status::Done) {
            err << "AtsHarvester: the import of " << *importFile << " failed";
            if (!result.error.empty())
                err << ": " << result.error;
            err << '\n';
            return 1;
        }
        for (const NotTakenLine& line : result.notTakenLines)
            err << *importFile << ':' << line.lineNumber << ": not taken: " << line.reason << '\n';
        // The list can be shorter than the count: with 120 lines not taken and 100 listed, this
        // reports 20 more.
        if (static_cast<std::size_t>(result.notTaken) > result.notTakenLines.size())
            err << *importFile << ": " << result.notTaken - static_cast<int>(result.notTakenLines.size())
                << " more lines not taken\n";
        // Lines not taken do not make the import fail. Only this summary goes to out; messages go
        // to err.
        out << result.taken << " taken, " << result.notTaken << " not taken\n";
        return 0;
    } catch (const db::DbError& error) {
        err << "AtsHarvester: " << error.what() << '\n';
        return 1;
    } catch (const std::runtime_error& error) {
        err << "AtsHarvester: " << error.what() << '\n';
        return 1;
    }
}

} // namespace ats::intake
