// Throughput of the intake: lines of one exchange type through the parser alone (beside type 6, the
// yardstick), and an import of a log file through ImportLogFile against inserting the same rows with one
// prepared INSERT INTO LOG in one transaction.
// Usage: bench_intake [--lines=N] [--type=T] (defaults 100000 and 6). Type 6 lines are generated; the
// lines of another type are the call records of its fixture file (tests/<family>/data/<T>.txt), repeated
// whole: a record that spans several lines comes with all of them, so N is then rounded down to whole
// records.
// Runs in a temporary program folder with the embedded engine of the build.

#include "collector/config/CollectorConfig.h"
#include "collector/formats/AtsLineParser.h"
#include "collector/formats/FormatTable.h"
#include "collector/intake/CallLogStore.h"
#include "collector/intake/Intake.h"
#include "collector/logs/ServiceLog.h"
#include "collector/logs/TextLogs.h"
#include "collector/startup/CollectorDatabase.h"
#include "collector/startup/DatabaseStartup.h"
#include "collector/startup/TerminalHost.h"
#include "shared/cnst/AtsIni.h"
#include "shared/cnst/IniFile.h"
#include "shared/db/FirebirdRoot.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ats;
using Clock = std::chrono::steady_clock;

// Keeps nothing: the parser's work alone.
class NullHost final : public formats::ParserHost {
public:
    void store(const formats::CallRecord& record) override { stored += record.FLAG_ANSWER >= 0 ? 1 : 0; }
    bool databaseConnected() const override { return true; }
    formats::TransferredCall lastTransferredCall(std::string_view) override { return {}; }
    void diagnostic(std::string_view, std::string_view) override {}
    void warning(std::string_view) override {}
    void beep() override {}
    void processEvents() override {}
    long stored = 0;
};

std::string twoDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// A type 6 line; calls spread over 30 extensions, 8 lines, the hours of a day and a year of days.
std::string panasonicLine(int i) {
    const int month = 1 + (i / 28) % 12;
    const int day = 1 + i % 28;
    const int hour = 1 + i % 12;
    std::string line = twoDigits(month) + "/" + twoDigits(day) + "/24 " + twoDigits(hour) + ":" +
                       twoDigits(i % 60) + (i % 2 ? "PM" : "AM") + "   " + std::to_string(200 + i % 30) +
                       " " + twoDigits(1 + i % 8) + " " + (i % 5 == 0 ? "<I>" : "") + "8495" +
                       std::to_string(1000000 + i);
    line.resize(52, ' ');
    return line + (i % 5 == 0 ? "0'07" : "    ") + " 00:" + twoDigits(i % 60) + "'" + twoDigits((i * 7) % 60);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The call records of the fixture file of the type, each as the lines it is read from; empty when there
// is none. The fixture holds the lines as the exchange prints them, so they are read as live lines. Where
// the layout keeps lines until its record is whole (the Meridian-1 variant 2, the Mercator M6501R), a
// record goes with every line read since the record before it: the last line of a record may be the one
// that hands in the record before, and the lines then only read whole in their order.
std::vector<std::vector<std::string>> fixtureRecords(int type) {
    std::vector<std::vector<std::string>> records;
    const fs::path tests = fs::path(ATS_SOURCE_DIR) / "tests";
    for (const fs::directory_entry& family : fs::directory_iterator(tests)) {
        std::ifstream in(family.path() / "data" / (std::to_string(type) + ".txt"), std::ios::binary);
        NullHost host;
        formats::AtsLineParser parser(host, [] { return formats::Date{2026, 6, 15}; });
        std::vector<std::string> lines;
        std::vector<formats::ParseResult::Outcome> outcomes;
        for (std::string line; std::getline(in, line);) {
            outcomes.push_back(parser.ParseAtsLine(line, false, type).outcome);
            lines.push_back(line);
        }
        const bool spansLines = std::find(outcomes.begin(), outcomes.end(),
                                          formats::ParseResult::Outcome::Kept) != outcomes.end();
        std::vector<std::string> record;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (spansLines)
                record.push_back(lines[i]);
            if (outcomes[i] != formats::ParseResult::Outcome::Stored)
                continue;
            if (!spansLines)
                record.push_back(lines[i]);
            records.push_back(std::move(record));
            record.clear();
        }
    }
    return records;
}

