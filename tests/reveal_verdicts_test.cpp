// reveal's refusals: routines that are no binary64 tree, answers no tree gives, answers that
// change, and the errors of its caller and its oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/error.h"
#include "reveal/checks.h"
#include "reveal/recover.h"
#include "reveal/requests.h"
#include "reveal/reveal.h"
#include "reveal/verify.h"

namespace {

using namespace shufadd::reveal;

// Expands a sparse request into the full list: each position holds 1.0 unless an item names it,
// and a later item for the same index wins. Indexes are not checked here, so they must lie in [0,
// n).
std::vector<double> values_of(const request& r) {
    std::vector<double> values(static_cast<std::size_t>(r.n), 1.0);
    for (const item& it : r.items) values[static_cast<std::size_t>(it.index)] = std::bit_cast<double>(it.bits);
    return values;
}

// Answers a batch in its own order, one sum per request, as raw bits so that totals can be
// compared exactly. The callable is copied in, but a generator it captured by reference stays
// shared, which the changing routines below rely on.
oracle oracle_of(std::function<double(const std::vector<double>&)> sum) {
    return [sum](std::span<const request> batch) {
        std::vector<std::uint64_t> answers;
        for (const request& r : batch) answers.push_back(std::bit_cast<std::uint64_t>(sum(values_of(r))));
        return answers;
    };
}

// c carries each addition's rounding error into the next value. With s = 2^53 and then two ones,
// the first leaves s unchanged and c = -1, and the second adds 2 to give 2^53 + 2, where plain
// additions in order stay at 2^53.
double kahan_sum(const std::vector<double>& v) {
    double s = 0, c = 0;
    for (const double x : v) {
        const double y = x - c, t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s;
}

// Errors gather in c apart from s and join only at the end: 1, 2^100, -2^100 leaves s = 0 and c =
// 1, so it returns 1 where a strict sum returns 0.
double neumaier_sum(const std::vector<double>& v) {
    double s = 0, c = 0;
    for (const double x : v) {
        const double t = s + x;
        // The larger operand must come first in the subtraction, since the low bits lost are those
        // of the smaller one.
        c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
        s = t;
    }
    return s + c;
}

double long_double_sum(const std::vector<double>& v) {
    long double s = 0;
    for (const double x : v) s += x;
    return static_cast<double>(s);
}

double strict_sum(const std::vector<double>& v) {
    double s = 0;
    for (const double x : v) s += x;
    return s;
}

// Strict order on sums of whole numbers, reverse order on any other values.
double whole_numbers_forward(const std::vector<double>& v) {
    // Every double of magnitude 2^52 or more is whole, so ones mixed with huge powers of two take
    // the forward branch; a single fractional value switches to the reverse one.
    const bool whole = std::all_of(v.begin(), v.end(), [](double x) { return std::trunc(x) == x; });
    if (whole) return strict_sum(v);
    double s = 0;
    // The test comes before the decrement, so the unsigned index runs from size - 1 to 0 and an
    // empty list is skipped without wrapping.
    for (std::size_t i = v.size(); i-- > 0;) s += v[i];
    return s;
}

struct refusal_case {
    const char* name;
    std::int32_t n;
    std::function<double(const std::vector<double>&)> sum;
    no_tree_reason reason;
};

TEST(RevealVerdicts, RoutinesThatAreNoTree) {
    std::vector<refusal_case> cases = {
        {"Kahan", 1000, kahan_sum, no_tree_reason::compensated},
        {"Neumaier", 1000, neumaier_sum, no_tree_reason::compensated},
        {"order by the values", 1000, whole_numbers_forward, no_tree_reason::verification_failed},
    };
#if defined(__x86_64__) || defined(__i386__)
    // Just below 2^80 such numbers lie 2^16 apart, so a partial sum of ones above 32768 moves
    // -2^80 instead of vanishing, and 40000 values can reach that. In binary64 it would take more
    // than 2^26.
    static_assert(LDBL_MANT_DIG == 64, "long double is the x87's 64-bit significand here");
    // Beyond 2^15 + 2 values the x87's 64 bits no longer absorb the ones beside ±2^80 (with fewer,
    // the tree is revealed with its accumulator: RevealFormats).
    cases.push_back(
        {"long double, too many values to count", 40000, long_double_sum, no_tree_reason::extended_precision});
#endif
    for (const refusal_case& c : cases) {
        const reveal_result r = reveal(oracle_of(c.sum), c.n);
        EXPECT_EQ(r.kind, verdict::not_a_tree) << c.name << ": " << r.described.words;
        // Comparing the texts instead of the enumerators makes a failure print readable reasons.
        EXPECT_EQ(reason_text(r.reason), reason_text(c.reason)) << c.name << ": " << r.described.words;
        EXPECT_FALSE(r.revealed) << c.name;
        EXPECT_FALSE(r.described.words.empty()) << c.name;
    }
}

TEST(RevealVerdicts, RandomAnswersAreNondeterministic) {
    std::mt19937_64 rng(3);
    // The generator is held by reference, so its state moves on between calls and the same request
    // gets fresh bits each time. The fixed seed still makes the test repeatable.
    const oracle random_answers = [&rng](std::span<const request> batch) {
        std::vector<std::uint64_t> answers(batch.size());
        for (std::uint64_t& a : answers) a = rng();
        return answers;
    };
    const reveal_result r = reveal(random_answers, 1000);
    EXPECT_EQ(r.kind, verdict::nondeterministic) << r.described.words;
    EXPECT_EQ(r.asks, reveal_options{}.asks);
    EXPECT_GT(r.distinct, 1);
}

TEST(RevealVerdicts, ThreadsFinishingInAnyOrderAreNondeterministic) {
    std::mt19937_64 rng(4);
    const auto arrival_order = [&rng](const std::vector<double>& v) {
        std::array<double, 4> c{};
        // Cuts the list into four contiguous chunks: of 1000 values, index 249 goes to chunk 0 and
        // 250 to chunk 1. The chunk sums repeat exactly from call to call; only the order of
        // adding them varies.
        for (std::size_t i = 0; i < v.size(); ++i) c[i * 4 / v.size()] += v[i];
        std::shuffle(c.begin(), c.end(), rng);
        return ((c[0] + c[1]) + c[2]) + c[3];
    };
    const reveal_result r = reveal(oracle_of(arrival_order), 1000);
    EXPECT_EQ(r.kind, verdict::nondeterministic) << r.described.words;
    EXPECT_GT(r.distinct, 1);
}

TEST(RevealVerdicts, ChangingOnlyOnSomeValuesIsNondeterministic) {
    // Strict order, except on values of moderate magnitude (none in the masked requests or the
    // workload), which it adds in a new order each time.
    std::mt19937_64 rng(6);
    // One value strictly between the bounds is enough to shuffle the whole list. Ones and 2^80,
    // about 1.2e24, fall outside, so requests made of those see a steady strict order.
    const auto sometimes_shuffled = [&rng](const std::vector<double>& v) {
        const bool moderate =
            std::any_of(v.begin(), v.end(), [](double x) { return std::fabs(x) > 1e3 && std::fabs(x) < 1e15; });
        if (!moderate) return strict_sum(v);
        std::vector<double> shuffled = v;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        return strict_sum(shuffled);
    };
    const reveal_result r = reveal(oracle_of(sometimes_shuffled), 1000);
    EXPECT_EQ(r.kind, verdict::nondeterministic) << r.described.words;
    EXPECT_GT(r.distinct, 1);
}

// Returns an oracle answering every absorbing masked request as joined_at(a, b) says.
oracle masked_oracle(std::int32_t n, std::function<std::int32_t(std::int64_t, std::int64_t)> joined_at) {
    return [n, joined_at](std::span<const request> batch) {
        std::vector<std::uint64_t> answers;
        for (const request& r : batch) {
            // The size counts all values under the smallest subtree holding both masked positions,
            // those two included. A request without exactly two items gets size n, hence the
            // answer 0.
            const std::int32_t size = r.items.size() == 2 ? joined_at(r.items[0].index, r.items[1].index) : n;
            // The ones inside that subtree are absorbed and the ones outside survive. In a strict
            // order of 1000 values, positions 2 and 5 meet in a subtree of 6, so the answer is
            // 994.
            answers.push_back(std::bit_cast<std::uint64_t>(static_cast<double>(n - size)));
        }
        return answers;
    };
}

// The answers repeat exactly, so the refusal has to come from what they say. Any binary tree has
// an addition of two single values, a subtree of size 2, but the first oracle always says 1000 and
// the second at least 3. The third gives a fraction where a count of ones is due.
TEST(RevealVerdicts, AnswersNoTreeGivesContradict) {
    constexpr std::int32_t n = 1000;
    const std::vector<std::pair<const char*, oracle>> cases = {
        {"every pair joined at the top", masked_oracle(n, [](std::int64_t, std::int64_t) { return n; })},
        {"pairs joined by their distance", masked_oracle(n,
                                                         [](std::int64_t a, std::int64_t b) {
                                                             return static_cast<std::int32_t>(
                                                                 std::min<std::int64_t>(n, std::llabs(a - b) + 2));
                                                         })},
        {"half a count",
         [](std::span<const request> batch) {
             return std::vector<std::uint64_t>(batch.size(), std::bit_cast<std::uint64_t>(0.5));
         }},
    };
    for (const auto& [name, answers] : cases) {
        const reveal_result r = reveal(answers, n);
        EXPECT_EQ(r.kind, verdict::not_a_tree) << name << ": " << r.described.words;
        EXPECT_EQ(r.reason, no_tree_reason::contradicting) << name << ": " << r.described.words;
    }
}

TEST(RevealVerdicts, RecoveryNamesTheContradiction) {
    // A strict order whose every common subtree is answered one value too large.
    constexpr std::int32_t n = 500;
    // A strict order joins a and b in a subtree of max(a, b) + 1 values, so positions 0 and 1 are
    // reported as 3 instead of 2. The cap at n keeps the answer from going negative.
    const oracle one_too_many = masked_oracle(n, [](std::int64_t a, std::int64_t b) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(n, std::max(a, b) + 2));
    });
    asker routine(one_too_many, 1 << 20);
    std::mt19937_64 rng(1);
    const recovery found = recover_tree(n, routine, rng);
    EXPECT_FALSE(found.recovered);
    EXPECT_NE(found.contradiction.find("where a binary tree has exactly"), std::string::npos) << found.contradiction;
    EXPECT_FALSE(found.disputed.empty());
    // The two lists run in parallel, one answer for each disputed request.
    EXPECT_EQ(found.disputed.size(), found.disputed_answers.size());
}

