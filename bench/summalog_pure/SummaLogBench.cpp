#include "udf/ringudf.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Durations from a few seconds to a few hours, as a day of office calls spreads them.
std::vector<ISC_TIME> callDurations() {
    std::vector<ISC_TIME> durations;
    for (unsigned seconds = 0; seconds < 4 * 3600; seconds += 7)
        durations.push_back(seconds * 10000 + 1234);
    return durations;
}

// Prices every duration under one tarification type per run.
void BM_SummaLogByType(benchmark::State& state) {
    const std::vector<ISC_TIME> durations = callDurations();
    const ISC_LONG type = static_cast<ISC_LONG>(state.range(0));
    const ISC_LONG free = 5;
    const double price = 1.35, fee = 0.4;
    for (auto _ : state) {
        double total = 0;
        for (const ISC_TIME& duration : durations)
            total += SummaLog(&duration, &price, &fee, &type, &free);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(durations.size()));
}
BENCHMARK(BM_SummaLogByType)->Arg(0)->Arg(1)->Arg(5)->Arg(12)->Arg(17)->Arg(23)->Arg(24);

} // namespace

BENCHMARK_MAIN();
