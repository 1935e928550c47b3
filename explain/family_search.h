// The family matched against a program's lines, seed by seed on several threads: the members
// that reproduce every line, and the nearest when none does; each seed's strict line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "explain/explain.h"

namespace shufadd::explain {

// Returns the number of threads that match the family side by side: one a usable core.
std::size_t search_threads();

// Calls work(i) for every i below count, on search_threads() threads, thread t taking t, t +
// threads, …; returns when all are done.
template <class Work>
void side_by_side(std::size_t count, Work work) {
    const std::size_t threads_used = search_threads();
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threads_used; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = t; i < count; i += threads_used) work(i);
        });
    }
    for (auto& t : threads) t.join();
}

// Seeds of a lines file beyond which the nearest member (when none reproduces every line) is
// ranked on explain's seeds and this many seeds spread through the file, not on every seed.
inline constexpr std::size_t nearest_ranked_seeds = 256;

// Returns the search of the family for lines (one per seed): the members that reproduce every
// line, checked on every seed; else the nearest, ranked on every seed when there are at most
// nearest_ranked_seeds (else on explain's seeds and that many spread through the lines), with
// its lines matched and first miss counted over every seed. Tells progress how far it has come.
// Sets strict to the strict lines of the first seeds of lines, as many as it prepared.
evaluations::search_result search_family(std::span<const observation> lines, const judge_progress& progress,
                                         std::vector<std::uint64_t>& strict);

// Returns the strict line of each seed, in their order.
std::vector<std::uint64_t> strict_lines(std::span<const std::int32_t> seeds, const judge_progress& progress);

}  // namespace shufadd::explain
