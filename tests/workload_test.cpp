/*
 * Pins the generator, the value tables and the shuffle to exact expected results, comparing
 * doubles by bit pattern so that a change in the last place fails. The table and shuffle tests go
 * through build_and_shuffle, which sets the shared state xs before filling and reseeds it before
 * shuffling, so no test depends on what another left in xs. The shuffle test then reads xs to
 * check where the generator ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "workload/workload.h"

namespace {

using namespace shufadd;

// Patterns also tell 0.0 from -0.0, and adding 1 to one gives the next double away from zero.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

struct built {
    // Sized N at once, because fill_tables and shuffle_order write through bare pointers.
    std::vector<double> values = std::vector<double>(N);
    std::vector<std::int32_t> order = std::vector<std::int32_t>(N);
};

// Runs the generator as the programs do: tables from the starting state, then the shuffle.
built build_and_shuffle(std::int32_t seed, scaling how) {
    built b;
    // The seed comes into play only after the tables are filled, so every seed gets the same
    // values.
    xs = initial_state;
    fill_tables(b.values.data(), b.order.data(), how);
    reseed(seed);
    shuffle_order(b.order.data());
    return b;
}

TEST(Generator, StepAndConstants) {
    EXPECT_EQ(xorshift32(0), 0u);
    // With shifts 13, 17 and 5: 1 becomes 0x2001, the right shift adds nothing, and 0x2001 ^
    // 0x40020 is 0x42021.
    EXPECT_EQ(xorshift32(1), 0x00042021u);
    EXPECT_EQ(bits(reciprocal), 0x3EB0C6F7A0B5ED8Dull);
    EXPECT_EQ(bits(divisor), 0x412E848000000000ull);
    EXPECT_EQ(mixed_state(7), 0xC152DF75u);
    EXPECT_EQ(mixed_state(0), initial_state);
    // Seed 296369474 mixes to state 0, the generator's fixed point: every draw of its shuffle
    // is 0, so each exchange swaps with entry 0 and the order becomes a rotation by one.
    EXPECT_EQ(mixed_state(296369474), 0u);
    EXPECT_EQ(zero_state_seed, 296369474);
    EXPECT_EQ(mixed_state(-1), 0xF31E0AEDu);
}

TEST(ValueTable, FirstValuesUnderBothScalings) {
    const auto divided = build_and_shuffle(0, scaling::division).values;
    const auto scaled = build_and_shuffle(0, scaling::reciprocal).values;
    const double first[] = {0.471354, 0.365658, -0.856232, -0.955822, -0.697157};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bits(divided[i]), bits(first[i])) << i;
    }
    // The fifth value is left out: its two scalings differ in the last bit, as checked below.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bits(scaled[i]), bits(first[i])) << i;
    }
    EXPECT_EQ(bits(divided[4]), 0xBFE64F1C3265ADDAull);
    EXPECT_EQ(bits(scaled[4]), 0xBFE64F1C3265ADD9ull);
}

TEST(ValueTable, NumeratorsAndScalingDifferences) {
    // Different seeds on purpose: values do not depend on the seed, so differences come from the
    // scaling alone.
    const auto divided = build_and_shuffle(5, scaling::division).values;
    const auto scaled = build_and_shuffle(-5, scaling::reciprocal).values;
    std::vector<long> numerators(N);
    int differing = 0;
    for (int i = 0; i < N; ++i) {
        numerators[i] = std::lround(divided[i] * 1e6);
        if (bits(divided[i]) != bits(scaled[i])) {
            ++differing;
            // The reciprocal lies below one millionth, so its product is one unit nearer zero.
            EXPECT_EQ(bits(std::fabs(scaled[i])) + 1, bits(std::fabs(divided[i]))) << i;
        }
    }
    EXPECT_EQ(differing, 3066);
    EXPECT_EQ(std::accumulate(numerators.begin(), numerators.end(), 0L), 32411232L);
    EXPECT_EQ(*std::min_element(numerators.begin(), numerators.end()), -999976);
    EXPECT_EQ(*std::max_element(numerators.begin(), numerators.end()), 999695);
    EXPECT_EQ(std::count(numerators.begin(), numerators.end(), 0L), 0);
}

struct shuffle_case {
    std::int32_t seed;
    std::vector<std::int32_t> head;
    std::vector<std::int32_t> tail;
    // Value of xs after the last draw; it exposes a wrong number of draws.
    std::uint32_t final_state;
};

TEST(Shuffle, HeadTailAndFinalState) {
    const shuffle_case cases[] = {
        {0, {89, 9040, 4307, 7961, 8821, 1215, 4440, 1204, 3772, 6481}, {7774, 7710, 6667, 1715}, 0xBDCA8743u},
        {1, {9996, 1675, 2647, 3128, 7550, 152, 7358, 3078, 4238, 7564}, {5354, 6551, 5179, 9826}, 0x9E461A50u},
        {296369474, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {9997, 9998, 9999, 0}, 0u},
    };
    for (const auto& c : cases) {
        const auto order = build_and_shuffle(c.seed, scaling::division).order;
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), order.begin())) << c.seed;
        // The 4 must match the length of every tail above.
        EXPECT_TRUE(std::equal(c.tail.begin(), c.tail.end(), order.end() - 4)) << c.seed;
        EXPECT_EQ(xs, c.final_state) << c.seed;
        auto sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < N; ++i) ASSERT_EQ(sorted[i], i) << c.seed;
    }
}

}  // namespace
