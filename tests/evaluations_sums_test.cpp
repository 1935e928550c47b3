// The library methods' sums and the correctly rounded sum, on small inputs whose results follow
// by hand or from exact fractions.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "evaluations/evaluations.h"
#include "evaluations/exact_sum.h"
#include "evaluations/library_sums.h"
#include "tests/evaluations_support.h"

namespace {

using namespace shufadd::evaluations;
using namespace testing_support;

// Small sums whose results follow by hand from each method's definition.
TEST(LibrarySums, FollowTheirDefinitionsOnSmallInputs) {
    struct sum_case {
        const char* what;
        double (*sum)(std::span<const double>);
        std::vector<double> values;
        std::uint64_t bits;
    };
    const sum_case cases[] = {
        {"kahan, nothing", kahan_sum, {}, 0x0000000000000000},
        // 1 + 2^-53 rounds to 1; the compensation keeps −2^-53 and the next value recovers it.
        {"kahan, a lost bit recovered", kahan_sum, {1.0, 0x1p-53, 0x1p-53}, 0x3ff0000000000001},
        // A value larger than the running sum: Neumaier's compensation keeps both ones that
        // 1 + 2^100 and its cancellation lose, where Kahan's loses them.
        {"neumaier, a large value in between", neumaier_sum, {1.0, 0x1p100, 1.0, -0x1p100}, 0x4000000000000000},
        {"kahan, a large value in between", kahan_sum, {1.0, 0x1p100, 1.0, -0x1p100}, 0x0000000000000000},
        {"neumaier, a lost bit recovered", neumaier_sum, {1.0, 0x1p-53, 0x1p-53}, 0x3ff0000000000001},
        {"numpy, nothing", numpy_sum, {}, 0x0000000000000000},
        // Fewer than 8 values: in order from 0.0, so the two halves of an ulp are lost.
        {"numpy, in order", numpy_pairwise_sum, {1.0, 0x1p-53, 0x1p-53}, 0x3ff0000000000000},
        // Eight values: (r0 + r1) + (r2 + r3) + ..., so 2^-53 + 2^-53 is added to 1 as one ulp.
        {"numpy, eight partial sums",
         numpy_pairwise_sum,
         {0x1p-53, 0x1p-53, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         0x3ff0000000000001},
    };
    for (const auto& c : cases) EXPECT_EQ(bits(c.sum(c.values)), c.bits) << c.what;
}

// Sums whose correctly rounded value Python's exact fractions give (float(sum(Fraction(x)))),
// and the workload's two exact sums as the census of every seed records them.
TEST(CorrectlyRoundedSum, RoundsOnceTiesToEven) {
    struct sum_case {
        std::vector<double> values;
        std::uint64_t bits;
    };
    const double max = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const sum_case cases[] = {
        {std::vector<double>(10, 0.1), 0x3ff0000000000000},
        {{1e100, 1.0, -1e100}, 0x3ff0000000000000},
        {{0x1p53, 1.0}, 0x4340000000000000},           // a tie, to the even neighbour
        {{0x1p53, 1.0, 0x1p-60}, 0x4340000000000001},  // just past the tie
        {{1.0, 0x1p-53, 0x1p-106}, 0x3ff0000000000001},
        {{-1.0, -0x1p-53}, 0xbff0000000000000},
        {{tiny, tiny}, 0x0000000000000002},
        {{0x1p-1022, -tiny}, 0x000fffffffffffff},
        {{max, max, -max}, 0x7fefffffffffffff},  // no overflow on the way
        {{max, max}, 0x7ff0000000000000},
        {{0.1, 0.2, 0.3, -0.6}, 0x3c80000000000000},
        {{-0.0, -0.0}, 0x8000000000000000},
        {{-0.0, 0.0}, 0x0000000000000000},
        {{}, 0x0000000000000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bits(correctly_rounded_sum(c.values)), c.bits) << c.values.size() << " values";
    }
    const prepared_seed seed(7);
    EXPECT_EQ(bits(correctly_rounded_sum(seed.values(shufadd::scaling::division))), 0x404034a3400b88cbu);
    EXPECT_EQ(bits(correctly_rounded_sum(seed.values(shufadd::scaling::reciprocal))), 0x404034a3400b88cau);
}

}  // namespace
