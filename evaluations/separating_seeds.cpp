#include <array>

#include "evaluations.h"

namespace shufadd::evaluations {

namespace {

// The first ten were printed by choose_separating_seeds for 2046 members. Java's parallel sums
// and the general pairwise sums, accurate and so rarely apart, added pairs the ten do not tell
// apart; 65535, 123456789, -987654321 and -42, four of the seeds explain runs anyway, do.
// Together they tell apart every two members of today but the alike pairs below (checked by the
// tests).
constexpr std::array<std::int32_t, 14> seeds = {92,    222,   22,        168,        160, 198, 167,
                                                109,   170,   199,       65535,      123456789, -987654321, -42};

// The x87's running total with its 11 spare bits, rounded once, is the correctly rounded sum
// of this workload's values on every seed tried, under either scaling.
constexpr std::array<alike_pair, 2> alike = {{
    {{.value_scaling = scaling::division, .algorithm = method::exact},
     {.value_scaling = scaling::division, .accumulation = precision::x87}},
    {{.value_scaling = scaling::reciprocal, .algorithm = method::exact},
     {.value_scaling = scaling::reciprocal, .accumulation = precision::x87}},
}};

}  // namespace

std::span<const std::int32_t> separating_seeds() { return seeds; }

std::span<const alike_pair> alike_pairs() { return alike; }

}  // namespace shufadd::evaluations
