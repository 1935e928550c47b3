// The x87 extended addition and scaling, against the x87's own long double where it is that
// format, and its rounding to binary64.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "evaluations/extended.h"
#include "tests/evaluations_support.h"

namespace {

using namespace shufadd::evaluations;
using namespace testing_support;

struct extended_parts {
    bool negative;
    std::uint64_t significand;
    int exponent;
    friend bool operator==(const extended_parts&, const extended_parts&) = default;
};

extended_parts parts_of(const extended& x) { return {x.is_negative(), x.significand(), x.exponent()}; }

extended_parts parts_of(long double x) {
    // Zero needs its own case: frexp gives exponent 0 for it, and the e - 1 below would report -1.
    // signbit keeps -0.0 apart from 0.0.
    if (x == 0) return {std::signbit(x), 0, 0};
    int e = 0;
    const long double m = std::frexp(std::fabs(x), &e);
    // frexp returns m in [0.5, 1), so scaling by 2^64 fills the 64-bit integer with its top bit
    // set, and e - 1 is the exponent of that bit. For 3.0, m is 0.75 and e is 2, which gives
    // 0xC000000000000000 and exponent 1.
    return {std::signbit(x), static_cast<std::uint64_t>(std::ldexp(m, 64)), e - 1};
}

std::ostream& operator<<(std::ostream& out, const extended_parts& p) {
    return out << (p.negative ? "-" : "+") << std::hex << p.significand << std::dec << "p" << p.exponent;
}

// Sums of binary64 values added left to right, each addition rounded to 64 bits.
struct chain_case {
    const char* what;
    std::vector<double> terms;
};

const std::vector<chain_case>& chain_cases() {
    // Near 1.0 the last of 64 significand bits is worth 2^-63, so 2^-64 is exactly half of it.
    // Added to 1.0 it rounds down to the even 1.0; after 1.0 + 2^-63, whose last bit is odd, it
    // rounds up to 1 + 2^-62.
    static const std::vector<chain_case> cases = {
        {"exact", {1.0, 2.0, 0.5}},
        {"tie to even, down", {1.0, 0x1p-64}},
        {"tie to even, up", {1.0, 0x1p-63, 0x1p-64}},
        {"just above a tie", {1.0, 0x1p-64, 0x1p-120}},
        {"just below a tie, by subtraction", {1.0, 0x1p-64, -0x1p-120}},
        {"far below: sticky only", {1.0, 0x1p-200}},
        {"far below, negative", {1.0, -0x1p-200}},
        {"carry into a new binade", {0x1.fffffffffffffp0, 0x1.fffffffffffffp-53, 0x1p-65}},
        {"borrow out of a binade", {1.0, -0x1p-70}},
        {"cancellation", {1.0, 0x1p-60, -1.0}},
        {"exact zero", {0.5, -0.5}},
        {"negative zeros", {-0.0, -0.0}},
        {"mixed zeros", {-0.0, 0.0}},
        {"negative total", {-1.0, 0x1p-64, -0x1p-63}},
        {"subnormal terms", {0x1p-1074, 0x1p-1073, 0x1.8p-1060}},
        {"large gap, subtraction, sticky", {0x1p60, -0x1.fffffffffffffp-20, 0x1p-10}},
        {"the values of this workload", {0.123456, -0.999999, 0.000001, 0.5, -0.333333}},
    };
    return cases;
}

TEST(Extended, AdditionMatchesTheX87sLongDouble) {
    // Without a 64-bit significand in long double there is nothing to compare with, and the
    // hardware results would differ by design.
    if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not the x87 format here";
    for (const auto& c : chain_cases()) {
        extended sum;
        long double reference_sum = 0.0L;
        bool first = true;
        for (const double t : c.terms) {
            // The first term is taken as it is, because adding -0.0 to a positive zero gives +0.0
            // and the negative zeros case would lose its sign.
            sum = first ? extended::from_double(t) : sum + extended::from_double(t);
            reference_sum = first ? static_cast<long double>(t) : reference_sum + t;
            first = false;
        }
        EXPECT_EQ(parts_of(sum), parts_of(reference_sum)) << c.what;
        // Checks the second rounding, from 64 bits to binary64, apart from the additions
        // themselves.
        EXPECT_EQ(bits(sum.to_double()), bits(static_cast<double>(reference_sum))) << c.what;
    }
}

TEST(Extended, RandomChainsMatchTheX87sLongDouble) {
    if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not the x87 format here";
    std::mt19937_64 random(20261218);  // a fixed seed: the same chains every run
    std::uniform_int_distribution<int> exponent(-80, 80);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    for (int chain = 0; chain < 2000; ++chain) {
        extended sum;
        long double reference_sum = 0.0L;
        for (int k = 0; k < 16; ++k) {
            // The divisor runs from 1 to 4 with the chain number, which narrows the exponents from
            // ±80 to ±40, ±26 and ±20. Wide chains exercise terms far below the total, narrow ones
            // overlap and cancel more.
            const double t = std::ldexp(mantissa(random), exponent(random) / (chain % 4 + 1));
            sum = sum + extended::from_double(t);
            reference_sum += t;
        }
        ASSERT_EQ(parts_of(sum), parts_of(reference_sum)) << "chain " << chain;
        ASSERT_EQ(bits(sum.to_double()), bits(static_cast<double>(reference_sum))) << "chain " << chain;
    }
}

TEST(Extended, ScalingMatchesTheX87sLongDouble) {
    if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not the x87 format here";
    // Given as bits, so that both products below use the very same binary64 multiplier.
    const double one_millionth = std::bit_cast<double>(0x3EB0C6F7A0B5ED8Dull);
    for (std::int32_t k = -1000000; k <= 1000000; k += 7) {
        ASSERT_EQ(parts_of(extended::quotient(k, 1000000)), parts_of(static_cast<long double>(k) / 1000000.0L)) << k;
        // k needs up to 20 bits and the multiplier up to 53, so the exact product can exceed 64
        // bits and has to be rounded, as the quotient usually must.
        ASSERT_EQ(parts_of(extended::product(k, one_millionth)), parts_of(static_cast<long double>(k) * one_millionth))
            << k;
    }
}

// A round trip through the wider format must give back the same binary64, down to subnormals such
// as 2^-1074 and up to the largest finite value. It needs no x87 long double, so it runs on every
// platform.
TEST(Extended, RoundsToBinary64AtTheEdges) {
    const double edges[] = {
        0x1p-1074, -0x1p-1074, 0x1.fffffffffffffp-1023, 0x1p-1022, 0x1.fffffffffffffp1023, -0x1.23456789abcdep-1050,
        1.0,       -0.0};
    for (const double x : edges) {
        EXPECT_EQ(bits(extended::from_double(x).to_double()), bits(x)) << x;
    }
}

}  // namespace
