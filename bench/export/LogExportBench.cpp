// The whole-log text export over a generated log: lines per second (goal: at least 200,000) and
// how much the process grows while it runs (goal: flat, the rows are streamed).
// Usage: bench_export [--calls=N] [benchmark options]; N defaults to 1,000,000. The database is
// built once (see BenchDatabase.h).

#include "bench/support/BenchDatabase.h"
#include "client/core/LogMaintenance.h"
#include "shared/db/FirebirdRoot.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

using namespace ats;
namespace fs = std::filesystem;

// Must be set before the first call of bigLog(), which builds the log with this many calls and
// never rebuilds it.
int g_calls = 1000000;

// The resident size of the process now, in kB.
long residentKb() {
    // Reads the first word of each line and drops the rest until the key matches; the number after
    // it is already in kB. Without such a line the result is 0.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// The first call builds the database and later calls return the same one. It is held by a plain
// pointer, so it lives until main deletes it.
bench::BenchDatabase& bigLog() {
    static bench::BenchDatabase* instance = [] {
        auto* l = new bench::BenchDatabase;
        const auto started = std::chrono::steady_clock::now();
        // The calls inserted next refer to lines by ids 1 to 50 and to extensions by ids 1 to 200.
        // These rows must therefore come first and receive those ids from the generators.
        l->exec(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
            "  WHILE (I <= 50) DO BEGIN "
            "    INSERT INTO CO_LINE (ID_CO_LINE, CO) VALUES (GEN_ID(GEN_ID_CO_LINE, 1), LPAD(:I, 2, '0')); "
            "    I = I + 1; END "
            "  I = 1; WHILE (I <= 200) DO BEGIN "
            "    INSERT INTO EXT_LINE (ID_EXT_LINE, EXT) VALUES (GEN_ID(GEN_ID_EXT_LINE, 1), 100 + :I); "
            "    I = I + 1; END "
            "END");
        // A year of calls, some with an account code and a ring time, some without a line.
        l->exec("EXECUTE BLOCK (N INTEGER = ?) AS DECLARE I INTEGER = 0; BEGIN "
                "  WHILE (I < N) DO BEGIN "
                "    INSERT INTO LOG (ID_LOG, DATE_LOG, TIME_LOG, ID_EXT_LINE, ID_CO_LINE, DIAL_NUMBER, "
                "        DURATION, ACC_CODE, CD, RING_TIME, FLAG_DIRECTION, FLAG_TRANSFER, FLAG_ANSWER) "
                "      VALUES (GEN_ID(GEN_ID_LOG, 1), DATEADD(MOD(:I, 365) DAY TO DATE '2024-01-01'), "
                "              DATEADD(MOD(:I * 13, 86400) SECOND TO TIME '00:00'), 1 + MOD(:I, 200), "
                "              IIF(MOD(:I, 9) = 0, NULL, 1 + MOD(:I, 50)), "
                "              '8' || LPAD(MOD(:I * 31, 12000), 4, '0') || '5551234', "
                "              DATEADD(MOD(:I * 7919, 3600) SECOND TO TIME '00:00'), "
                "              IIF(MOD(:I, 5) = 0, '77' || MOD(:I, 100), NULL), '', "
                "              IIF(MOD(:I, 3) = 0, DATEADD(MOD(:I, 40) SECOND TO TIME '00:00'), NULL), "
                "              MOD(:I, 3), IIF(MOD(:I, 17) = 0, 1, 0), 1); "
                "    I = I + 1; END "
                "END",
                g_calls);
        // Goes to the error stream, which keeps the build time out of the results on standard
        // output.
        std::cerr << "log of " << g_calls << " calls built in "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
                  << " s\n";
        return l;
    }();
    return *instance;
}

// These two carry the figures of the last iteration to the summary in main, and stay 0 if the
// benchmark does not run.
double g_linesPerSecond = 0;
long g_growthKb = 0;

void BM_WholeLogExport(benchmark::State& state) {
    // Fetched ahead of the loop, so that building the log is not timed as part of the export.
    bench::BenchDatabase& l = bigLog();
    const std::string path = (l.dir() / "export.txt").string();
    const client::LogExportFormats formats = client::LogExportFormats::system();
    for (auto _ : state) {
        const long before = residentKb();
        // Starting from the size before the export means the growth can never come out negative.
        long peak = before;
        const auto started = std::chrono::steady_clock::now();
        const std::int64_t lines =
            client::exportWholeLog(l.read(), path, formats, [&peak](std::int64_t done) {
                // Reading /proc takes time, so memory is sampled only when the count is a multiple
                // of 100,000 and the export is hardly slowed.
                if (done % 100000 == 0)
                    peak = std::max(peak, residentKb());
            });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Ends the read transaction after the clock was read, so the commit is outside
        // lines_per_s, though the library's own time for the iteration includes it.
        l.read().commit();
        g_linesPerSecond = static_cast<double>(lines) / seconds;
        // One more sample after the export, which also gives a figure for logs of fewer than
        // 100,000 lines.
        g_growthKb = std::max(peak, residentKb()) - before;
        state.counters["lines"] = static_cast<double>(lines);
        state.counters["lines_per_s"] = g_linesPerSecond;
        state.counters["growth_kB"] = static_cast<double>(g_growthKb);
        state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Read before the library sees the arguments. Initialize leaves options it does not know in
    // argv, and nothing here rejects them, so --calls can stand beside the library's options.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--calls="))
            g_calls = std::atoi(argv[i] + 8);
    // Has to precede the first database use, which is the bigLog() call inside the benchmark.
    db::useEmbeddedRootIfUnset(ATS_BIN_DIR);

    // A fixed count of one keeps the library from repeating the long export to reach its minimum
    // time.
    benchmark::RegisterBenchmark("Whole-log export", BM_WholeLogExport)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The goal affects only the printed word; the exit status is 0 either way.
    std::printf("whole-log export: %.0f lines/s (goal 200000: %s), process grew by %ld kB while exporting\n",
                g_linesPerSecond, g_linesPerSecond >= 200000 ? "met" : "MISSED", g_growthKb);
    // Destroys the database while main is still running. The static pointer dangles afterwards, so
    // bigLog() must not be used after this line.
    delete &bigLog();
    return 0;
}
