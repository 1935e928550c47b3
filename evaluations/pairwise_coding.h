// The one coding of the general pairwise sum's tree (numpy's with blocks of 128 in 8 partial
// sums), over any kind of sum: binary64 values for the family's totals (library_sums.cpp), the
// ids of additions for reveal's shapes (reveal/shapes.cpp).
//
// Sum is a value type with Sum{} the empty sum (+0, or no addition yet) and a + b one addition.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace shufadd::evaluations::coding {

// Most partial sums of a pairwise block.
inline constexpr std::size_t max_pairwise_unroll = 8;

// Returns total + v[0] + v[1] + …, added strictly in order.
template <typename Sum>
Sum running(std::span<const Sum> v, Sum total) {
    for (const Sum& x : v) total = total + x;
    return total;
}

// Returns the sum of a block of U … B values in U partial sums seeded with the first U,
// r[k] += v[Uj + k], combined pairwise ((r0 + r1) + (r2 + r3)) …, the rest in order.
template <typename Sum>
Sum pairwise_block_sum(std::span<const Sum> v, std::size_t unroll) {
    std::array<Sum, max_pairwise_unroll> r;
    for (std::size_t k = 0; k < unroll; ++k) r[k] = v[k];
    const std::size_t whole = v.size() - v.size() % unroll;
    for (std::size_t i = unroll; i < whole; i += unroll) {
        for (std::size_t k = 0; k < unroll; ++k) r[k] = r[k] + v[i + k];
    }
    for (std::size_t width = unroll; width > 1; width /= 2) {
        for (std::size_t k = 0; k < width / 2; ++k) r[k] = r[2 * k] + r[2 * k + 1];
    }
    return running(v.subspan(whole), r[0]);
}

// Returns pw of the values: fewer than U in order from the empty sum; up to B, one block
// (pairwise_block_sum); more, split at n / 2 rounded down to a multiple of U, pw of each half,
// added. Needs U a power of two, at most 8, and B ≥ 2U.
template <typename Sum>
Sum pairwise_tree(std::span<const Sum> values, std::size_t block, std::size_t unroll) {
    const std::size_t n = values.size();
    if (n < unroll) return running(values, Sum{});
    if (n <= block) return pairwise_block_sum(values, unroll);
    std::size_t half = n / 2;
    half -= half % unroll;
    return pairwise_tree(values.first(half), block, unroll) + pairwise_tree(values.subspan(half), block, unroll);
}

}  // namespace shufadd::evaluations::coding