// The lines of the benchmark: generated for type 6, the fixture's records over and over for the others.
std::vector<std::string> benchLines(int type, int lines) {
    std::vector<std::string> text;
    text.reserve(static_cast<std::size_t>(lines));
    if (type == 6) {
        for (int i = 0; i < lines; ++i)
            text.push_back(panasonicLine(i));
        return text;
    }
    const std::vector<std::vector<std::string>> records = fixtureRecords(type);
    if (records.empty())
        throw std::runtime_error("no call records of exchange type " + std::to_string(type) +
                                 " to measure: no tests/<family>/data/" + std::to_string(type) +
                                 ".txt holds a line that its layout stores");
    // Whole records only, but at least one.
    for (std::size_t i = 0;; ++i) {
        const std::vector<std::string>& record = records[i % records.size()];
        if (!text.empty() && text.size() + record.size() > static_cast<std::size_t>(lines))
            break;
        text.insert(text.end(), record.begin(), record.end());
    }
    return text;
}

// How many calls the lines store, read as live lines or as the lines of a file.
long storedCalls(const std::vector<std::string>& text, int type, bool fromFile) {
    NullHost host;
    formats::AtsLineParser parser(host, [] { return formats::Date{2026, 6, 15}; });
    for (const std::string& line : text)
        parser.ParseAtsLine(line, fromFile, type);
    return host.stored;
}

// Parses the lines as the type; returns lines per second.
double parseRate(const std::vector<std::string>& text, int type) {
    NullHost host;
    formats::AtsLineParser parser(host, [] { return formats::Date{2026, 6, 15}; });
    const auto start = Clock::now();
    for (const std::string& line : text)
        parser.ParseAtsLine(line, false, type);
    const double elapsed = seconds(Clock::now() - start);
    std::printf("parse only:    %zu type %d lines in %.3f s, %.0f lines/s (%ld stored)\n", text.size(), type,
                elapsed, static_cast<double>(text.size()) / elapsed, host.stored);
    return static_cast<double>(text.size()) / elapsed;
}

