// The x87 extended format's addition, emulated in portable integer code.
//
// An x87 unit keeps a running total in a register with a 64-bit significand (its explicit
// leading bit included) and rounds every addition to that width, to nearest with ties to even;
// the total becomes a binary64 only when it is stored. This type reproduces those roundings
// on any platform, whatever long double is there (x87's format, binary128, or binary64).
#pragma once

#include <bit>
#include <cstdint>

namespace shufadd::evaluations {

namespace extended_format {
// Bits of a significand word, and its leading bit.
inline constexpr int word_bits = 64;
inline constexpr std::uint64_t top_bit = std::uint64_t{1} << (word_bits - 1);
}  // namespace extended_format

// A finite value of the extended format: (−1)^negative × significand × 2^(exponent − 63).
// The exponent is not bounded as the x87's 15 bits are; no sum of this workload comes near
// either limit.
class extended {
public:
    // Returns +0.
    constexpr extended() = default;

    // Returns x exactly, for a finite x (every binary64 is an extended value).
    static extended from_double(double x);

    // Returns numerator / denominator rounded to a 64-bit significand, to nearest with ties to
    // even, as the x87's division of two exactly loaded integers gives it; denominator > 0.
    static extended quotient(std::int32_t numerator, std::uint32_t denominator);

    // Returns numerator × factor rounded to a 64-bit significand, to nearest with ties to even,
    // as the x87's multiplication of an exactly loaded integer by a binary64 gives it, for a
    // finite factor.
    static extended product(std::int32_t numerator, double factor);

    // Returns the binary64 nearest to this value, ties to even: the x87's store to memory.
    double to_double() const;

    // Returns a + b rounded once to a 64-bit significand, to nearest with ties to even; an
    // exact zero sum is +0 unless both operands are −0, as IEEE 754 prescribes.
    friend extended operator+(const extended& a, const extended& b);

    // The parts of a value, for comparing it with a native extended type: zero has the
    // significand 0; otherwise its top bit is set.
    bool is_negative() const { return negative_; }
    std::uint64_t significand() const { return significand_; }
    int exponent() const { return exponent_; }

private:
    constexpr extended(bool negative, std::uint64_t significand, int exponent)
        : negative_(negative), significand_(significand), exponent_(exponent) {}

    // Returns the value (−1)^negative × (high + low / 2^64) × 2^(exponent − 63) rounded to a
    // 64-bit significand, for a high word with its top bit set.
    static extended rounded(bool negative, std::uint64_t high, std::uint64_t low, int exponent);

    // A 128-bit magnitude as two words, high first.
    struct wide {
        std::uint64_t high;
        std::uint64_t low;
    };

    // Returns significand × 2^−shift as a wide value whose high word has the weight of an
    // unshifted significand, for shift >= 0; bits beyond the low word are kept as a sticky bit.
    static wide aligned(std::uint64_t significand, std::int64_t shift);

    // Returns whether |a| >= |b|.
    friend bool magnitude_at_least(const extended& a, const extended& b);

    bool negative_ = false;
    std::uint64_t significand_ = 0;
    int exponent_ = 0;
};

// The addition is defined here so that the loops that add up a seed's values inline it.

using extended_format::top_bit;
using extended_format::word_bits;

inline extended::wide extended::aligned(std::uint64_t significand, std::int64_t shift) {
    if (shift == 0) {
        return {significand, 0};
    }
    if (shift < word_bits) {
        return {significand >> shift, significand << (word_bits - shift)};
    }
    if (shift == word_bits) {
        return {0, significand};
    }
    if (shift < 2 * word_bits) {
        const bool sticky = (significand << (2 * word_bits - shift)) != 0;
        return {0, (significand >> (shift - word_bits)) | (sticky ? 1u : 0u)};
    }
    return {0, 1};  // a nonzero significand far below: sticky only
}

inline extended extended::rounded(bool negative, std::uint64_t high, std::uint64_t low, int exponent) {
    const bool round_bit = (low & top_bit) != 0;
    const bool sticky = (low << 1) != 0;
    if (round_bit && (sticky || (high & 1) != 0)) {
        ++high;
        if (high == 0) {
            high = top_bit;
            ++exponent;
        }
    }
    return {negative, high, exponent};
}

inline bool magnitude_at_least(const extended& a, const extended& b) {
    return a.exponent_ > b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ >= b.significand_);
}

inline extended operator+(const extended& a, const extended& b) {
    if (a.significand_ == 0 || b.significand_ == 0) {
        if (a.significand_ != 0) return a;
        if (b.significand_ != 0) return b;
        return {a.negative_ && b.negative_, 0, 0};
    }
    const bool a_larger = magnitude_at_least(a, b);
    const extended& large = a_larger ? a : b;
    const extended& small = a_larger ? b : a;
    const std::int64_t distance = static_cast<std::int64_t>(large.exponent_) - small.exponent_;
    const extended::wide s = extended::aligned(small.significand_, distance);

    extended::wide sum{};
    int exponent = large.exponent_;
    if (large.negative_ == small.negative_) {
        sum.high = large.significand_ + s.high;
        sum.low = s.low;
        if (sum.high < s.high) {  // carried out of 64 bits: one bit right, the lost bit kept sticky
            sum.low = (sum.low >> 1) | (sum.low & 1) | (sum.high << (word_bits - 1));
            sum.high = (sum.high >> 1) | top_bit;
            ++exponent;
        }
    } else {
        sum.low = 0 - s.low;
        sum.high = large.significand_ - s.high - (s.low != 0 ? 1 : 0);
        if (sum.high == 0 && sum.low == 0) {
            return {};  // exact cancellation gives +0 when rounding to nearest
        }
        if (sum.high == 0) {
            sum.high = sum.low;
            sum.low = 0;
            exponent -= word_bits;
        }
        const int shift = std::countl_zero(sum.high);
        if (shift > 0) {
            sum.high = (sum.high << shift) | (sum.low >> (word_bits - shift));
            sum.low <<= shift;
            exponent -= shift;
        }
    }
    return extended::rounded(large.negative_, sum.high, sum.low, exponent);
}

}  // namespace shufadd::evaluations