TEST(RevealVerdicts, ConfirmationRefusesAnotherTree) {
    constexpr std::int32_t n = 300;
    tree chain{n, {}}, reversed{n, {}};
    for (node_id k = 1; k < n; ++k) {
        // Ids below n are values and n + j is the result of addition j, so addition k - 1 takes
        // the previous result, n + k - 2. The chain starts 0 + 1, then n + 2; the reversed one
        // starts 299 + 298 and ends by adding value 0.
        chain.additions.push_back({k == 1 ? 0 : n + k - 2, k});
        reversed.additions.push_back({k == 1 ? n - 1 : n + k - 2, n - 1 - k});
    }
    const oracle strict = oracle_of(strict_sum);
    asker routine(strict, 1 << 20);
    EXPECT_TRUE(confirm_tree(chain, routine));
    EXPECT_FALSE(confirm_tree(reversed, routine));
}

#if defined(__x86_64__) || defined(__i386__)
// Around 2^60 binary64 numbers are at least 128 apart, so a single one is lost, while a 64-bit
// significand still steps by 1/8 or finer and keeps it.
TEST(RevealVerdicts, WiderAdditionsShowNextToModerateMagnitudes) {
    // Given the strict order's tree, a long double sum keeps next to ±2^60 the ones that
    // binary64 additions absorb; a binary64 strict sum does not.
    constexpr std::int32_t n = 300;
    tree chain{n, {}};
    for (node_id k = 1; k < n; ++k) chain.additions.push_back({k == 1 ? 0 : n + k - 2, k});
    const oracle wide = oracle_of(long_double_sum), narrow = oracle_of(strict_sum);
    asker wide_routine(wide, 1 << 20), narrow_routine(narrow, 1 << 20);
    const std::optional<std::string> evidence = wider_additions_evidence(chain, wide_routine);
    // Stops the test here when there is no evidence, because the next line dereferences it.
    ASSERT_TRUE(evidence);
    EXPECT_NE(evidence->find("extended precision"), std::string::npos) << *evidence;
    EXPECT_FALSE(wider_additions_evidence(chain, narrow_routine));
}
#endif

