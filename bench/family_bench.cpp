// The family's search of a program's lines, as explain makes it once the program has run: every
// member against the lines of the explain seeds (separating seeds first, a member dropped at its
// first miss), and, for comparison, every member's total on one seed.
//
// The lines are those of one member, computed here; which member sets how many members get past
// the first seeds (the members alike on this workload all do).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "evaluations/evaluations.h"

namespace {

using namespace shufadd::evaluations;

// The members whose lines are searched: clang's loop in main, a library's method, and the exact
// sum with its alike members.
const char* const searched[] = {"rcp-a5-v4", "div-pc", "div-exact", "strict"};

// Returns the member's lines on the separating seeds.
std::vector<observation> lines_of(const evaluation& e) {
    std::vector<observation> lines;
    for (const std::int32_t seed : separating_seeds()) lines.push_back({seed, total_bits(e, prepared_seed(seed))});
    return lines;
}

void BM_SearchTheFamily(benchmark::State& state) {
    const evaluation e = *parse(searched[state.range(0)]).member;
    const std::vector<observation> lines = lines_of(e);
    std::size_t found = 0;
    for (auto _ : state) {
        found = reproducing(lines, family()).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(std::string(searched[state.range(0)]) + ": " + std::to_string(found) + " of " +
                   std::to_string(family().size()) + " members reproduce its lines");
}
BENCHMARK(BM_SearchTheFamily)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_EveryMemberOnOneSeed(benchmark::State& state) {
    const prepared_seed seed(7);
    for (auto _ : state) {
        std::uint64_t mix = 0;
        for (const evaluation& e : family()) mix ^= total_bits(e, seed);
        benchmark::DoNotOptimize(mix);
    }
    state.SetLabel(std::to_string(family().size()) + " members");
}
BENCHMARK(BM_EveryMemberOnOneSeed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