void copyDeployment(const fs::path& programDir) {
    for (const char* name : {"upd.def", "factory.ini"})
        fs::copy_file(fs::path(ATS_BIN_DIR) / name, programDir / name, fs::copy_options::overwrite_existing);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int lines = 100000;
    int type = 6;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--lines=", 0) == 0) {
            lines = std::atoi(argument.c_str() + 8);
        } else if (argument.rfind("--type=", 0) == 0) {
            const std::string value = argument.substr(7);
            type = value.empty() || value.find_first_not_of("0123456789") != std::string::npos
                       ? -1
                       : std::atoi(value.c_str());
        } else {
            lines = 0;
        }
    }
    if (lines <= 0 || !formats::isFormatKey(type)) {
        std::cerr << "usage: bench_intake [--lines=N] [--type=T] (T: an exchange type, 0.."
                  << formats::kFormatCount - 1 << ")\n";
        return 2;
    }

    std::vector<std::string> text;
    try {
        text = benchLines(type, lines);
    } catch (const std::exception& error) {
        std::cerr << "bench_intake: " << error.what() << '\n';
        return 2;
    }

    // A file of the Mercator M6501R holds its lines otherwise than its live link prints them, which is
    // the fixture's form: its import then takes fewer calls than the parser alone.
    if (const long live = storedCalls(text, type, false), file = storedCalls(text, type, true); file != live)
        std::cerr << "bench_intake: read from a file, these type " << type << " lines store " << file
                  << " calls, not " << live << " as live lines: the import figures count only those\n";

    // 1. The parser alone, beside type 6.
    const double rate = parseRate(text, type);
    if (type != 6) {
        const double yardstick = parseRate(benchLines(6, lines), 6);
        std::printf("type %d / type 6: %.2f\n", type, rate / yardstick);
    }

    // 2. The import path against plain inserts, each on a fresh database.
    const fs::path root = fs::temp_directory_path() / ("ats-bench-intake-" + std::to_string(::getpid()));
    fs::create_directories(root);
    db::useEmbeddedRootIfUnset(ATS_BIN_DIR);
    int status = 0;
    try {
        const fs::path logFile = root / "bench.log";
        {
            std::ofstream out(logFile, std::ios::binary);
            for (const std::string& line : text)
                out << line << "\r\n";
        }
        double importSeconds = 0;
        double insertSeconds = 0;
        for (const bool viaImport : {true, false}) {
            const fs::path programDir = root / (viaImport ? "import" : "insert");
            fs::create_directories(programDir);
            copyDeployment(programDir);
            cnst::IniFile ini((programDir / "atsharvester.ini").string());
            cnst::seedIniKeys(ini);
            logs::ServiceLog serviceLog(programDir.string());
            collector::TerminalHost host(serviceLog, std::cerr);
            collector::CollectorDatabase database(programDir);
            config::CollectorConfig config(programDir, ini.path());
            collector::DatabaseStartup startup(
                database, [&config] { return config.readConnectionTimeSettings(); }, host);
            host.setReconnect([&startup] { startup.reconnect(); });
            if (startup.run().outcome != collector::DatabaseStartupResult::Outcome::Ready)
                throw std::runtime_error("the benchmark database could not be prepared");

            if (viaImport) {
                logs::TextLogs textLogs(programDir.string());
                intake::CallLogStore store(database.connection(), database.TranUpdate1());
                intake::Intake intake(store, textLogs);
                intake.setExchangeType(type);
                const auto start = Clock::now();
                const intake::ImportResult result = intake.ImportLogFile(logFile);
                importSeconds = seconds(Clock::now() - start);
                if (result.status != intake::ImportResult::Status::Done)
                    throw std::runtime_error("the import failed: " + result.error);
                std::printf("import:        %d taken, %d not taken in %.3f s, %.0f lines/s\n", result.taken,
                            result.notTaken, importSeconds, static_cast<double>(text.size()) / importSeconds);
            } else {
                // The same calls, parsed beforehand, inserted directly with their lines and extensions.
                std::vector<formats::CallRecord> records;
                struct Recorder final : formats::ParserHost {
                    std::vector<formats::CallRecord>& out;
                    explicit Recorder(std::vector<formats::CallRecord>& o) : out(o) {}
                    void store(const formats::CallRecord& r) override { out.push_back(r); }
                    bool databaseConnected() const override { return true; }
                    formats::TransferredCall lastTransferredCall(std::string_view) override { return {}; }
                    void diagnostic(std::string_view, std::string_view) override {}
                    void warning(std::string_view) override {}
                    void beep() override {}
                    void processEvents() override {}
                } recorder(records);
                formats::AtsLineParser parser(recorder);
                for (const std::string& line : text)
                    parser.ParseAtsLine(line, true, type);

                db::Transaction& write = database.TranUpdate1();
                const auto start = Clock::now();
                {
                    db::TransactionGuard guard(write);
                    db::Statement insert(
                        write, "INSERT INTO LOG (ID_LOG, DATE_LOG, TIME_LOG, DIAL_NUMBER, DURATION, "
                               "ACC_CODE, CD, RING_TIME, FLAG_DIRECTION, FLAG_TRANSFER, FLAG_ANSWER) "
                               "VALUES (GEN_ID(GEN_ID_LOG, 1), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
                    for (const formats::CallRecord& r : records) {
                        insert.setDate(0, db::Date{r.DATE_LOG.year, r.DATE_LOG.month, r.DATE_LOG.day});
                        insert.setTime(1, db::Time{r.TIME_LOG.hour, r.TIME_LOG.minute, r.TIME_LOG.second, 0});
                        insert.setString(2, r.DIAL_NUMBER);
                        insert.setTime(3, db::Time{r.DURATION.hour, r.DURATION.minute, r.DURATION.second, 0});
                        insert.setString(4, r.ACC_CODE);
                        insert.setString(5, r.CD);
                        if (r.RING_TIME)
                            insert.setTime(
                                6, db::Time{r.RING_TIME->hour, r.RING_TIME->minute, r.RING_TIME->second, 0});
                        else
                            insert.setNull(6);
                        insert.setInt(7, r.FLAG_DIRECTION);
                        insert.setInt(8, r.FLAG_TRANSFER);
                        insert.setInt(9, r.FLAG_ANSWER);
                        insert.execute();
                    }
                    guard.commit();
                }
                insertSeconds = seconds(Clock::now() - start);
                std::printf("plain insert:  %zu rows in %.3f s, %.0f rows/s\n", records.size(), insertSeconds,
                            static_cast<double>(records.size()) / insertSeconds);
            }
            database.close();
        }
        std::printf("import / plain insert: %.2f\n", importSeconds / insertSeconds);
    } catch (const std::exception& error) {
        std::cerr << "bench_intake: " << error.what() << '\n';
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
