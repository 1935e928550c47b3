#include "sweep/kernel.h"

#include <bit>
#include <utility>

#include "accumulate/accumulate.h"

namespace shufadd::sweep {

namespace {

// One 32-bit or 64-bit word per interleaved seed, operated on lane by lane (GCC and Clang
// vector extensions; the compiler maps them onto the machine's vector registers).
using word32s = std::uint32_t __attribute__((vector_size(lanes * sizeof(std::uint32_t))));
using word64s = std::uint64_t __attribute__((vector_size(lanes * sizeof(std::uint64_t))));

// Low 32 bits of a 64-bit word.
constexpr std::uint64_t low_half = 0xFFFFFFFFu;

// Returns x mod n in every lane, given magic = 2^64 / n rounded up; exact for all 32-bit x and
// 2 ≤ n < 2^32 (Lemire, Kaser and Kurz, "Faster remainder by direct computation"). The
// 128-bit product (magic·x mod 2^64)·n is formed from its two 32-bit halves.
word64s remainders(word32s x, std::uint64_t magic, std::uint32_t n) {
    const word64s fraction = __builtin_convertvector(x, word64s) * magic;
    const std::uint64_t n64 = n;
    return (((fraction >> 32) * n64) + (((fraction & low_half) * n64) >> 32)) >> 32;
}

// Returns the xorshift (13, 17, 5) successor of every lane's state.
word32s xorshift32_lanes(word32s state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

shared_tables::shared_tables() : divided(N), reciprocal(N), remainder_magic(N + 1) {
    std::vector<std::int32_t> order(N);
    xs = initial_state;
    fill_tables(divided.data(), order.data(), scaling::division);
    xs = initial_state;
    fill_tables(reciprocal.data(), order.data(), scaling::reciprocal);
    for (std::uint32_t n = 2; n <= N; ++n) {
        remainder_magic[n] = UINT64_MAX / n + 1;
    }
}

void lines_of_block(const shared_tables& tables, std::int32_t first, scratch& work, seed_lines* out) {
    // The shuffle of every lane: the same draws and exchanges as shuffle_order.
    std::uint16_t* rows = work.by_lane.data();
    for (int s = 0; s < lanes; ++s) {
        for (int i = 0; i < N; ++i) rows[s * N + i] = static_cast<std::uint16_t>(i);
    }
    word32s state;
    for (int s = 0; s < lanes; ++s) {
        state[s] = mixed_state(static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + s));
    }
    for (std::uint32_t n = N; n >= 2; --n) {
        state = xorshift32_lanes(state);
        const word64s j = remainders(state, tables.remainder_magic[n], n);
        for (int s = 0; s < lanes; ++s) std::swap(rows[s * N + n - 1], rows[s * N + j[s]]);
    }

    // Both sums of every lane: one strict running total, and four partial totals.
    const double* divided = tables.divided.data();
    const double* reciprocal = tables.reciprocal.data();
    double strict[lanes], lane0[lanes], lane1[lanes], lane2[lanes], lane3[lanes];
    for (int s = 0; s < lanes; ++s) strict[s] = lane0[s] = lane1[s] = lane2[s] = lane3[s] = +0.0;
    for (int i = 0; i < N; ++i) {
        for (int s = 0; s < lanes; ++s) strict[s] = strict[s] + divided[rows[s * N + i]];
    }
    for (int i = 0; i < N; i += 4) {
        for (int s = 0; s < lanes; ++s) {
            const std::uint16_t* at = rows + s * N + i;
            lane0[s] = lane0[s] + reciprocal[at[0]];
            lane1[s] = lane1[s] + reciprocal[at[1]];
            lane2[s] = lane2[s] + reciprocal[at[2]];
            lane3[s] = lane3[s] + reciprocal[at[3]];
        }
    }
    for (int s = 0; s < lanes; ++s) {
        out[s].strict = std::bit_cast<std::uint64_t>(strict[s]);
        out[s].relaxed = std::bit_cast<std::uint64_t>(combine_lanes({lane0[s], lane1[s], lane2[s], lane3[s]}));
    }
}

seed_lines lines_of_seed(const shared_tables& tables, std::int32_t seed, std::int32_t* order) {
    for (int i = 0; i < N; ++i) order[i] = i;
    reseed(seed);
    shuffle_order(order);
    return {std::bit_cast<std::uint64_t>(add_in_order<pass_form::four_per_pass>(tables.divided.data(), order)),
            std::bit_cast<std::uint64_t>(add_four_lanes(tables.reciprocal.data(), order))};
}

}  // namespace shufadd::sweep
