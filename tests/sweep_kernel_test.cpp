// The sweep's fast forms against the probe's own functions and against plain computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "evaluations/exact_sum.h"
#include "reference/reference.h"
#include "sweep/kernel.h"

namespace {

using namespace shufadd;
using namespace shufadd::sweep;
using shufadd::evaluations::correctly_rounded_sum;

const shared_tables& tables() {
    static const shared_tables t;
    return t;
}

// The first seeds of the blocks every path is compared on: blocks spread over the range, and
// blocks that wrap past the largest seed or hold the seed whose draws are all 0.
std::vector<std::int32_t> block_firsts() {
    std::vector<std::int32_t> firsts{
        0, -lanes, INT32_MAX - lanes + 1, INT32_MAX - 2, INT32_MIN, shufadd::zero_state_seed - 3};
    for (std::uint32_t k = 0; k < 300; ++k) firsts.push_back(static_cast<std::int32_t>(k * 14316557u + 99u));
    return firsts;
}

TEST(SweepKernel, EveryPathsLinesEqualTheProbeFunctions) {
    const std::vector<std::int32_t> firsts = block_firsts();
    std::vector<seed_lines> expected;
    std::vector<std::int32_t> order(shufadd::N);
    for (const std::int32_t first : firsts) {
        for (int s = 0; s < lanes; ++s) {
            const auto seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(first) + s);
            expected.push_back(lines_of_seed(tables(), seed, order.data()));
        }
    }
    scratch work;
    for (const kernel_path path : available_paths()) {
        for (std::size_t b = 0; b < firsts.size(); ++b) {
            seed_lines block[lanes];
            lines_of_block(path, tables(), firsts[b], work, block);
            for (int s = 0; s < lanes; ++s) {
                const seed_lines& one = expected[b * lanes + s];
                ASSERT_EQ(block[s].strict, one.strict) << path_name(path) << ", seed " << firsts[b] + s;
                ASSERT_EQ(block[s].relaxed, one.relaxed) << path_name(path) << ", seed " << firsts[b] + s;
            }
        }
    }
    const auto seven = reference::expected_lines(7);
    EXPECT_EQ(lines_of_seed(tables(), 7, order.data()).strict, seven.strict);
    EXPECT_EQ(lines_of_seed(tables(), 7, order.data()).relaxed, seven.relaxed);
}

// Returns the draws a remainder by n is hardest on: 0 and the largest, and the ends of each
// run of equal quotients at the bottom and at the top of the 32-bit range.
std::vector<std::uint32_t> hard_draws(std::uint32_t n) {
    const std::uint64_t top = UINT32_MAX / n * static_cast<std::uint64_t>(n);  // the largest multiple of n
    std::vector<std::uint32_t> draws{0, 1, n - 1, n, n + 1, 2 * n - 1, UINT32_MAX, UINT32_MAX - 1};
    for (const std::uint64_t d : {top, top - 1, top - n, top - n + 1, top + n - 1}) {
        if (d <= UINT32_MAX) draws.push_back(static_cast<std::uint32_t>(d));
    }
    while (draws.size() % lanes != 0) draws.push_back(static_cast<std::uint32_t>(draws.size() * 0x9E3779B1u));
    return draws;
}

TEST(SweepKernel, EveryPathsRemaindersAreExact) {
    const kernel_tables view = tables().view();
    for (const kernel_path path : available_paths()) {
        const remainder_function remainders = entry_of(path).remainders;
        for (std::uint32_t n = 2; n <= static_cast<std::uint32_t>(shufadd::N); ++n) {
            const std::vector<std::uint32_t> draws = hard_draws(n);
            for (std::size_t i = 0; i < draws.size(); i += lanes) {
                std::uint32_t got[lanes];
                remainders(view, draws.data() + i, n, got);
                for (int s = 0; s < lanes; ++s) {
                    ASSERT_EQ(got[s], draws[i + s] % n) << path_name(path) << ": " << draws[i + s] << " mod " << n;
                }
            }
        }
    }
}

TEST(SweepKernel, ChoosesTheLastPathThisProcessorRuns) {
    const auto& paths = available_paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), kernel_path::baseline);
    EXPECT_EQ(chosen_path(), paths.back());
#if defined(__x86_64__) && defined(__GNUC__)
    // Checked against the processor's own report, independently of the kernel's list.
    const bool avx2 = __builtin_cpu_supports("avx2");
    EXPECT_EQ(std::count(paths.begin(), paths.end(), kernel_path::avx2), avx2 ? 1 : 0);
#endif
}

// Returns the correctly rounded sum of values by Shewchuk's exact partial sums (the method of
// Python's math.fsum), independent of the fixed-point accumulator under test.
double shewchuk_sum(const std::vector<double>& values) {
    std::vector<double> partials;
    for (double x : values) {
        std::size_t used = 0;
        for (double y : partials) {
            if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
            const double high = x + y;
            const double low = y - (high - x);
            if (low != 0.0) partials[used++] = low;
            x = high;
        }
        partials.resize(used);
        partials.push_back(x);
    }
    // Add the partials from the largest down, correcting a half-way rounding of the last step.
    double high = 0.0;
    std::size_t n = partials.size();
    if (n > 0) {
        high = partials[--n];
        double low = 0.0;
        while (n > 0) {
            const double x = high;
            const double y = partials[--n];
            high = x + y;
            low = y - (high - x);
            if (low != 0.0) break;
        }
        if (n > 0 && ((low < 0 && partials[n - 1] < 0) || (low > 0 && partials[n - 1] > 0))) {
            const double y = low * 2;
            const double x = high + y;
            if (y == x - high) high = x;
        }
    }
    return high;
}

TEST(ExactSum, AgreesWithExactPartialSums) {
    const auto& plain = reference::value_tables();
    for (const auto* values : {&plain.divided, &plain.reciprocal}) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(correctly_rounded_sum(*values)),
                  std::bit_cast<std::uint64_t>(shewchuk_sum(*values)));
        EXPECT_NEAR(correctly_rounded_sum(*values), 32.411232, 1e-9);
    }
    struct sum_case {
        std::vector<double> values;
        double sum;
    };
    const sum_case cases[] = {
        {{}, 0.0},
        {{1.0, 0x1p-53}, 1.0},                      // a tie rounds to even: down from an even last bit
        {{1.0 + 0x1p-52, 0x1p-53}, 1.0 + 0x1p-51},  // and up from an odd one
        {{-1.0, -0x1p-53}, -1.0},                   // the same two ties below zero
        {{-1.0 - 0x1p-52, -0x1p-53}, -1.0 - 0x1p-51},
        {{1.0, 0x1p-53, 0x1p-70}, 1.0 + 0x1p-52},  // just past the tie rounds up
        {{0x1p-60, 1.0, -1.0}, 0x1p-60},           // no cancellation error
        {{-0.1, -0.2, -0.3}, -0.6},                // the sum of the three binary64 numbers
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(correctly_rounded_sum(c.values)), std::bit_cast<std::uint64_t>(c.sum));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(shewchuk_sum(c.values)), std::bit_cast<std::uint64_t>(c.sum));
    }
    // Values far apart still add exactly: 1 + 2^-53 + 2^-105 lies just past the tie.
    const std::vector<double> far_apart = {1.0, 0x1p-53, 0x1p-105};
    EXPECT_EQ(std::bit_cast<std::uint64_t>(correctly_rounded_sum(far_apart)),
              std::bit_cast<std::uint64_t>(1.0 + 0x1p-52));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(shewchuk_sum(far_apart)), std::bit_cast<std::uint64_t>(1.0 + 0x1p-52));
}

}  // namespace
