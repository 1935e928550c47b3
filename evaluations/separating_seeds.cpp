#include <array>

#include "evaluations/evaluations.h"

namespace shufadd::evaluations {

namespace {

// The first ten were printed by choose_separating_seeds for 2046 members. Java's parallel sums
// and the general pairwise sums, accurate and so rarely apart, added pairs the ten do not tell
// apart; 65535, 123456789, -987654321 and -42, four of the seeds explain runs anyway, do.
// Together they tell apart every two members of today but the alike pairs below (checked by the
// tests).
constexpr std::array<std::int32_t, 14> seeds = {92,  222, 22,  168,   160,       198,        167,
                                                109, 170, 199, 65535, 123456789, -987654321, -42};

// The x87's running total with its 11 spare bits, rounded once (over values computed with 64 bits,
// or over the binary64 values, R's), and Neumaier's compensated sum are the correctly rounded sum
// of this workload's values on every seed tried, under either scaling: each two of the four are
// alike.
constexpr evaluation exact_sum(scaling how) { return {.value_scaling = how, .algorithm = method::exact}; }
constexpr evaluation neumaier(scaling how) { return {.value_scaling = how, .algorithm = method::neumaier}; }
constexpr evaluation x87(scaling how) { return {.value_scaling = how, .accumulation = precision::x87}; }
constexpr evaluation long_double(scaling how) { return {.value_scaling = how, .algorithm = method::long_double}; }
constexpr std::array<alike_pair, 12> alike = {{
    {exact_sum(scaling::division), neumaier(scaling::division)},
    {exact_sum(scaling::division), x87(scaling::division)},
    {neumaier(scaling::division), x87(scaling::division)},
    {exact_sum(scaling::reciprocal), neumaier(scaling::reciprocal)},
    {exact_sum(scaling::reciprocal), x87(scaling::reciprocal)},
    {neumaier(scaling::reciprocal), x87(scaling::reciprocal)},
    {exact_sum(scaling::division), long_double(scaling::division)},
    {neumaier(scaling::division), long_double(scaling::division)},
    {long_double(scaling::division), x87(scaling::division)},
    {exact_sum(scaling::reciprocal), long_double(scaling::reciprocal)},
    {neumaier(scaling::reciprocal), long_double(scaling::reciprocal)},
    {long_double(scaling::reciprocal), x87(scaling::reciprocal)},
}};

}  // namespace

std::span<const std::int32_t> separating_seeds() { return seeds; }

std::span<const alike_pair> alike_pairs() { return alike; }

}  // namespace shufadd::evaluations