// Every binary tree of n values (operands unordered), each made by putting value k above
// every node of a tree of the values before it; written with tree_builder.
std::vector<tree> every_tree_of(std::int32_t n) {
    struct node {
        std::int32_t value, left, right;  // a value (left = right = −1), or an addition's operands
    };
    std::vector<std::vector<node>> trees = {{{0, -1, -1}}};  // node 0 is the total
    for (std::int32_t k = 1; k < n; ++k) {
        std::vector<std::vector<node>> grown;
        for (const auto& t : trees) {
            // A tree of k values has 2k - 1 nodes, each giving one new tree, so five values make 1
            // · 3 · 5 · 7 = 105. Slot 0 is tried first, which makes the first tree of the result
            // the strict order.
            for (std::size_t at = 0; at < t.size(); ++at) {
                std::vector<node> g = t;
                g.push_back(g[at]);  // the node moved down, beside the new value
                g.push_back({k, -1, -1});
                // The new addition takes over the old slot, so the parent's index, or the root's
                // place at 0, stays valid without a change. The moved node keeps its own operand
                // indexes, which still point to the right slots.
                g[at] = {-1, static_cast<std::int32_t>(g.size()) - 2, static_cast<std::int32_t>(g.size()) - 1};
                grown.push_back(std::move(g));
            }
        }
        trees = std::move(grown);
    }
    std::vector<tree> made;
    for (const auto& t : trees) {
        tree_builder builder(n);
        // A std::function lets the lambda call itself. Both operands are emitted before their
        // addition, so each id passed to the builder already exists.
        const std::function<node_id(std::int32_t)> emit = [&](std::int32_t i) -> node_id {
            return t[i].left < 0 ? t[i].value : builder.add(emit(t[i].left), emit(t[i].right));
        };
        emit(0);
        made.push_back(builder.take());
    }
    return made;
}

