// An OpenMP team's total: contiguous chunks of a static schedule, each summed by one thread,
// joined in thread order or by libomp's tree.
#include <array>
#include <cstddef>

#include "compute.h"
#include "grammar.h"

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

}  // namespace

double team_total(const evaluation& e, std::span<const double> values) {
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
    if (e.team_join == joining::tree) return tree_join(p, threads);
    double total = 0.0;
    for (int t = 0; t < threads; ++t) total = total + p[t];
    return total;
}

}  // namespace shufadd::evaluations
