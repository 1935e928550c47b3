// Fused additions: k terms added exactly and rounded once (against sums in __float128, exact
// for the magnitudes drawn), and reveals of routines that add groups of values so.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reveal/format.h"
#include "reveal/fused.h"
#include "reveal/json.h"
#include "reveal/protocol.h"
#include "reveal/reveal.h"

namespace {

using namespace shufadd::reveal;

// Sums of random terms checked for each format.
constexpr int random_sums = 20000;
// Bits of a fused adder's window below its largest term (a term smaller is dropped): 64 for
// binary32 values, 56 for binary64 (one wide enough to keep ones beside 2^60 would show as
// additions wider than binary64 to the masks).
constexpr int window_bits_32 = 64, window_bits_64 = 56;
// Binades the random terms span: their exact sum fits __float128's 113 bits.
constexpr int binades = 40;

// Returns a random binary64 of either sign within binades binades of 1, or an exact
// negative of an earlier term (cancellation), drawn from rng.
double random_term(std::mt19937_64& rng, const std::vector<double>& earlier) {
    if (!earlier.empty() && rng() % 4 == 0) return -earlier[rng() % earlier.size()];
    const double fraction = 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53;
    const int e = static_cast<int>(rng() % binades) - binades / 2;
    return (rng() % 2 == 0 ? 1 : -1) * std::ldexp(fraction, e);
}

TEST(RevealFused, ExactSumsRoundedOnce) {
    std::mt19937_64 rng(5);
    for (int s = 0; s < random_sums; ++s) {
        const std::size_t k = 2 + rng() % 7;
        std::vector<double> terms64;
        std::vector<format_bits> bits64, bits32;
        __float128 exact64 = 0, exact32 = 0;
        for (std::size_t j = 0; j < k; ++j) {
            const double x = random_term(rng, terms64);
            terms64.push_back(x);
            bits64.push_back(std::bit_cast<std::uint64_t>(x));
            exact64 += x;
            const auto f = static_cast<float>(x);
            bits32.push_back(std::bit_cast<std::uint32_t>(f));
            exact32 += f;
        }
        const std::uint64_t want64 = std::bit_cast<std::uint64_t>(static_cast<double>(exact64) + 0.0);
        const std::uint32_t want32 = std::bit_cast<std::uint32_t>(static_cast<float>(exact32) + 0.0F);
        ASSERT_EQ(static_cast<std::uint64_t>(add_exactly_in(number_format::binary64, bits64)), want64) << s;
        ASSERT_EQ(static_cast<std::uint32_t>(add_exactly_in(number_format::binary32, bits32)), want32) << s;
    }
}

TEST(RevealFused, SpecialTermsAndZeros) {
    const struct {
        std::vector<std::uint64_t> terms;
        std::uint64_t sum;
    } cases[] = {
        {{0x8000000000000000, 0x8000000000000000, 0x8000000000000000}, 0x8000000000000000},  // −0 + −0 + −0
        {{0x8000000000000000, 0x0000000000000000, 0x8000000000000000}, 0x0000000000000000},
        {{0x3ff0000000000000, 0xbff0000000000000, 0x0000000000000000}, 0x0000000000000000},  // 1 − 1 + 0
        {{0x7ff0000000000000, 0x3ff0000000000000, 0x4000000000000000}, 0x7ff0000000000000},
        {{0x7fefffffffffffff, 0x7fefffffffffffff, 0xffefffffffffffff}, 0x7fefffffffffffff},  // no overflow inside
        {{0x7fefffffffffffff, 0x7fefffffffffffff, 0x0000000000000000}, 0x7ff0000000000000},
        {{0x4690000000000000, 0x3ff0000000000000, 0xc690000000000000}, 0x3ff0000000000000},  // 2^106 + 1 − 2^106
        {{0x0000000000000001, 0x0000000000000001, 0x8000000000000003}, 0x8000000000000001},  // subnormals
        {{0x3ff0000000000000, 0x3ca0000000000000, 0x0000000000000001}, 0x3ff0000000000001},  // 1 + 2^-53 + tiny
        {{0x3ff0000000000000, 0x3ca0000000000000}, 0x3ff0000000000000},                      // a tie to even
    };
    for (const auto& c : cases) {
        std::vector<format_bits> terms(c.terms.begin(), c.terms.end());
        EXPECT_EQ(static_cast<std::uint64_t>(add_exactly_in(number_format::binary64, terms)), c.sum)
            << std::hex << c.terms[0];
    }
    const std::vector<format_bits> opposite = {0x7ff0000000000000, 0xfff0000000000000, 0x3ff0000000000000};
    EXPECT_TRUE(std::isnan(to_binary64(number_format::binary64, add_exactly_in(number_format::binary64, opposite))));
}

// A routine whose values (binary32 or binary64) are added width at a time by a fused adder (the
// group's terms within window_bits of its largest summed exactly, rounded once to the values'
// format) and the groups' sums in order, or pairwise when pairwise.
struct grouped_routine {
    number_format values;
    std::int32_t width;
    bool pairwise;

