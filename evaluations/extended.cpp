#include "evaluations/extended.h"

#include <bit>
#include <cstring>
#include <limits>

namespace shufadd::evaluations {

namespace {

using extended_format::top_bit;
using extended_format::word_bits;

// Bits of the binary64 fraction field.
constexpr int fraction_bits = 52;
// The binary64 exponent bias, the field of infinity, and the least normal exponent.
constexpr int double_bias = 1023;
constexpr int infinite_field = 2047;
constexpr int least_normal_exponent = -1022;
// Exponent of the smallest binary64 subnormal, 2^−1074.
constexpr int least_subnormal_exponent = -1074;
// Significand bits an extended value has beyond a binary64's 53.
constexpr int extra_bits = word_bits - 1 - fraction_bits;
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;

std::uint64_t bits_of(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double double_of(std::uint64_t bits) {
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Returns significand / 2^shift rounded to nearest, ties to even, for shift >= 1.
std::uint64_t shift_right_rounded(std::uint64_t significand, int shift) {
    if (shift > word_bits) {
        return 0;  // below half of the least unit
    }
    if (shift == word_bits) {
        return significand > top_bit ? 1 : 0;  // the tie 2^63 goes to the even 0
    }
    const std::uint64_t kept = significand >> shift;
    const std::uint64_t dropped = significand & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const bool up = dropped > half || (dropped == half && (kept & 1) != 0);
    return kept + (up ? 1 : 0);
}

}  // namespace

extended extended::from_double(double x) {
    const std::uint64_t bits = bits_of(x);
    const bool negative = (bits >> (word_bits - 1)) != 0;
    const int field = static_cast<int>((bits >> fraction_bits) & infinite_field);
    const std::uint64_t fraction = bits & fraction_mask;
    if (field == 0) {
        if (fraction == 0) {
            return {negative, 0, 0};
        }
        const int shift = std::countl_zero(fraction);
        return {negative, fraction << shift, least_subnormal_exponent + word_bits - 1 - shift};
    }
    return {negative, (fraction | (fraction_mask + 1)) << extra_bits, field - double_bias};
}

double extended::to_double() const {
    const std::uint64_t sign = negative_ ? top_bit : 0;
    if (significand_ == 0) {
        return double_of(sign);
    }
    if (exponent_ >= least_normal_exponent) {
        // The rounded significand keeps its leading bit, so adding it to the field one below
        // the value's own also carries a rounding up to the next binade into the field.
        const std::uint64_t kept = shift_right_rounded(significand_, extra_bits);
        const std::int64_t field = static_cast<std::int64_t>(exponent_) + double_bias - 1;
        const std::uint64_t bits = (static_cast<std::uint64_t>(field) << fraction_bits) + kept;
        if ((bits >> fraction_bits) >= infinite_field) {
            return negative_ ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        return double_of(sign | bits);
    }
    // A subnormal result, counted in units of 2^−1074; rounding up to 2^52 units makes the
    // least normal value, whose bits are the same number.
    const std::int64_t shift = static_cast<std::int64_t>(extra_bits) + least_normal_exponent - exponent_;
    const int bounded = shift > word_bits + 1 ? word_bits + 1 : static_cast<int>(shift);
    return double_of(sign | shift_right_rounded(significand_, bounded));
}

extended extended::quotient(std::int32_t numerator, std::uint32_t denominator) {
    const bool negative = numerator < 0;
    std::uint64_t remainder =
        negative ? 0 - static_cast<std::uint64_t>(numerator) : static_cast<std::uint64_t>(numerator);
    if (remainder == 0) {
        return {};
    }
    // Scale the divisor so that divisor <= remainder < 2 × divisor: the first quotient bit is
    // then 1 and has the weight 2^exponent.
    std::uint64_t divisor = denominator;
    int exponent = 0;
    while (remainder >= 2 * divisor) {
        divisor <<= 1;
        ++exponent;
    }
    while (remainder < divisor) {
        remainder <<= 1;
        --exponent;
    }
    // Long division, one quotient bit at a time: 64 significand bits, then the rounding bit;
    // what remains is the sticky part.
    std::uint64_t high = 0;
    for (int bit = 0; bit < word_bits; ++bit) {
        high = (high << 1) | (remainder >= divisor ? 1 : 0);
        remainder = (remainder >= divisor ? remainder - divisor : remainder) << 1;
    }
    const bool round_bit = remainder >= divisor;
    remainder = round_bit ? remainder - divisor : remainder;
    const std::uint64_t low = (round_bit ? top_bit : 0) | (remainder != 0 ? 1 : 0);
    return rounded(negative, high, low, exponent);
}

extended extended::product(std::int32_t numerator, double factor) {
    const extended f = from_double(factor);
    const bool negative = (numerator < 0) != f.negative_;
    const std::uint64_t n =
        numerator < 0 ? 0 - static_cast<std::uint64_t>(numerator) : static_cast<std::uint64_t>(numerator);
    if (n == 0 || f.significand_ == 0) {
        return {negative, 0, 0};
    }
    // The 128-bit product of n (below 2^32) and the significand, from 32-bit halves.
    constexpr int half_bits = word_bits / 2;
    constexpr std::uint64_t half_mask = (std::uint64_t{1} << half_bits) - 1;
    const std::uint64_t low_part = n * (f.significand_ & half_mask);
    const std::uint64_t high_part = n * (f.significand_ >> half_bits);
    std::uint64_t low = low_part + (high_part << half_bits);
    std::uint64_t high = (high_part >> half_bits) + (low < low_part ? 1 : 0);
    // The product is (high × 2^64 + low) × 2^(f.exponent − 63), that is (high + low / 2^64) ×
    // 2^(f.exponent + 64 − 63); normalised so that the top bit of high is set.
    int exponent = f.exponent_ + word_bits;
    if (high == 0) {
        high = low;
        low = 0;
        exponent -= word_bits;
    }
    const int shift = std::countl_zero(high);
    if (shift > 0) {
        high = (high << shift) | (low >> (word_bits - shift));
        low <<= shift;
    }
    return rounded(negative, high, low, exponent - shift);
}

}  // namespace shufadd::evaluations