TEST(RevealVerdicts, OnFewValuesVerificationTellsEveryOtherTreeApart) {
    // With no request of its own, verification still adds enough that the routine of every
    // other tree gives another total than the tree's own on two of them.
    verification_options bare;
    bare.workload_seeds = {};
    bare.random_requests = bare.cancelling_requests = bare.accuracy_requests = bare.scaled_values = 0;
    bare.pauses = {};  // every other tree is a routine that never changes
    for (const std::int32_t n : {3, 5}) {
        const std::vector<tree> all = every_tree_of(n);
        ASSERT_EQ(all.size(), n == 3 ? 3u : 105u);  // (2n − 3)!!
        for (const tree& other : all) {
            // Holding the tree by reference is enough, since all outlives every routine made in
            // this loop.
            const oracle routine = oracle_of([&other](const std::vector<double>& v) { return evaluate(other, v); });
            asker ask(routine, 1 << 20);
            const verification_result v = verify_tree(all.front(), ask, bare, 1);
            // Checks both directions: a tree with the same sums must show no mismatch, including
            // the first tree against itself, and a different one must show some.
            EXPECT_EQ(v.mismatched == 0, same_sums(other, all.front())) << n;
            if (!same_sums(other, all.front())) {
                EXPECT_GE(v.mismatched, bare.separations) << n;
            }
        }
    }
}

TEST(RevealVerdicts, CallerAndOracleErrors) {
    const oracle strict = oracle_of(strict_sum);
    EXPECT_THROW(reveal(strict, 1), shufadd::input_error);
    EXPECT_THROW(reveal(strict, max_values + 1), shufadd::input_error);
    const oracle one_short = [](std::span<const request> batch) {
        return std::vector<std::uint64_t>(batch.size() - 1, 0);
    };
    EXPECT_THROW(reveal(one_short, 100), shufadd::work_error);
    // The return type is spelled out because a body that only throws would be deduced as void.
    const oracle failing = [](std::span<const request>) -> std::vector<std::uint64_t> {
        throw std::runtime_error("the routine ended");
    };
    // The routine's own exception must reach the caller of reveal.
    EXPECT_THROW(reveal(failing, 100), std::runtime_error);
}

}  // namespace
