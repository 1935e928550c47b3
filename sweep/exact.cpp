#include "exact.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace shufadd::sweep {

namespace {

__extension__ typedef unsigned __int128 uint128;
__extension__ typedef __int128 int128;

// Bits of a binary64 significand, the implicit one included.
constexpr int significand_bits = 53;
// Bits the accumulator may use for a magnitude, leaving the sign bit free.
constexpr int accumulator_bits = 126;

// Returns the number of significant bits of x.
int bit_length(uint128 x) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    return high != 0 ? 128 - std::countl_zero(high)
                     : 64 - std::countl_zero(static_cast<std::uint64_t>(x));
}

// Returns magnitude · 2^exponent rounded to the nearest binary64 number, ties to even.
double round_to_double(uint128 magnitude, int exponent) {
    const int excess = bit_length(magnitude) - significand_bits;
    if (excess <= 0) return std::ldexp(static_cast<double>(magnitude), exponent);
    uint128 kept = magnitude >> excess;
    const uint128 dropped = magnitude & ((uint128{1} << excess) - 1);
    const uint128 half = uint128{1} << (excess - 1);
    if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
    return std::ldexp(static_cast<double>(kept), exponent + excess);
}

}  // namespace

double exact_sum(const std::vector<double>& values) {
    // Every nonzero value is an integer significand times 2^(e − 53); the smallest such
    // power of two is the unit of the fixed-point accumulator.
    int unit = INT_MAX, top = INT_MIN;
    for (const double v : values) {
        if (v == 0) continue;
        int e = 0;
        std::frexp(v, &e);
        unit = std::min(unit, e - significand_bits);
        top = std::max(top, e);
    }
    if (unit == INT_MAX) return 0.0;
    const int headroom = std::bit_width(values.size());
    if (top - unit + headroom > accumulator_bits) {
        throw std::runtime_error("the values span too many orders of magnitude to be summed exactly");
    }
    int128 total = 0;
    for (const double v : values) {
        if (v == 0) continue;
        int e = 0;
        const double fraction = std::frexp(std::fabs(v), &e);
        const auto significand = static_cast<int128>(std::ldexp(fraction, significand_bits));
        const int128 scaled = significand << (e - significand_bits - unit);
        total += v < 0 ? -scaled : scaled;
    }
    const double magnitude = round_to_double(static_cast<uint128>(total < 0 ? -total : total), unit);
    return total < 0 ? -magnitude : magnitude;
}

}  // namespace shufadd::sweep
