// Per-element cost of each stage of a run: building the tables, shuffling, and the three
// ways of adding up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "accumulate/accumulate.h"
#include "workload/workload.h"

namespace {

using namespace shufadd;

// Seed of the shuffled order the sums are measured on.
constexpr std::int32_t bench_seed = 7;
// Timings taken of a whole pass over the table for the derived ratios; the best one counts.
constexpr int timing_repeats = 2000;

struct tables {
    std::vector<double> values = std::vector<double>(N);
    std::vector<std::int32_t> order = std::vector<std::int32_t>(N);
};

tables shuffled_tables(scaling how) {
    tables t;
    xs = initial_state;
    fill_tables(t.values.data(), t.order.data(), how);
    reseed(bench_seed);
    shuffle_order(t.order.data());
    return t;
}

void set_per_element(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * N);
}

// Returns the best of repeated timings of fn, in seconds per table element.
template <typename Fn>
double best_seconds_per_element(Fn fn) {
    double best = 1.0;
    for (int r = 0; r < timing_repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / N);
    }
    return best;
}

// Returns the seconds per element of N dependent binary64 additions: the latency bound of
// any strict in-order sum.
double dependent_add_seconds() {
    static const double seconds = best_seconds_per_element([] {
        double t = 0.0, step = 1e-9;
        benchmark::DoNotOptimize(step);
        for (int i = 0; i < N; ++i) {
            t = t + step;  // strict floating point keeps every addition, in order
        }
        benchmark::DoNotOptimize(t);
    });
    return seconds;
}

template <pass_form form>
double in_order_seconds(const tables& t) {
    return best_seconds_per_element(
        [&] { benchmark::DoNotOptimize(add_in_order<form>(t.values.data(), t.order.data())); });
}

void fill_tables_bench(benchmark::State& state, scaling how) {
    tables t;
    for (auto _ : state) {
        xs = initial_state;
        fill_tables(t.values.data(), t.order.data(), how);
        benchmark::DoNotOptimize(t.values.data());
        benchmark::ClobberMemory();
    }
    set_per_element(state);
}
BENCHMARK_CAPTURE(fill_tables_bench, division, scaling::division);
BENCHMARK_CAPTURE(fill_tables_bench, reciprocal, scaling::reciprocal);

void shuffle_order_bench(benchmark::State& state) {
    tables t = shuffled_tables(scaling::division);
    for (auto _ : state) {
        reseed(bench_seed);
        shuffle_order(t.order.data());
        benchmark::ClobberMemory();
    }
    set_per_element(state);
}
BENCHMARK(shuffle_order_bench);

template <pass_form form>
void add_in_order_bench(benchmark::State& state) {
    const tables t = shuffled_tables(scaling::division);
    for (auto _ : state) {
        benchmark::DoNotOptimize(add_in_order<form>(t.values.data(), t.order.data()));
    }
    set_per_element(state);
    // 1.0 means the sum runs at the speed of its chain of dependent additions.
    state.counters["x_latency_bound"] = in_order_seconds<form>(t) / dependent_add_seconds();
}
BENCHMARK(add_in_order_bench<pass_form::one_per_pass>);
BENCHMARK(add_in_order_bench<pass_form::four_per_pass>);

void add_four_lanes_bench(benchmark::State& state) {
    const tables t = shuffled_tables(scaling::reciprocal);
    for (auto _ : state) {
        benchmark::DoNotOptimize(add_four_lanes(t.values.data(), t.order.data()));
    }
    set_per_element(state);
    // How many times faster than the strict one-per-pass sum over the same order.
    const double four_lanes =
        best_seconds_per_element([&] { benchmark::DoNotOptimize(add_four_lanes(t.values.data(), t.order.data())); });
    state.counters["speedup_vs_in_order"] = in_order_seconds<pass_form::one_per_pass>(t) / four_lanes;
}
BENCHMARK(add_four_lanes_bench);

}  // namespace

BENCHMARK_MAIN();
