/*
 * Compares the strict and relaxed sums with a plain reference model and with recorded results, bit
 * for bit. One shared set of tables is built on first use. A test then takes a seed, gets that
 * seed's visiting order from order_for, and hands order and table to the sum under test. The
 * strict sum reads the table filled by division, the relaxed one the table filled by reciprocal
 * scaling, and swapping them would change the rounded inputs.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "accumulate/accumulate.h"
#include "reference/reference.h"

namespace {

using namespace shufadd;

// Comparing representations tells 0.0 from -0.0 and lets a last-bit difference fail, which a
// tolerance would hide.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// The two value tables, built once as the programs build them.
struct tables {
    std::vector<double> divided = std::vector<double>(N);
    std::vector<double> scaled = std::vector<double>(N);
    std::vector<std::int32_t> order = std::vector<std::int32_t>(N);

    tables() {
        xs = initial_state;
        fill_tables(divided.data(), order.data(), scaling::division);
        // This second reset starts both fills from the same state, whatever the first left in xs.
        xs = initial_state;
        fill_tables(scaled.data(), order.data(), scaling::reciprocal);
    }

    // Returns the visiting order for seed.
    std::vector<std::int32_t> order_for(std::int32_t seed) const {
        std::vector<std::int32_t> o(N);
        // The shuffle starts from 0, 1, 2, ... on every call, so an order does not build on the
        // one before it.
        for (int i = 0; i < N; ++i) o[i] = i;
        reseed(seed);
        shuffle_order(o.data());
        return o;
    }
};

const tables& shared_tables() {
    static const tables t;
    return t;
}

// Seeds spread over the signed 32-bit range, both ends and zero included.
std::vector<std::int32_t> spread_seeds(int count) {
    std::vector<std::int32_t> seeds{0, 1, -1, INT32_MAX, INT32_MIN};
    // count must be positive. For 3000 the stride is 1431655; i = 1500 gives 2147494845 unsigned,
    // which the signed conversion turns into -2147472451, so negative seeds are reached too.
    const std::uint32_t stride = 0xFFFFFFFFu / static_cast<std::uint32_t>(count);
    for (int i = 0; i < count; ++i) {
        seeds.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * stride + 12345u));
    }
    return seeds;
}

TEST(StrictSum, BothFormsMatchThePlainModel) {
    const auto& t = shared_tables();
    for (const std::int32_t seed : spread_seeds(3000)) {
        const auto order = t.order_for(seed);
        const double one = add_in_order<pass_form::one_per_pass>(t.divided.data(), order.data());
        const double four = add_in_order<pass_form::four_per_pass>(t.divided.data(), order.data());
        ASSERT_EQ(bits(one), bits(four)) << seed;
        ASSERT_EQ(bits(one), reference::expected_lines(seed).strict) << seed;
    }
}

TEST(RelaxedSum, MatchesThePlainModel) {
    const auto& t = shared_tables();
    for (const std::int32_t seed : spread_seeds(1000)) {
        const auto order = t.order_for(seed);
        ASSERT_EQ(bits(add_four_lanes(t.scaled.data(), order.data())), reference::expected_lines(seed).relaxed) << seed;
    }
}

TEST(RelaxedSum, LaneTotalsForSeedZero) {
    const auto& t = shared_tables();
    // Checking the four totals before their combination shows whether a mismatch arises in the
    // lanes or in joining them.
    const auto lanes = four_lane_totals(t.scaled.data(), t.order_for(0).data());
    const std::array<std::uint64_t, 4> expected{0xC044D68672756862ull, 0x4048F06644D8771Cull, 0xC025A18B71B8A9FEull,
                                                0x404183264A16A488ull};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bits(lanes[k]), expected[k]) << "lane " << k;
    EXPECT_EQ(bits(combine_lanes(lanes)), 0x404034a3400b88c2ull);
}

TEST(RelaxedSum, CombinationOrderIsLaneZeroFirst) {
    const auto& t = shared_tables();
    struct combination_case {
        std::int32_t seed;
        std::uint64_t line;
        bool pairs_differ;  // whether (t0 + t1) + (t2 + t3) is known to give another line
    };
    for (const auto& c :
         {combination_case{12345, 0x404034a3400b88b9ull, true}, combination_case{42, 0x404034a3400b88d8ull, false}}) {
        const auto l = four_lane_totals(t.scaled.data(), t.order_for(c.seed).data());
        EXPECT_EQ(bits(combine_lanes(l)), c.line) << c.seed;
        // Adding from lane 3 down gives other bits for both seeds, so a reversed combine_lanes
        // could not pass the check above.
        EXPECT_NE(bits(((l[3] + l[2]) + l[1]) + l[0]), c.line) << c.seed;
        if (c.pairs_differ) {
            EXPECT_NE(bits((l[0] + l[1]) + (l[2] + l[3])), c.line) << c.seed;
        }
    }
}

}  // namespace
