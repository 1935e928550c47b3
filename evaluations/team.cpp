// An OpenMP team's total: contiguous chunks of a static schedule, each summed by one thread,
// joined in thread order or by libomp's tree.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "evaluations/compute.h"
#include "evaluations/grammar.h"

namespace shufadd::evaluations {

namespace {

// Most threads of a team the family holds.
constexpr int max_threads = grammar::team_sizes.back();

// Returns the chunks' totals joined by libomp's hypercube gather with one branch bit: at each
// level thread i (a multiple of 2 × stride) adds thread i + stride's total, ((p0 + p1) + (p2 +
// p3)) + ((p4 + p5) + (p6 + p7)) for 8 threads.
double tree_join(std::array<double, max_threads> p, int threads) {
    for (int stride = 1; stride < threads; stride *= 2) {
        for (int i = 0; i + stride < threads; i += 2 * stride) p[i] = p[i] + p[i + stride];
    }
    return p[0];
}

// Returns the totals of a team's chunks: thread t's sum of its contiguous chunk, from 0.0.
std::array<double, max_threads> chunk_totals(const evaluation& e, std::span<const double> values) {
    const int threads = e.threads;
    const std::size_t share = values.size() / threads, extra = values.size() % threads;
    const evaluation inner = grammar::one_thread(e);
    std::array<double, max_threads> p{};
    std::size_t start = 0;
    for (int t = 0; t < threads; ++t) {
        const std::size_t count = share + (static_cast<std::size_t>(t) < extra ? 1 : 0);
        p[t] = one_thread_total(inner, values.subspan(start, count));
        start += count;
    }
    return p;
}

// Adds to totals the bit pattern of every sum that adding the chunks not yet in `added` (a
// bit per chunk) to sum, one at a time in every order, can give.
void every_order(const std::array<double, max_threads>& p, int threads, unsigned added, double sum,
                 std::vector<std::uint64_t>& totals) {
    if (added == (1u << threads) - 1) {
        totals.push_back(bits_of(sum));
        return;
    }
    for (int t = 0; t < threads; ++t) {
        if ((added & (1u << t)) == 0) every_order(p, threads, added | (1u << t), sum + p[t], totals);
    }
}

}  // namespace

double team_total(const evaluation& e, std::span<const double> values) {
    const std::array<double, max_threads> p = chunk_totals(e, values);
    if (e.team_join == joining::tree) return tree_join(p, e.threads);
    double total = 0.0;
    for (int t = 0; t < e.threads; ++t) total = total + p[t];
    return total;
}

std::vector<std::uint64_t> arrival_totals(const evaluation& team, const prepared_seed& seed) {
    const std::array<double, max_threads> p = chunk_totals(team, seed.values(team.value_scaling));
    std::vector<std::uint64_t> totals;
    every_order(p, team.threads, 0, 0.0, totals);
    std::sort(totals.begin(), totals.end());
    totals.erase(std::unique(totals.begin(), totals.end()), totals.end());
    return totals;
}

}  // namespace shufadd::evaluations
