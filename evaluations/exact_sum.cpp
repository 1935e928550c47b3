#include "evaluations/exact_sum.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace shufadd::evaluations {

namespace {

// Bits per limb of the fixed-point accumulator; each limb is kept in a signed 64-bit word, so
// that many values add into it before its carries must move up.
constexpr int limb_bits = 32;
constexpr std::int64_t limb_base = std::int64_t{1} << limb_bits;
// Bits of a binary64 significand, the implicit one included.
constexpr int significand_bits = 53;
// The exponent of the least significant bit of the smallest subnormal number, 2^−1074: bit 0
// of the accumulator.
constexpr int lowest_exponent = -1074;
// Limbs enough for every binary64 value (2^−1074 … 2^1024) and 2^31 of them added up.
constexpr int limb_count = (1024 - lowest_exponent + 32 + limb_bits - 1) / limb_bits + 1;
// Values added between two carry passes: each adds less than 2^33 to a limb in magnitude.
constexpr int values_per_carry = 1 << 20;

using accumulator = std::array<std::int64_t, limb_count>;

// Moves every limb's excess into the limb above, leaving limbs 0 … n−2 in [0, 2^32).
void carry(accumulator& limbs) {
    for (int i = 0; i + 1 < limb_count; ++i) {
        const std::int64_t high = limbs[i] >= 0 ? limbs[i] / limb_base : -((-limbs[i] + limb_base - 1) / limb_base);
        limbs[i] -= high * limb_base;
        limbs[i + 1] += high;
    }
}

// Adds the finite, nonzero v exactly.
void add_exactly(accumulator& limbs, double v) {
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(v), &exponent);
    auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, significand_bits));
    int shift = exponent - significand_bits - lowest_exponent;  // bit position of the significand's unit
    if (shift < 0) {                                            // a subnormal: its low bits are zero
        significand >>= -shift;
        shift = 0;
    }
    const int limb = shift / limb_bits;
    const int offset = shift % limb_bits;
    const std::uint64_t low = (significand & (limb_base - 1)) << offset;
    const std::uint64_t high = (significand >> limb_bits) << offset;
    const std::int64_t sign = v < 0 ? -1 : 1;
    limbs[limb] += sign * static_cast<std::int64_t>(low & (limb_base - 1));
    limbs[limb + 1] += sign * static_cast<std::int64_t>((low >> limb_bits) + (high & (limb_base - 1)));
    limbs[limb + 2] += sign * static_cast<std::int64_t>(high >> limb_bits);
}

// Returns the magnitude held in limbs (each in [0, 2^32) after carry, the top one nonnegative)
// rounded to the nearest binary64 number, ties to even.
double rounded_magnitude(const accumulator& limbs) {
    int top = limb_count - 1;
    while (top >= 0 && limbs[top] == 0) --top;
    if (top < 0) return 0.0;
    // The position of the highest set bit, counted from bit 0 of the accumulator.
    int highest = top * limb_bits + 63 - std::countl_zero(static_cast<std::uint64_t>(limbs[top]));
    // The rounding unit: 53 bits below the highest one, or 2^−1074 for a subnormal sum.
    const int unit = highest - (significand_bits - 1) > 0 ? highest - (significand_bits - 1) : 0;
    const auto bit = [&](int position) {
        return position < 0 ? 0 : (limbs[position / limb_bits] >> (position % limb_bits)) & 1;
    };
    std::uint64_t kept = 0;
    for (int p = highest; p >= unit; --p) kept = (kept << 1) | static_cast<std::uint64_t>(bit(p));
    const bool half = bit(unit - 1) != 0;
    bool below_half = false;  // any set bit under the half
    for (int p = unit - 2; p >= 0 && !below_half; --p) {
        if (p % limb_bits == limb_bits - 1 && limbs[p / limb_bits] == 0) {
            p -= limb_bits - 1;
            continue;
        }
        below_half = bit(p) != 0;
    }
    if (half && (below_half || (kept & 1) != 0)) ++kept;
    return std::ldexp(static_cast<double>(kept), unit + lowest_exponent);
}

}  // namespace

double correctly_rounded_sum(std::span<const double> values) {
    accumulator limbs{};
    bool every_zero_negative = !values.empty();
    int pending = 0;
    for (const double v : values) {
        if (v == 0) {
            every_zero_negative = every_zero_negative && std::signbit(v);
            continue;
        }
        every_zero_negative = false;
        add_exactly(limbs, v);
        if (++pending == values_per_carry) {
            carry(limbs);
            pending = 0;
        }
    }
    carry(limbs);
    const bool negative = limbs[limb_count - 1] < 0;
    if (negative) {  // the magnitude: the two's complement of the limbs
        for (auto& limb : limbs) limb = -limb;
        carry(limbs);
    }
    const double magnitude = rounded_magnitude(limbs);
    if (magnitude == 0) return every_zero_negative ? -0.0 : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace shufadd::evaluations
