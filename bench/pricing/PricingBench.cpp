// Pricing in the database, measured on a generated office:
//  - SummaLog over a table of calls against the same sum written as plain arithmetic;
//  - sp_select_log over one month of calls (directions, plans, holidays) against a plain select of
//    the same calls joined with their lines and extensions.
// Usage: bench_pricing [--calls=N] [benchmark options]. The database is built once (see
// BenchDatabase.h).

#include "bench/support/BenchDatabase.h"
#include "shared/db/FirebirdRoot.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

namespace {

using namespace ats;

// Number of rows in both LOG and BENCH_CALLS. It is read once, when office() builds the tables, so
// main has to set it before any benchmark runs.
int g_calls = 1000000;

// Builds the database at the first call and returns the same one afterwards. timeQuery calls it
// ahead of its measuring loop, which keeps the build out of the timings. The object lives on the
// heap behind a static pointer, so nothing destroys it until main deletes it; the reference must
// not be used after that.
bench::BenchDatabase& office() {
    static bench::BenchDatabase* instance = [] {
        auto* o = new bench::BenchDatabase;
        const auto started = std::chrono::steady_clock::now();
        // 50 lines, 200 extensions, 20 plans with day, night and weekend items of several types,
        // 10,000 directions, a holiday register and one month of calls.
        o->exec(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
            "  WHILE (I <= 50) DO BEGIN "
            "    INSERT INTO CO_LINE (ID_CO_LINE, CO, OPERATOR, TYPE_TARIFFICATION, DONTUSEFIRSTSECONDS) "
            "      VALUES (GEN_ID(GEN_ID_CO_LINE, 1), LPAD(:I, 2, '0'), 'Carrier ' || MOD(:I, 5), "
            "              MOD(:I, 3), 5); "
            "    I = I + 1; END "
            "  I = 1; WHILE (I <= 200) DO BEGIN "
            "    INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, NAME, DEPARTMENT) "
            "      VALUES (GEN_ID(GEN_ID_EXT_LINE, 1), 100 + :I, 'Person ' || :I, 'Dept ' || MOD(:I, 10)); "
            "    I = I + 1; END "
            "END");
        o->exec(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE P INTEGER; BEGIN "
            "  WHILE (I <= 20) DO BEGIN "
            "    P = GEN_ID(GEN_ID_PRICE, 1); "
            "    INSERT INTO PRICE (ID_PRICE, NAME) VALUES (:P, 'Plan ' || :I); "
            "    INSERT INTO PRICE_ITEM (ID_PRICE_ITEM, ID_PRICE, DAY_BEGIN, DAY_END, TIME_BEGIN, TIME_END, "
            "        PRICE, PAY_FOR_START_TALK, TYPE_TARIFFICATION, FLAG_DIRECTION) "
            "      VALUES (GEN_ID(GEN_ID_PRICE_ITEM, 1), :P, 1, 5, '08:00', '19:59:59', 1.5 + :I / 10.0, "
            "0.1, "
            "              MOD(:I, 23), 0); "
            "    INSERT INTO PRICE_ITEM (ID_PRICE_ITEM, ID_PRICE, DAY_BEGIN, DAY_END, TIME_BEGIN, TIME_END, "
            "        PRICE, TYPE_TARIFFICATION, FLAG_DIRECTION) "
            "      VALUES (GEN_ID(GEN_ID_PRICE_ITEM, 1), :P, 1, 5, '20:00', '07:59:59', 0.9, 1, 0); "
            "    INSERT INTO PRICE_ITEM (ID_PRICE_ITEM, ID_PRICE, DAY_BEGIN, DAY_END, TIME_BEGIN, TIME_END, "
            "        PRICE, TYPE_TARIFFICATION, FLAG_DIRECTION) "
            "      VALUES (GEN_ID(GEN_ID_PRICE_ITEM, 1), :P, 6, 7, '00:00', '23:59:59', 0.7, 12, 0); "
            "    I = I + 1; END "
            "END");
        // Needs the plans of the previous block. SKIP (MOD(I, 20)) over the ordered plans hands
        // them out in rotation: I = 23 gives code 80023 and the fourth plan. The ORDER BY keeps
        // that assignment the same in every build.
        o->exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                "  WHILE (I < 10000) DO BEGIN "
                "    INSERT INTO TARIFF (CODE, NAME, ID_PRICE) "
                "      VALUES ('8' || LPAD(:I, 4, '0'), 'Direction ' || :I, "
                "              (SELECT FIRST 1 SKIP (MOD(:I, 20)) ID_PRICE FROM PRICE ORDER BY ID_PRICE)); "
                "    I = I + 1; END "
                "  INSERT INTO TARIFF (CODE, NAME, ID_PRICE) VALUES ('8', 'Long distance', "
                "      (SELECT MIN(ID_PRICE) FROM PRICE)); "
                "END");
        // This day falls inside the month that the LOG rows cover; the next one, 1 May, lies after
        // it.
        o->exec("INSERT INTO HOLIDAY (ID_HOLIDAY, DAY_HOLIDAY, MONTH_HOLIDAY, DAYS) VALUES (1, 8, 3, 7)");
        o->exec("INSERT INTO HOLIDAY (ID_HOLIDAY, DAY_HOLIDAY, MONTH_HOLIDAY, DAYS) VALUES (2, 1, 5, 7)");
        o->exec("EXECUTE BLOCK (N INTEGER = ?) AS DECLARE I INTEGER = 0; DECLARE S INTEGER; BEGIN "
                "  WHILE (I < N) DO BEGIN "
                "    S = MOD(I * 7919, 3600); "
                "    INSERT INTO LOG (ID_LOG, DATE_LOG, TIME_LOG, ID_EXT_LINE, ID_CO_LINE, DIAL_NUMBER, "
                "DURATION, "
                "        CD, FLAG_DIRECTION, FLAG_TRANSFER, FLAG_ANSWER) "
                "      VALUES (GEN_ID(GEN_ID_LOG, 1), DATEADD(MOD(:I, 31) DAY TO DATE '2024-03-01'), "
                "              DATEADD(MOD(:I * 13, 86400) SECOND TO TIME '00:00'), 1 + MOD(:I, 200), "
                "              1 + MOD(:I, 50), '8' || LPAD(MOD(:I * 31, 12000), 4, '0') || '5551234', "
                "              DATEADD(:S SECOND TO TIME '00:00'), '', IIF(MOD(:I, 10) = 0, 1, 0), 0, 1); "
                "    I = I + 1; END "
                "END",
                g_calls);
        // Holds the arguments of SUMMALOG as plain columns, so that both sums read the same rows
        // and differ only in the price expression. exec commits, so the table exists before the
        // insert block below is prepared.
        o->exec("CREATE TABLE BENCH_CALLS (DURATION TIME, PRICE DOUBLE PRECISION, FEE DOUBLE PRECISION, "
                "KIND INTEGER, FREE_SECONDS INTEGER)");
        // Row I = 1 has 00:11:59, price 1.3, fee 0, kind 1 and 1 free second. Kinds run from 0 to
        // 23 and free seconds from 0 to 10.
        o->exec("EXECUTE BLOCK (N INTEGER = ?) AS DECLARE I INTEGER = 0; BEGIN "
                "  WHILE (I < N) DO BEGIN "
                "    INSERT INTO BENCH_CALLS VALUES (DATEADD(MOD(:I * 7919, 3600) SECOND TO TIME '00:00'), "
                "        1.2 + MOD(:I, 7) / 10.0, IIF(MOD(:I, 3) = 0, 0.5, 0), MOD(:I, 24), MOD(:I, 11)); "
                "    I = I + 1; END "
                "END",
                g_calls);
        std::cerr << "office of " << g_calls << " calls built in "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
                  << " s\n";
        return o;
    }();
    return *instance;
}

