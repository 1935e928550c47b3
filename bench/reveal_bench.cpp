// reveal against in-process routines: the time to reveal a tree, the requests it takes, and
// how much of the time is the routine's own summing (n additions a request).
//
// Each benchmark reveals one routine at one count of values; "measured" turns the guessing of
// known shapes off, so that the tree is measured pivot by pivot (repeated subtrees reused).
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "reveal/outputs.h"
#include "reveal/reveal.h"

namespace {

using namespace shufadd::reveal;

double strict_sum(const std::vector<double>& v) {
    double s = 0;
    for (const double x : v) s += x;
    return s;
}

double pairwise(const double* a, std::size_t n) {
    if (n < 8) {
        double s = 0;
        for (std::size_t i = 0; i < n; ++i) s += a[i];
        return s;
    }
    if (n <= 128) {
        double r[8];
        for (int j = 0; j < 8; ++j) r[j] = a[j];
        std::size_t i = 8;
        for (; i < n - n % 8; i += 8) {
            for (int j = 0; j < 8; ++j) r[j] += a[i + j];
        }
        double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) res += a[i];
        return res;
    }
    std::size_t half = n / 2;
    half -= half % 8;
    return pairwise(a, half) + pairwise(a + half, n - half);
}

double numpy_sum(const std::vector<double>& v) { return pairwise(v.data(), v.size()); }

// Four threads of an OpenMP static schedule, their totals added in order.
double chunks_sum(const std::vector<double>& v) {
    std::array<double, 4> c{};
    std::size_t first = 0;
    for (std::size_t t = 0; t < c.size(); ++t) {
        const std::size_t size = v.size() / c.size() + (t < v.size() % c.size() ? 1 : 0);
        for (std::size_t i = first; i < first + size; ++i) c[t] += v[i];
        first += size;
    }
    return ((c[0] + c[1]) + c[2]) + c[3];
}

using routine = double (*)(const std::vector<double>&);

// An oracle over one buffer of values, the requested ones set and put back after each sum;
// the seconds spent in it are added to spent.
oracle timed_oracle(routine sum, std::int32_t n, double& spent) {
    auto values = std::make_shared<std::vector<double>>(static_cast<std::size_t>(n), 1.0);
    return [sum, values, &spent](std::span<const request> batch) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::uint64_t> answers;
        answers.reserve(batch.size());
        for (const request& r : batch) {
            for (const item& it : r.items) {
                (*values)[static_cast<std::size_t>(it.index)] = std::bit_cast<double>(it.bits);
            }
            answers.push_back(std::bit_cast<std::uint64_t>(sum(*values)));
            for (const item& it : r.items) (*values)[static_cast<std::size_t>(it.index)] = 1.0;
        }
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return answers;
    };
}

void reveal_routine(benchmark::State& state, routine sum, bool guess) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    reveal_options options;
    options.guess_known_shapes = guess;
    double spent = 0;
    reveal_result r;
    for (auto _ : state) r = reveal(timed_oracle(sum, n, spent), n, options);
    if (r.kind != verdict::tree) state.SkipWithError("no tree revealed");
    state.counters["requests"] = static_cast<double>(r.requests);
    state.counters["requests_per_value"] = static_cast<double>(r.requests) / n;
    state.counters["routine_s"] = benchmark::Counter(spent, benchmark::Counter::kAvgIterations);
}

// A recursive-doubling allreduce of ranks vectors of elements each: every rank's result at every
// element, the balanced tree over the ranks' values at that element (value r · elements + e is
// rank r's element e), ranks a power of two.
std::vector<double> allreduce(std::span<const double> values, std::size_t ranks) {
    const std::size_t elements = values.size() / ranks;
    std::vector<double> level(values.begin(), values.end());
    for (std::size_t width = ranks; width > 1; width /= 2) {
        for (std::size_t r = 0; r < width / 2; ++r) {
            for (std::size_t e = 0; e < elements; ++e) {
                level[r * elements + e] = level[2 * r * elements + e] + level[(2 * r + 1) * elements + e];
            }
        }
    }
    std::vector<double> totals;
    totals.reserve(values.size());
    for (std::size_t r = 0; r < ranks; ++r) totals.insert(totals.end(), level.begin(), level.begin() + elements);
    return totals;
}

// Reveals every output of an allreduce of state.range(0) ranks and state.range(1) elements; with
// one_rank, rank 0's outputs alone (the routine answering those only), to compare.
void reveal_allreduce(benchmark::State& state, bool one_rank) {
    const auto ranks = static_cast<std::size_t>(state.range(0)), elements = static_cast<std::size_t>(state.range(1));
    const auto n = static_cast<std::int32_t>(ranks * elements);
    const outputs_oracle routine = [&](std::span<const request> batch) {
        std::vector<std::vector<std::uint64_t>> answers;
        answers.reserve(batch.size());
        std::vector<double> values(static_cast<std::size_t>(n), 1.0);
        for (const request& r : batch) {
            for (const item& it : r.items) values[static_cast<std::size_t>(it.index)] = std::bit_cast<double>(it.bits);
            const std::vector<double> totals = allreduce(values, ranks);
            std::vector<std::uint64_t> bits;
            for (std::size_t k = 0; k < (one_rank ? elements : totals.size()); ++k) {
                bits.push_back(std::bit_cast<std::uint64_t>(totals[k]));
            }
            answers.push_back(std::move(bits));
            for (const item& it : r.items) values[static_cast<std::size_t>(it.index)] = 1.0;
        }
        return answers;
    };
    outputs_result r;
    for (auto _ : state) r = reveal_outputs(routine, n);
    if (r.groups.size() != elements) state.SkipWithError("not one group per element");
    state.counters["requests"] = static_cast<double>(r.requests);
    state.counters["outputs"] = static_cast<double>(r.results.size());
}

// Counts of values: the probe's, ten times fewer and ten times more.
constexpr std::int64_t counts[] = {1000, 10000, 100000};

void register_all() {
    const struct {
        const char* name;
        routine sum;
    } routines[] = {{"strict", strict_sum}, {"numpy_pairwise", numpy_sum}, {"chunks4", chunks_sum}};
    for (const auto& r : routines) {
        for (const bool guess : {true, false}) {
            auto* b = benchmark::RegisterBenchmark(
                (std::string("reveal/") + r.name + (guess ? "" : "/measured")).c_str(), reveal_routine, r.sum, guess);
            for (const std::int64_t n : counts) b->Arg(n);
            b->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
        }
    }
    // Every rank's output of one value at 16 ranks against rank 0's alone, and every element's
    // tree of a 1024-element allreduce at 8 ranks.
    for (const bool one_rank : {false, true}) {
        benchmark::RegisterBenchmark(
            one_rank ? "reveal_outputs/allreduce/rank0" : "reveal_outputs/allreduce/every_rank", reveal_allreduce,
            one_rank)
            ->Args({16, 1})
            ->Args({8, 1024})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
}

const bool registered = (register_all(), true);

}  // namespace

BENCHMARK_MAIN();
