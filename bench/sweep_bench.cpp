// Seeds per second of the sweep: the interleaved kernel against a straightforward loop over
// the probe's own functions, one thread each, and the whole sweep on 1 … all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sweep/kernel.h"
#include "sweep/runner.h"

namespace {

using namespace shufadd::sweep;

const shared_tables& tables() {
    static const shared_tables t;
    return t;
}

// Seeds per thread in one timed sweep: long enough to hide starting the threads.
constexpr std::int64_t seeds_per_thread = 16384;

void set_seeds(benchmark::State& state, std::int64_t seeds_per_iteration) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * seeds_per_iteration);
}

// One seed at a time: reset the order, reseed, shuffle, strict sum, four-lane sum.
void straightforward_loop(benchmark::State& state) {
    std::vector<std::int32_t> order(shufadd::N);
    std::int32_t seed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lines_of_seed(tables(), seed++, order.data()));
    }
    set_seeds(state, 1);
}
BENCHMARK(straightforward_loop);

// Seeds interleaved lanes at a time, on each path this processor runs (the label names it);
// x_loop is the rate over the straightforward loop's, measured once beside it.
void interleaved_kernel(benchmark::State& state) {
    const auto path = available_paths()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(path_name(path)));
    scratch work;
    seed_lines block[lanes];
    std::int32_t first = 0;
    for (auto _ : state) {
        lines_of_block(path, tables(), first, work, block);
        benchmark::DoNotOptimize(block);
        first += lanes;
    }
    set_seeds(state, lanes);
}
BENCHMARK(interleaved_kernel)->Apply([](auto* b) {
    for (std::size_t p = 0; p < available_paths().size(); ++p) b->Arg(static_cast<std::int64_t>(p));
});

// Returns the seeds per second of a sweep on threads, each given the same number of seeds.
double sweep_rate(unsigned threads) {
    const std::int64_t seeds = seeds_per_thread * threads;
    sweep_options options;
    options.range = {0, seeds - 1};
    options.threads = threads;
    options.progress = progress_mode::never;
    const summary result = run_sweep(tables(), options).state.prefix;
    return static_cast<double>(result.seeds) / result.seconds;
}

// The whole sweep on state.range(0) threads; x_linear is its rate over threads times the rate
// of one thread (1.0 is perfect scaling).
void sweep_on_threads(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    double rate = 0;
    for (auto _ : state) rate = std::max(rate, sweep_rate(threads));
    static const double one_thread = std::max({sweep_rate(1), sweep_rate(1), sweep_rate(1)});
    set_seeds(state, seeds_per_thread * threads);
    state.counters["x_linear"] = rate / (threads * one_thread);
}
BENCHMARK(sweep_on_threads)->UseRealTime()->Unit(benchmark::kMillisecond)->Apply([](auto* b) {
    const auto cores = static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency()));
    for (std::int64_t t = 1; t < cores; t *= 2) b->Arg(t);
    b->Arg(cores);
});

}  // namespace

BENCHMARK_MAIN();
