// Every binary64 member against an independent, straightforward evaluation from the plain
// model, and the x87 members against long double where it is the x87 format.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "evaluations/evaluations.h"
#include "reference/reference.h"
#include "tests/evaluations_support.h"
#include "tests/plain_model.h"

namespace {

using namespace shufadd::evaluations;
using namespace testing_support;
using namespace testing_support::plain;
using shufadd::scaling;

// Seeds for comparing with the plain model: the ends of the range, zero, and a few others.
constexpr std::int32_t model_seeds[] = {0, 7, -1, 2147483647, -2147483647 - 1, 296369474};

TEST(Evaluation, EveryBinary64MemberAgreesWithAPlainEvaluation) {
    // The whole family, all shapes, passes, splits and tails, on a few seeds.
    for (const std::int32_t seed : model_seeds) {
        const prepared_seed prepared(seed);
        const std::vector<double> divided = plain_visited(scaling::division, seed);
        const std::vector<double> multiplied = plain_visited(scaling::reciprocal, seed);
        for (const evaluation& e : family()) {
            // Library methods, teams and a121 have their own golden lines from the simulation.
            const bool own_lines = e.algorithm != method::plain || e.threads != 1 || e.pass == grouping::arrivals_121 ||
                                   e.pass == grouping::arrivals_rising || e.rest == tail::eigen_redux;
            if (e.accumulation != precision::binary64 || own_lines) continue;
            const double expected = plain_total(e, e.value_scaling == scaling::division ? divided : multiplied);
            ASSERT_EQ(total_bits(e, prepared), bits(expected)) << canonical_text(e) << " seed " << seed;
        }
    }
}

TEST(Evaluation, X87MembersAgreeWithLongDoubleWhereItIsTheX87Format) {
    if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not the x87 format here";
    const auto& t = reference::value_tables();
    const long double one_millionth = std::bit_cast<double>(0x3EB0C6F7A0B5ED8Dull);
    for (const std::int32_t seed : model_seeds) {
        const prepared_seed prepared(seed);
        for (const scaling how : {scaling::division, scaling::reciprocal}) {
            long double sum = 0.0L, lanes[4] = {0.0L, 0.0L, 0.0L, 0.0L};
            int position = 0;
            for (const int i : reference::shuffled(seed)) {
                // The numerator, recovered exactly from its correctly rounded quotient; the value
                // computed with 64 significand bits, then stored as a binary64.
                const long double k = std::nearbyint(t.divided[i] * 1000000.0);
                const double v = static_cast<double>(how == scaling::division ? k / 1000000.0L : k * one_millionth);
                sum += v;
                lanes[position++ % 4] += v;
            }
            // The lane totals stored as binary64 in the program's array, then combined.
            const double stored[4] = {static_cast<double>(lanes[0]), static_cast<double>(lanes[1]),
                                      static_cast<double>(lanes[2]), static_cast<double>(lanes[3])};
            const long double combined = ((static_cast<long double>(stored[0]) + stored[1]) + stored[2]) + stored[3];
            const evaluation in_order{.value_scaling = how, .accumulation = precision::x87};
            const evaluation four_lanes{
                .value_scaling = how, .lane_split = split::chained, .accumulation = precision::x87};
            EXPECT_EQ(total_bits(in_order, prepared), bits(static_cast<double>(sum))) << "seed " << seed;
            EXPECT_EQ(total_bits(four_lanes, prepared), bits(static_cast<double>(combined))) << "seed " << seed;
        }
    }
}

}  // namespace
