// The lines of many seeds at once: the probe's shuffle and both sums, interleaved over
// independent seeds so that their chains of additions and draws overlap.
#pragma once

#include <cstdint>
#include <vector>

#include "workload/workload.h"

namespace shufadd::sweep {

// Seeds computed side by side in one pass. Every seed's own chain of additions stays in its
// prescribed order; only independent seeds overlap.
inline constexpr int lanes = 8;

// The bit patterns the strict programs and the relaxed program print for one seed.
struct seed_lines {
    std::uint64_t strict;
    std::uint64_t relaxed;
};

// Read-only tables shared by every thread: both value tables and the division-free
// remainder constants of the shuffle.
struct shared_tables {
    std::vector<double> divided;                 // values under division scaling
    std::vector<double> reciprocal;              // values under reciprocal scaling
    std::vector<std::uint64_t> remainder_magic;  // index n: 2^64 / n rounded up, n in 2 … N

    // Builds the tables with the probe's own generator; call before starting threads.
    shared_tables();
};

// Per-thread working memory of one interleaved pass: every lane's order, one after another,
// so that each lane's exchanges stay within its own 20 KB. Entries fit in 16 bits as N < 2^16.
struct scratch {
    std::vector<std::uint16_t> by_lane = std::vector<std::uint16_t>(N * lanes);
};
static_assert(N <= 65536, "orders are kept as 16-bit entries");

// Fills out[0 … lanes−1] with the lines of seeds first, first+1, …, first+lanes−1 (wrapping
// in 32 bits), exactly as the programs compute them.
void lines_of_block(const shared_tables& tables, std::int32_t first, scratch& work, seed_lines* out);

// Returns the lines of seed computed one seed at a time with the probe's own functions.
seed_lines lines_of_seed(const shared_tables& tables, std::int32_t seed, std::int32_t* order);

}  // namespace shufadd::sweep
