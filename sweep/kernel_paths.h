// What the sweep kernel's paths share: the lines of a seed, the tables they read, and the entry
// of each path. Plain types only: every path is compiled for its own instruction set, and
// nothing compiled for one set may be shared with the code of another.
#pragma once

#include <cstdint>

namespace shufadd::sweep {

// Seeds computed side by side in one pass. Every seed's own chain of additions stays in its
// prescribed order; only independent seeds overlap.
inline constexpr int lanes = 8;

// The bit patterns the strict programs and the relaxed program print for one seed.
struct seed_lines {
    std::uint64_t strict;
    std::uint64_t relaxed;
};

// The read-only tables a path reads, pairs 2N entries, magic N + 1.
struct kernel_tables {
    const double* pairs;         // entry k at 2k: its value under division, then under reciprocal scaling
    const std::uint32_t* magic;  // index n: ⌊2^32/n⌋, n in 2 … N
};

// Fills out[0 … lanes−1] with the lines of seeds first … first+lanes−1 (wrapping in 32 bits);
// rows is the path's working memory of N · lanes entries.
using block_function = void (*)(const kernel_tables& tables, std::int32_t first, std::uint16_t* rows, seed_lines* out);

// Sets out[s] = draws[s] mod n for s in 0 … lanes−1, as the path's shuffle computes it (2 ≤ n ≤ N).
using remainder_function = void (*)(const kernel_tables& tables, const std::uint32_t* draws, std::uint32_t n,
                                    std::uint32_t* out);

// One path's functions, defined in kernel_<path>.cpp.
struct kernel_entry {
    block_function block;
    remainder_function remainders;
};

}  // namespace shufadd::sweep