    // Returns the routine's total of x.
    double total(const std::vector<double>& x) const {
        std::vector<double> groups;
        for (std::size_t first = 0; first < x.size(); first += static_cast<std::size_t>(width)) {
            // A fused adder's window: terms aligned to the largest, those below its 64 bits dropped.
            const std::size_t last = std::min(x.size(), first + static_cast<std::size_t>(width));
            const int window_bits = values == number_format::binary32 ? window_bits_32 : window_bits_64;
            double largest = 0;
            for (std::size_t i = first; i < last; ++i) largest = std::max(largest, std::fabs(x[i]));
            __float128 s = 0;
            for (std::size_t i = first; i < last; ++i) {
                if (std::fabs(x[i]) >= std::ldexp(largest, -window_bits)) s += x[i];
            }
            groups.push_back(values == number_format::binary32 ? static_cast<double>(static_cast<float>(s))
                                                               : static_cast<double>(s));
        }
        while (groups.size() > 1) {
            std::vector<double> next;
            if (!pairwise) {
                double t = groups[0];
                for (std::size_t g = 1; g < groups.size(); ++g) t = rounded(t + groups[g], t + groups[g]);
                return t;
            }
            for (std::size_t g = 0; g + 1 < groups.size(); g += 2)
                next.push_back(rounded(groups[g] + groups[g + 1], 0));
            if (groups.size() % 2 == 1) next.push_back(groups.back());
            groups = std::move(next);
        }
        return groups[0];
    }
    // Returns the long double s (or the binary64 d for binary64 values) in the values' format.
    double rounded(double d, long double s) const {
        if (values == number_format::binary32) return static_cast<float>(s != 0 ? s : d);
        return d;
    }
};

// Returns an oracle answering with routine's totals.
oracle oracle_of(const grouped_routine& routine) {
    return [routine](std::span<const request> batch) {
        std::vector<std::uint64_t> answers;
        for (const request& r : batch) answers.push_back(bits_of(routine.total(request_values(r))));
        return answers;
    };
}

// Returns the fused tree of routine over n values: its groups' additions, then their sums'.
fused_tree expected_tree(const grouped_routine& routine, std::int32_t n) {
    fused_tree t{n, {}};
    std::vector<node_id> groups;
    for (node_id first = 0; first < n; first += routine.width) {
        std::vector<node_id> operands;
        for (node_id i = first; i < std::min(n, first + routine.width); ++i) operands.push_back(i);
        if (operands.size() == 1) {
            groups.push_back(operands[0]);
            continue;
        }
        t.additions.push_back(operands);
        groups.push_back(n + static_cast<node_id>(t.additions.size()) - 1);
    }
    while (groups.size() > 1) {
        std::vector<node_id> next;
        const std::size_t step = routine.pairwise ? 2 : groups.size();
        for (std::size_t g = 0; g < groups.size(); g += step) {
            node_id sum = groups[g];
            for (std::size_t h = g + 1; h < std::min(groups.size(), g + step); ++h) {
                t.additions.push_back({sum, groups[h]});
                sum = n + static_cast<node_id>(t.additions.size()) - 1;
            }
            next.push_back(sum);
        }
        groups = std::move(next);
    }
    return canonical(t);
}

TEST(RevealFused, GroupsAddedExactlyAreOneAdditionEach) {
    const struct {
        const char* name;
        grouped_routine routine;
        std::int32_t n;
    } cases[] = {
        {"binary32, groups of 4 in order", {number_format::binary32, 4, false}, 64},
        {"binary32, groups of 8 pairwise", {number_format::binary32, 8, true}, 100},
        {"binary32, groups of 3 in order", {number_format::binary32, 3, false}, 31},
        // Not binary64: a fused adder of binary64 values whose window drops the ones beside ±2^80
        // also drops bits of nearly cancelling values, which an exact addition rounded once keeps;
        // verification asks such values, and the routine is rightly not that tree.
    };
    for (const auto& c : cases) {
        reveal_options options;
        options.values = c.routine.values;
        const reveal_result r = reveal(oracle_of(c.routine), c.n, options);
        EXPECT_EQ(verdict_text(r.kind), "tree") << c.name << ": " << r.described.words;
        ASSERT_TRUE(r.fused) << c.name;
        EXPECT_EQ(*r.fused, expected_tree(c.routine, c.n)) << c.name;
        ASSERT_TRUE(r.accumulator) << c.name;
        EXPECT_EQ(*r.accumulator, c.routine.values) << c.name;
        const nlohmann::json j = result_json(r);
        EXPECT_EQ(j["additions"].size(), r.fused->additions.size()) << c.name;
        EXPECT_EQ(j["additions"][0].size(), static_cast<std::size_t>(c.routine.width)) << c.name;
    }
}

}  // namespace