// Wall time of the latest pass of each query, by the name given to timeQuery. main looks up the
// same names for its ratios, so a name has to be changed in both places.
std::map<std::string, double> g_seconds;

// Times preparing, opening and fetching together, in the read transaction.
void timeQuery(benchmark::State& state, const std::string& name, const std::string& sql) {
    bench::BenchDatabase& o = office();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        db::Statement query(o.read(), sql);
        db::ResultSet rows = query.open();
        std::int64_t count = 0;
        // Firebird produces rows as they are fetched, so a select without this loop would be timed
        // only up to its first rows.
        while (rows.next())
            ++count;
        benchmark::DoNotOptimize(count);
        g_seconds[name] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.counters["rows"] = static_cast<double>(count);
    }
}

// The sum comes back as a single row, so the rows counter shows 1 here and not the number of
// calls.
void BM_SummaLogInSql(benchmark::State& state) {
    timeQuery(state, "summalog",
              "select sum(SUMMALOG(duration, price, fee, kind, free_seconds)) from bench_calls");
}

// Price per minute times seconds / 60 plus the fee: 719 seconds at 1.3 without a fee make about
// 15.58. It leaves out kind and free_seconds, so it is a baseline for time and its total need not
// equal that of SUMMALOG.
void BM_PlainArithmeticInSql(benchmark::State& state) {
    timeQuery(
        state, "arithmetic",
        "select sum(price * datediff(second from time '00:00' to duration) / 60.0 + fee) from bench_calls");
}

