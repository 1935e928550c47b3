// The fixed value table and the seeded visiting order that every program adds up.
#pragma once

#include <cstdint>

#include "workload/float_guard.h"

namespace shufadd {

// Entries per table. A multiple of four, so the four-per-pass sums need no remainder loop.
inline constexpr int N = 10000;
static_assert(N % 4 == 0, "the unrolled and four-lane sums assume N is a multiple of four");

// Generator state at process start; also the constant a seed is mixed with.
inline constexpr std::uint32_t initial_state = 0x92D68CA2u;
// Golden-ratio multiplier that spreads a seed over all 32 bits before mixing.
inline constexpr std::uint32_t seed_multiplier = 0x9E3779B1u;
// A draw reduced modulo this lies in 0 … 2000000.
inline constexpr std::uint32_t draw_modulus = 2000001u;
// Subtracted from a reduced draw to centre numerators on zero: −1000000 … 1000000.
inline constexpr std::int32_t draw_offset = 1000000;
// Division scaling turns a numerator into a multiple of one millionth.
inline constexpr double divisor = 1000000.0;
// Reciprocal scaling multiplies by the binary64 nearest to one millionth (0x3EB0C6F7A0B5ED8D),
// which lies just below it.
inline constexpr double reciprocal = 0x1.0c6f7a0b5ed8dp-20;

// How a numerator becomes a value; fixed per program at build time.
enum class scaling { division, reciprocal };

// The generator state; only this module advances it.
extern std::uint32_t xs;

// Returns the xorshift (13, 17, 5) successor of state; 0 stays 0, nonzero stays nonzero.
constexpr std::uint32_t xorshift32(std::uint32_t state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Returns the generator state that the shuffle for seed starts from.
constexpr std::uint32_t mixed_state(std::int32_t seed) {
    return (static_cast<std::uint32_t>(seed) * seed_multiplier) ^ initial_state;
}

// The one seed whose mixed state is 0, the generator's fixed point, so that every draw of its
// shuffle is 0: initial_state times the inverse of seed_multiplier modulo 2^32.
inline constexpr std::int32_t zero_state_seed = 296369474;
static_assert(mixed_state(zero_state_seed) == 0, "zero_state_seed must mix to the state 0");

// Returns the numerator (−1000000 … 1000000) that a generator draw stands for.
constexpr std::int32_t numerator(std::uint32_t draw) {
    return static_cast<std::int32_t>(draw % draw_modulus) - draw_offset;
}

// Returns numerator k scaled to a value in [−1, 1] by one correctly rounded binary64 operation.
inline double scale(std::int32_t k, scaling how) {
    const double x = static_cast<double>(k);
    return how == scaling::division ? x / divisor : x * reciprocal;
}

// Fills values[0 … N−1] from N draws and sets order to 0 … N−1.
void fill_tables(double* values, std::int32_t* order, scaling how);

// Sets xs to the state the shuffle for seed starts from.
void reseed(std::int32_t seed);

// Shuffles order in place (Fisher–Yates from the top) with N−1 draws from xs.
void shuffle_order(std::int32_t* order);

}  // namespace shufadd
