#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "evaluations/evaluations.h"
#include "evaluations/exact_sum.h"
#include "evaluations/extended.h"
#include "evaluations/library_sums.h"
#include "golden/golden_lines.h"
#include "reference/reference.h"
#include "tests/method_golden_lines.h"
#include "tests/shape_golden_lines.h"
#include "tests/team_golden_lines.h"

namespace {

using namespace shufadd::evaluations;
using shufadd::scaling;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

evaluation member(const std::string& text) {
    const parse_result r = parse(text);
    EXPECT_TRUE(r.member.has_value()) << text << ": " << r.error;
    return r.member.value_or(evaluation{});
}

// Lines printed by real builds of this workload: a plain loop, or the programs built with the
// compiler's flags acting. (The programs' own fixed lines are in golden_lines.txt.)
struct golden_line {
    const char* evaluation;
    std::int32_t seed;
    std::uint64_t bits;
};

constexpr golden_line golden_lines[] = {
    {"rcp-seq", 7, 0x404034a3400b88c6},   // clang 14 -Ofast, a plain loop of this workload
    {"rcp-v4x4", 7, 0x404034a3400b88c9},  // clang 14 -Ofast -mavx2, a plain loop
    {"rcp-v4b2", 7, 0x404034a3400b88d0},  // g++ 12 -Ofast -mavx2, a plain loop
    // The programs built with the flags acting: g++ 12 x86-64 -Ofast (plain, unrolled, relaxed)
    {"rcp-v2b2", 5, 0x404034a3400b88b0},
    {"rcp-v2b2", 7, 0x404034a3400b88c9},
    {"rcp-g4p-v4", 5, 0x404034a3400b88de},
    {"rcp-g4p-v4", 7, 0x404034a3400b88d9},
    {"rcp-v8b2", 5, 0x404034a3400b88c5},
    {"rcp-v8b2", 7, 0x404034a3400b88c8},
    // g++ 12 -Ofast -mavx2 (unrolled, relaxed), and -O3 -fassociative-math ... -mavx2 (unrolled)
    {"rcp-g4p-v8-te", 5, 0x404034a3400b88c8},
    {"rcp-g4p-v8-te", 7, 0x404034a3400b88cc},
    {"rcp-v16b2-th", 5, 0x404034a3400b88c4},
    {"rcp-v16b2-th", 7, 0x404034a3400b88ca},
    {"div-g4p-v8-te", 5, 0x404034a3400b88ca},
    {"div-g4p-v8-te", 7, 0x404034a3400b88cf},
    // g++ 12 -Ofast -mavx512f (unrolled, relaxed)
    {"rcp-g4p-v16-tr", 5, 0x404034a3400b88c7},
    {"rcp-g4p-v16-tr", 7, 0x404034a3400b88c9},
    {"rcp-l4h-v8b2-tp", 5, 0x404034a3400b88c9},
    {"rcp-l4h-v8b2-tp", 7, 0x404034a3400b88ca},
    // clang 14 -Ofast -mavx2 / -mavx512f (plain, unrolled, relaxed)
    {"rcp-v8x4", 5, 0x404034a3400b88c3},
    {"rcp-v8x4", 7, 0x404034a3400b88c5},
    {"rcp-g121-v4x4", 5, 0x404034a3400b88c6},
    {"rcp-g121-v4x4", 7, 0x404034a3400b88d0},
    {"rcp-l4p-v8", 5, 0x404034a3400b88c5},
    {"rcp-l4p-v8", 7, 0x404034a3400b88c4},
    {"rcp-l4p-v8x4", 5, 0x404034a3400b88c8},
    {"rcp-l4p-v8x4", 7, 0x404034a3400b88ca},
    // g++ 12 -Ofast on aarch64 (unrolled, relaxed), ppc64le (unrolled; plain at -O2 -ffast-math)
    {"rcp-g4c-seq", 5, 0x404034a3400b88d7},
    {"rcp-g4c-seq", 7, 0x404034a3400b88cf},
    {"rcp-v4", 5, 0x404034a3400b88b2},
    {"rcp-v4", 7, 0x404034a3400b88ba},
    {"rcp-g4p-seq", 5, 0x404034a3400b88d4},
    {"rcp-g4p-seq", 7, 0x404034a3400b88cb},
    {"rcp-v2", 5, 0x404034a3400b88cd},
    {"rcp-v2", 7, 0x404034a3400b88c2},
    // g++ 12 i686 with x87 -O2 (plain, unrolled), -Ofast (relaxed)
    {"div-x87", 5, 0x404034a3400b88cb},
    {"div-x87", 7, 0x404034a3400b88cb},
    {"rcp-l4c-x87", 5, 0x404034a3400b88c9},
    {"rcp-l4c-x87", 7, 0x404034a3400b88ca},
};

TEST(Evaluation, GivesTheMeasuredLines) {
    for (const auto& g : golden_lines) {
        EXPECT_EQ(total_bits(member(g.evaluation), prepared_seed(g.seed)), g.bits)
            << g.evaluation << " seed " << g.seed;
    }
}

// The library methods and a121 on every explain seed, as the independent simulation computes them,
// and on the seeds real programs (math.fsum, DoubleStream.sum, numpy.sum, clang loops) were run on.
TEST(Evaluation, LibraryMethodsAndA121GiveTheSimulatedAndMeasuredLines) {
    using shufadd::method_golden::line;
    for (const std::span<const line> table : {std::span<const line>(shufadd::method_golden::simulated),
                                              std::span<const line>(shufadd::method_golden::measured)}) {
        for (const line& g : table) {
            EXPECT_EQ(total_bits(member(g.evaluation), prepared_seed(g.seed)), g.bits)
                << g.evaluation << " seed " << g.seed;
        }
    }
}

// The OpenMP teams on every explain seed, as the independent simulation computes them, and on
// the seeds real OpenMP programs (libgomp and libomp teams) were run on.
// The shapes read from real builds since (clang's vectorised std::reduce and ordered omp simd,
// TBB's ranges, Java's parallel stream) on every explain seed, as the independent simulation
// computes them, and on the seeds the real programs were run on.
TEST(Evaluation, LaterShapesGiveTheSimulatedAndMeasuredLines) {
    using shufadd::shape_golden::line;
    for (const std::span<const line> table : {std::span<const line>(shufadd::shape_golden::simulated),
                                              std::span<const line>(shufadd::shape_golden::measured)}) {
        for (const line& g : table) {
            EXPECT_EQ(total_bits(member(g.evaluation), prepared_seed(g.seed)), g.bits)
                << g.evaluation << " seed " << g.seed;
        }
    }
}

TEST(Evaluation, TeamsGiveTheSimulatedAndMeasuredLines) {
    using namespace shufadd::team_golden;
    for (std::size_t s = 0; s < std::size(seeds); ++s) {
        const prepared_seed seed(seeds[s]);
        for (const row& r : simulated) {
            EXPECT_EQ(total_bits(member(r.evaluation), seed), r.bits[s]) << r.evaluation << " seed " << seeds[s];
        }
    }
    for (const line& g : measured) {
        EXPECT_EQ(total_bits(member(g.evaluation), prepared_seed(g.seed)), g.bits)
            << g.evaluation << " seed " << g.seed;
    }
}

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

TEST(Evaluation, StrictAndRelaxedGiveTheProgramsFixedLines) {
    for (const auto& g : shufadd::golden::lines) {
        const prepared_seed seed(g.seed);
        for (const auto& [name, digits] : {std::pair{"strict", g.strict}, std::pair{"relaxed", g.relaxed}}) {
            if (*digits == '\0') continue;
            EXPECT_EQ(total_bits(member(name), seed), std::strtoull(digits, nullptr, 16)) << name << " seed " << g.seed;
        }
    }
}

// ---- An independent, straightforward evaluation of every member from the plain model ----

// Returns lanes[0] after adding the upper half of the lanes to the lower half until `to` are left.
std::vector<double> plain_halving(std::vector<double> lanes, std::size_t to = 1) {
    while (lanes.size() > to) {
        const std::size_t half = lanes.size() / 2;
        for (std::size_t l = 0; l < half; ++l) lanes[l] = lanes[l + half] + lanes[l];
        lanes.resize(half);
    }
    return lanes;
}

// Returns t with the pass of four values at x[v …] added as the member's pass prescribes.
double plain_pass(const evaluation& e, double t, const std::vector<double>& x, std::size_t v) {
    const double a = x[v], b = x[v + 1], c = x[v + 2], d = x[v + 3];
    switch (e.pass) {
        case grouping::fours_chained:
            return t + (((a + b) + c) + d);
        case grouping::fours_paired:
            return t + ((a + b) + (c + d));
        case grouping::one_two_one:
            return ((t + a) + (b + c)) + d;
        case grouping::two_two:
            return (t + (a + b)) + (c + d);
        case grouping::arrivals_121:  // its golden lines come from the simulation
        case grouping::none:
            break;
    }
    return t + x[v];
}

// Returns the ranges that halving x `times` times makes, each left half the shorter.
std::vector<std::vector<double>> plain_halved(const std::vector<double>& x, int times) {
    if (times == 0) return {x};
    const auto middle = x.begin() + static_cast<std::ptrdiff_t>(x.size() / 2);
    std::vector<std::vector<double>> ranges = plain_halved(std::vector<double>(x.begin(), middle), times - 1);
    for (auto& r : plain_halved(std::vector<double>(middle, x.end()), times - 1)) ranges.push_back(r);
    return ranges;
}

// Returns the ranges shape's sum: one running total, each range's passes from its start.
double plain_ranges_total(const evaluation& e, const std::vector<double>& x) {
    double t = 0.0;
    for (const std::vector<double>& range : plain_halved(x, e.halvings)) {
        std::size_t v = 0;
        for (; v + 4 <= range.size(); v += 4) t = plain_pass(e, t, range, v);
        for (; v < range.size(); ++v) t += range[v];
    }
    return t;
}

// Returns the sum of the member's shape over the values x (a whole sequence, or one lane total's).
double plain_shape_total(const evaluation& e, const std::vector<double>& x) {
    if (e.form == shape::ranges) return plain_ranges_total(e, x);
    const std::size_t per_item = e.pass == grouping::none ? 1 : 4;
    const std::size_t n = x.size() / per_item;
    const std::size_t L = static_cast<std::size_t>(e.lanes);
    const std::size_t V = static_cast<std::size_t>(e.vectors);
    std::size_t per_step = 1;
    std::vector<double> lanes(L, 0.0);
    if (e.form == shape::blocks) {
        // An item's value: a value, or a pass summed on its own (0 + pass).
        const auto value = [&](std::size_t i) { return plain_pass(e, 0.0, x, i * per_item); };
        per_step = 2 * L;
        for (std::size_t s = 0; s < n / per_step; ++s) {
            for (std::size_t l = 0; l < L; ++l) lanes[l] += value(s * per_step + l) + value(s * per_step + L + l);
        }
    } else {
        // Partial sum (vector v, lane l) takes item i when i / L mod V == v and i mod L == l.
        per_step = L * V;
        std::vector<std::vector<double>> vec(V, std::vector<double>(L, 0.0));
        for (std::size_t i = 0; i < n / per_step * per_step; ++i) {
            double& t = vec[(i / L) % V][i % L];
            t = plain_pass(e, t, x, i * per_item);
        }
        lanes = vec[0];
        for (std::size_t v = 1; v < V; ++v) {
            for (std::size_t l = 0; l < L; ++l) lanes[l] = lanes[l] + vec[v][l];
        }
    }
    const std::vector<double> r(x.begin() + static_cast<std::ptrdiff_t>(n / per_step * per_step * per_item), x.end());
    switch (e.rest) {
        case tail::half_vector: {
            std::vector<double> half = plain_halving(lanes, L / 2);
            for (std::size_t l = 0; l < L / 2; ++l) half[l] = half[l] + (r[l] + r[L / 2 + l]);
            return plain_halving(half)[0];
        }
        case tail::pairwise: {
            std::vector<double> sums = r;
            while (sums.size() > 1) {
                std::vector<double> next;
                for (std::size_t i = 0; i < sums.size(); i += 2) next.push_back(sums[i] + sums[i + 1]);
                sums = next;
            }
            return plain_halving(lanes)[0] + sums[0];
        }
        case tail::pass_epilogue: {
            double lane[2];
            for (int l = 0; l < 2; ++l) {
                lane[l] = r[4 * l] + r[4 * (l + 2)];
                for (int j = 1; j < 4; ++j) lane[l] = lane[l] + (r[4 * l + j] + r[4 * (l + 2) + j]);
            }
            return plain_halving(lanes)[0] + (lane[0] + lane[1]);
        }
        case tail::regrouped: {
            double a = (r[0] + r[1]) + (r[2] + r[3]);
            a = a + ((r[4] + r[5]) + r[6]);
            a = a + ((r[7] + r[8]) + r[9]);
            a = a + ((r[10] + r[11]) + r[12]);
            a = a + ((r[13] + r[14]) + r[15]);
            return a + plain_halving(lanes)[0];
        }
        case tail::lanes_in_order: {
            double total = lanes[0];
            for (std::size_t l = 1; l < L; ++l) total += lanes[l];
            for (const double v : r) total += v;
            return total;
        }
        case tail::half_width:  // a team's threads' epilogue: its golden lines come from the simulation
        case tail::pass_remainder: {
            double total = plain_halving(lanes)[0];
            std::size_t v = 0;
            for (; v + 4 <= r.size(); v += 4) total += (r[v] + r[v + 2]) + (r[v + 1] + r[v + 3]);
            for (; v < r.size(); ++v) total += r[v];
            return total;
        }
        case tail::in_order:
            break;
    }
    double total = plain_halving(lanes)[0];
    for (const double v : r) total += v;
    return total;
}

// Returns the values of the plain model's table for how, in the visiting order for seed.
std::vector<double> plain_visited(scaling how, std::int32_t seed) {
    const auto& t = reference::value_tables();
    const auto& values = how == scaling::division ? t.divided : t.reciprocal;
    std::vector<double> x;
    for (const int i : reference::shuffled(seed)) x.push_back(values[i]);
    return x;
}

// Returns the member's total of the visited values x.
double plain_total(const evaluation& e, const std::vector<double>& x) {
    if (e.lane_split == split::none) return plain_shape_total(e, x);
    std::vector<double> y[4];
    for (std::size_t i = 0; i < x.size(); ++i) y[i % 4].push_back(x[i]);
    double l[4];
    for (int k = 0; k < 4; ++k) l[k] = plain_shape_total(e, y[k]);
    switch (e.lane_split) {
        case split::chained:
            return ((l[0] + l[1]) + l[2]) + l[3];
        case split::halved:
            return (l[0] + l[2]) + (l[1] + l[3]);
        default:
            return (l[0] + l[1]) + (l[2] + l[3]);
    }
}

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
            const bool own_lines = e.algorithm != method::plain || e.threads != 1 || e.pass == grouping::arrivals_121;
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

// ---- The correctly rounded sum ----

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

// ---- Text forms ----

TEST(EvaluationText, EveryMemberReadsBackFromItsOwnText) {
    std::set<std::string> texts, descriptions;
    for (const evaluation& e : family()) {
        const std::string text = canonical_text(e);
        const parse_result r = parse(text);
        ASSERT_TRUE(r.member.has_value()) << text << ": " << r.error;
        EXPECT_EQ(*r.member, e) << text;
        EXPECT_TRUE(is_member(e)) << text;
        EXPECT_TRUE(texts.insert(text).second) << "two members written " << text;
        EXPECT_TRUE(descriptions.insert(describe(e)).second) << "two members described as " << describe(e);
    }
}

TEST(EvaluationText, TheProgramsAreMembersUnderTheirNames) {
    EXPECT_EQ(canonical_text(strict), "strict");
    EXPECT_EQ(canonical_text(relaxed), "relaxed");
    EXPECT_EQ(family().front(), strict);
    EXPECT_NE(std::find(family().begin(), family().end(), relaxed), family().end());
}

TEST(EvaluationText, FamilyIsOrderedSimplestFirst) {
    const auto& f = family();
    for (std::size_t i = 1; i < f.size(); ++i) {
        EXPECT_FALSE(simpler(f[i], f[i - 1])) << canonical_text(f[i - 1]) << " before " << canonical_text(f[i]);
    }
}

struct malformed_case {
    const char* text;
    const char* wrong_part;  // the part the message must name first, in quotes
};

constexpr malformed_case malformed[] = {
    {"", ""},
    {"Strict", "Strict"},
    {"xyz-seq", "xyz"},
    {"rcp", "rcp"},
    {"rcp-", "rcp-"},
    {"rcp--seq", "rcp--seq"},
    {"rcp-g3-seq", "g3"},
    {"rcp-g2", "g2"},
    {"rcp-w4", "w4"},
    {"rcp-v", "v"},
    {"rcp-v3x9q", "q"},
    {"rcp-v4x", "x"},
    {"rcp-v4b", "b"},
    {"rcp-v04", "04"},
    {"rcp-v9999", "9999"},
    {"rcp-v3", "v3"},
    {"rcp-v0", "v0"},
    {"rcp-v1", "v1"},
    {"rcp-v1x1", "v1x1"},
    {"rcp-v4x1", "v4x1"},
    {"rcp-v1x2", "v1x2"},
    {"rcp-v4x2", "v4x2"},
    {"rcp-v4x0", "v4x0"},
    {"rcp-v8x16", "v8x16"},
    {"rcp-v1x65", "v1x65"},
    {"rcp-v128", "v128"},
    {"rcp-v4b3", "v4b3"},
    {"rcp-v1b2", "v1b2"},
    {"rcp-v128b2", "v128b2"},
    {"div-seq", "div-seq"},
    {"rcp-v1x4", "rcp-v1x4"},
    {"rcp-seq-x87", "x87"},
    {"rcp-x87-seq", "seq"},
    {"rcp-l4h-x87", "x87"},
    {"rcp-seq-foo", "foo"},
    {"rcp-v32b2-tp-th", "th"},
    {"rcp-l4x-seq", "l4x"},
    {"rcp-l4h-g4p-v4", "g4p"},
    {"rcp-g4-v4", "g4"},
    {"rcp-g121-v4b2", "v4b2"},
    {"rcp-v4x4-th", "th"},
    {"rcp-v4b2-tp", "tp"},
    {"rcp-g4p-v4-te", "te"},
    {"rcp-g4c-v8-tr", "tr"},
    {"rcp-l4c-seq", "rcp-l4c-seq"},
    {"rcp-l4h-v2b2", "rcp-l4h-v2b2"},
    {"rcp-l4h-v4b2-th", "rcp-l4h-v4b2-th"},
    {"div-l4h-seq", "div-l4h-seq"},
    {"rcp-exact-seq", "seq"},
    {"div-kahan-v4", "v4"},
    {"div-np", "np"},
    {"div-np4096", "np4096"},
    {"rcp-l4c-exact", "exact"},
    {"rcp-g4p-kahan", "kahan"},
    {"div-omp5-c-seq", "omp5"},
    {"div-omp-c-seq", "omp"},
    {"div-omp2-seq", "seq"},
    {"div-omp2", "omp2"},
    {"div-omp2-h-seq", "h"},
    {"div-omp8-h-v4", "div-omp8-h-v4"},
    {"div-omp4-c-v16", "div-omp4-c-v16"},
    {"div-omp4-c-g4p-seq", "div-omp4-c-g4p-seq"},
    {"div-omp4-c-x87", "x87"},
    {"rcp-a121-v8", "rcp-a121-v8"},
    {"rcp-a121-v2x4", "rcp-a121-v2x4"},
    {"rcp-a121-seq", "rcp-a121-seq"},
    {"rcp-a12-v4", "a12"},
    // Lanes added in order, leftover passes, ranges, fork-join pools.
    {"div-v2-lc", "lc"},
    {"div-g4p-v8-lc", "lc"},
    {"div-v8-lc", "div-v8-lc"},      // is div-v1x8
    {"div-v4x4-lc", "div-v4x4-lc"},  // is div-l4c-v1x4
    {"div-g4p-v8-tx", "tx"},
    {"div-g121-v4-tx", "tx"},  // 2500 passes leave none over
    {"div-g121-seq-tx", "tx"},
    {"div-g4p-h", "h"},
    {"div-g4p-h7", "h7"},
    {"div-h4", "h4"},
    {"div-g121-h4", "h4"},
    {"div-g4p-h4-lc", "lc"},
    {"div-g4p-h2", "div-g4p-h2"},  // halves of whole passes: div-g4p-seq
    {"div-g4p-h6", "div-g4p-h6"},  // is div-g4p-h4
    {"div-kahan-fj0", "fj0"},
    {"div-kahan-fj65", "fj65"},
    {"div-kahan-fj", "fj"},
    {"div-kahan-fj7", "div-kahan-fj7"},  // splits as fj5
    {"div-kahan-fj3-seq", "seq"},
    {"div-exact-fj3", "fj3"},
    {"div-neumaier-fj3", "fj3"},
    {"div-pw128", "pw128"},
    {"div-pw128x8c", "pw128x8c"},
    {"div-pw128x3", "pw128x3"},                // an unroll is 1, 2, 4 or 8
    {"div-pw8x8", "pw8x8"},                    // a block holds two unrolls at least
    {"div-pw128x8c1000", "pw128x8c1000"},      // chunks are powers of two
    {"div-pw128x8c8192", "div-pw128x8c8192"},  // is div-np8192
    {"div-pw64x2c4096", "div-pw64x2c4096"},    // one chunk of 8192 splits into two of 4096
    {"div-pw128x8-seq", "seq"},
    {"rcp-v8-tw", "tw"},                       // the epilogue is a team's threads'
    {"rcp-omp2-c-v8-tw", "tw"},                // 5000-value chunks leave nothing over
    {"rcp-omp3-c-v2-tw", "tw"},                // two lanes have no half-width step
    {"div-omp4-h-v8-tw", "div-omp4-h-v8-tw"},  // the tree's threads are scalar
};

TEST(EvaluationText, AMalformedTextNamesTheWrongPart) {
    for (const auto& c : malformed) {
        const parse_result r = parse(c.text);
        EXPECT_FALSE(r.member.has_value()) << c.text;
        const std::string named = std::string("\"") + c.wrong_part + "\" ";
        const std::string named_colon = std::string("\"") + c.wrong_part + "\":";
        EXPECT_TRUE(r.error.rfind(named, 0) == 0 || r.error.rfind(named_colon, 0) == 0)
            << c.text << " gave: " << r.error;
    }
}

// Returns the name a parse message suggests: the whole text's ("T" is "NAME"), else the one
// after "is written", if any.
std::optional<std::string> suggestion_in(const std::string& error) {
    for (const std::string marker : {"\" is \"", " is written \""}) {
        const std::size_t at = error.find(marker);
        if (at == std::string::npos) continue;
        const std::size_t start = at + marker.size();
        return error.substr(start, error.find('"', start) - start);
    }
    return std::nullopt;
}

// Every name a message suggests is a member: over texts of every part and many numbers, a
// message that says X "is written" Y, or names the whole text ("T" is "Y"), names a member Y.
TEST(EvaluationText, ASuggestedNameIsAlwaysAMember) {
    const std::vector<std::string> heads = {"div-", "rcp-"};
    const std::vector<std::string> middles = {"", "l4c-", "l4h-", "l4p-", "g4c-", "g4p-", "g121-", "g22-"};
    std::vector<std::string> shapes = {"seq", "h2", "h4", "h6"};
    for (const int lanes : {1, 2, 3, 4, 16, 32, 64}) {
        const std::string vector = std::string("v").append(std::to_string(lanes));
        shapes.push_back(vector);
        shapes.push_back(vector + "b2");
        for (const int vectors : {1, 2, 3, 4, 16}) shapes.push_back(vector + "x" + std::to_string(vectors));
    }
    const std::vector<std::string> tails = {"", "-th", "-tp", "-te", "-tr", "-lc", "-tx"};
    std::size_t suggestions = 0;
    for (const auto& head : heads) {
        for (const auto& middle : middles) {
            for (const auto& shape_text : shapes) {
                for (const auto& tail_text : tails) {
                    const std::string text = head + middle + shape_text + tail_text;
                    const parse_result r = parse(text);
                    if (r.member) continue;
                    const auto suggested = suggestion_in(r.error);
                    if (!suggested) continue;
                    ++suggestions;
                    EXPECT_TRUE(parse(*suggested).member.has_value()) << text << ": " << r.error;
                }
            }
        }
    }
    EXPECT_GT(suggestions, 0u);
}

TEST(EvaluationText, ADescriptionSaysTheShapeInWords) {
    EXPECT_EQ(describe(member("rcp-v4x4")),
              "values multiplied by the reciprocal of 1000000; 16 partial sums, 4 interleaved vectors of 4 lanes "
              "(value i to vector (i / 4) mod 4, lane i mod 4), the vectors added in a chain, then the lanes halved");
    EXPECT_EQ(describe(strict), "values divided by 1000000.0; one running total of the values, strictly in order");
    EXPECT_EQ(
        describe(member("rcp-l4p-v8x4")),
        "values multiplied by the reciprocal of 1000000; the values dealt to 4 lane totals (value i to total i "
        "mod 4), each: 32 partial sums, 4 interleaved vectors of 8 lanes (value i to vector (i / 8) mod 4, lane i "
        "mod 8), the vectors added in a chain, then the lanes halved; the last 4 values then added one by one, in "
        "order; the totals combined as (t0 + t1) + (t2 + t3)");
    EXPECT_NE(describe(member("rcp-v1x3")).find("; the last value then added to the total"), std::string::npos);
    EXPECT_NE(describe(member("rcp-v8x4")).find("; the last 16 values then added one by one, in order"),
              std::string::npos);
}

// ---- The separating seeds ----

// Returns whether a and b are one of the alike pairs, in either order.
bool alike(const evaluation& a, const evaluation& b) {
    for (const alike_pair& p : alike_pairs()) {
        if ((p.simpler == a && p.other == b) || (p.simpler == b && p.other == a)) return true;
    }
    return false;
}

TEST(SeparatingSeeds, EveryTwoMembersGiveDifferentLinesOnSomeSeed) {
    std::vector<prepared_seed> seeds;
    for (const std::int32_t s : separating_seeds()) seeds.emplace_back(s);
    std::map<std::vector<std::uint64_t>, std::vector<evaluation>> by_lines;
    for (const evaluation& e : family()) {
        std::vector<std::uint64_t> lines;
        for (const auto& s : seeds) lines.push_back(total_bits(e, s));
        auto& same = by_lines[lines];
        for (const evaluation& other : same) {
            EXPECT_TRUE(alike(e, other)) << canonical_text(e) << " and " << canonical_text(other)
                                         << " give the same line on every separating seed";
        }
        same.push_back(e);
    }
}

// The alike pairs are members, listed simpler first, that really agree on every separating
// seed (so that the list cannot outlive the reason for it).
TEST(SeparatingSeeds, AlikePairsAreMembersThatAgreeOnEverySeparatingSeed) {
    ASSERT_FALSE(alike_pairs().empty());
    for (const alike_pair& p : alike_pairs()) {
        EXPECT_TRUE(is_member(p.simpler) && is_member(p.other)) << canonical_text(p.simpler);
        EXPECT_TRUE(simpler(p.simpler, p.other)) << canonical_text(p.simpler) << " " << canonical_text(p.other);
        for (const std::int32_t s : separating_seeds()) {
            const prepared_seed seed(s);
            EXPECT_EQ(total_bits(p.simpler, seed), total_bits(p.other, seed))
                << canonical_text(p.simpler) << " and " << canonical_text(p.other) << " seed " << s;
        }
    }
}

TEST(Search, FindsTheRelaxedProgramAndOnlyIt) {
    std::vector<observation> observed;
    for (const std::int32_t s : separating_seeds()) observed.push_back({s, reference::expected_lines(s).relaxed});
    const search_result r = search(observed, family());
    ASSERT_EQ(r.reproducing.size(), 1u);
    EXPECT_EQ(r.reproducing.front(), relaxed);
}

TEST(Search, MadeUpLinesAreReproducedByNone) {
    std::vector<observation> observed;
    for (const std::int32_t s : separating_seeds()) observed.push_back({s, reference::expected_lines(s).strict});
    observed[2].bits ^= 0x10;  // the strict lines, one of them off in a low bit
    const search_result r = search(observed, family());
    EXPECT_TRUE(r.reproducing.empty());
    EXPECT_EQ(r.nearest, strict);
    EXPECT_EQ(r.nearest_matched, observed.size() - 1);
    EXPECT_EQ(r.nearest_miss, observed[2].seed);
}

// The nearest member is the one that reproduces the most lines, not the longest run from the
// first: the relaxed lines with the first one made up are nearest to relaxed.
TEST(Search, NearestReproducesTheMostLines) {
    std::vector<observation> observed;
    for (const std::int32_t s : separating_seeds()) observed.push_back({s, reference::expected_lines(s).relaxed});
    observed[0].bits ^= 0x10;
    const search_result r = search(observed, family());
    EXPECT_TRUE(r.reproducing.empty());
    EXPECT_EQ(r.nearest, relaxed);
    EXPECT_EQ(r.nearest_matched, observed.size() - 1);
    EXPECT_EQ(r.nearest_miss, observed[0].seed);
}

// ---- The x87 extended addition ----

struct extended_parts {
    bool negative;
    std::uint64_t significand;
    int exponent;
    friend bool operator==(const extended_parts&, const extended_parts&) = default;
};

extended_parts parts_of(const extended& x) { return {x.is_negative(), x.significand(), x.exponent()}; }

extended_parts parts_of(long double x) {
    if (x == 0) return {std::signbit(x), 0, 0};
    int e = 0;
    const long double m = std::frexp(std::fabs(x), &e);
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
    if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not the x87 format here";
    for (const auto& c : chain_cases()) {
        extended sum;
        long double reference_sum = 0.0L;
        bool first = true;
        for (const double t : c.terms) {
            sum = first ? extended::from_double(t) : sum + extended::from_double(t);
            reference_sum = first ? static_cast<long double>(t) : reference_sum + t;
            first = false;
        }
        EXPECT_EQ(parts_of(sum), parts_of(reference_sum)) << c.what;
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
    const double one_millionth = std::bit_cast<double>(0x3EB0C6F7A0B5ED8Dull);
    for (std::int32_t k = -1000000; k <= 1000000; k += 7) {
        ASSERT_EQ(parts_of(extended::quotient(k, 1000000)), parts_of(static_cast<long double>(k) / 1000000.0L)) << k;
        ASSERT_EQ(parts_of(extended::product(k, one_millionth)), parts_of(static_cast<long double>(k) * one_millionth))
            << k;
    }
}

TEST(Extended, RoundsToBinary64AtTheEdges) {
    const double edges[] = {
        0x1p-1074, -0x1p-1074, 0x1.fffffffffffffp-1023, 0x1p-1022, 0x1.fffffffffffffp1023, -0x1.23456789abcdep-1050,
        1.0,       -0.0};
    for (const double x : edges) {
        EXPECT_EQ(bits(extended::from_double(x).to_double()), bits(x)) << x;
    }
}

}  // namespace