void BM_SelectLogPriced(benchmark::State& state) {
    timeQuery(
        state, "select_log",
        "select * from sp_select_log ('2024-03-01', '2024-03-31', '00:00', '23:59:59', '-1', '-1', '-1', "
        "'-1', '', -1, -1, -1, '-1', '-1')");
}

// Takes the same dates as the sp_select_log query, so the ratio sets two ways of reading one month
// side by side. The left joins would keep a call even without a matching line or extension.
void BM_PlainSelectJoined(benchmark::State& state) {
    timeQuery(state, "plain_select",
              "select l.*, e.ext, e.name, e.department, c.co, c.name, c.operator from log l "
              "left join ext_line e on e.id_ext_line = l.id_ext_line "
              "left join co_line c on c.id_co_line = l.id_co_line "
              "where l.date_log between '2024-03-01' and '2024-03-31'");
}

} // namespace

int main(int argc, char** argv) {
    // The number starts after the 8 characters of the option, and atoi turns text that is no
    // number into 0. The option stays in argv; Initialize leaves options it does not know alone.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--calls="))
            g_calls = std::atoi(argv[i] + 8);
    // Has to come before the first benchmark, which opens the embedded database through office().
    db::useEmbeddedRootIfUnset(ATS_BIN_DIR);

    benchmark::RegisterBenchmark("SummaLog over calls", BM_SummaLogInSql)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Plain arithmetic over calls", BM_PlainArithmeticInSql)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("sp_select_log, one month", BM_SelectLogPriced)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Plain select with lines and extensions", BM_PlainSelectJoined)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A benchmark left out by a filter has no entry, and then no line is printed. count is asked
    // first because operator[] would insert a zero entry.
    auto ratio = [](const char* label, const char* a, const char* b) {
        if (g_seconds.count(a) && g_seconds.count(b) && g_seconds[b] > 0)
            std::printf("%s: %.3f s vs %.3f s, ratio %.2f\n", label, g_seconds[a], g_seconds[b],
                        g_seconds[a] / g_seconds[b]);
    };
    ratio("SummaLog / plain arithmetic", "summalog", "arithmetic");
    ratio("sp_select_log / plain select", "select_log", "plain_select");
    // Runs the destructor, which ends the transactions and lets the temporary folder go.
    delete &office();
    return 0;
}
