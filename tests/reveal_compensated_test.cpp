// Compensated and correctly rounded sums told apart, and orders chosen by the values never
// called compensated: each routine written here from its definition, the names it must get
// from the reference model (tests/compensated_golden.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reveal/compensated.h"
#include "reveal/reveal.h"
#include "tests/compensated_golden.h"

namespace {

using namespace shufadd::reveal;
using values = std::vector<double>;

oracle oracle_of(std::function<double(const values&)> sum) {
    return [sum](std::span<const request> batch) {
        std::vector<std::uint64_t> answers;
        for (const request& r : batch) answers.push_back(std::bit_cast<std::uint64_t>(sum(request_values(r))));
        return answers;
    };
}

double kahan(const values& v) {
    double s = 0, c = 0;
    for (const double x : v) {
        const double y = x - c, t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s;
}

double neumaier(const values& v) {
    double s = 0, c = 0;
    for (const double x : v) {
        const double t = s + x;
        c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
        s = t;
    }
    return s + c;
}

// The cascade of TwoSum's errors (Octave's sum with 'extra').
double sum2(const values& v) {
    double s = 0, e = 0;
    for (const double x : v) {
        const double s1 = s + x, t = s1 - s;
        e += (s - (s1 - t)) + (x - t);
        s = s1;
    }
    return s + e;
}

// Halves (the first ⌊m / 2⌋ values) summed so, joined by TwoSum, their errors added.
void pairwise_into(const values& v, std::size_t lo, std::size_t hi, double& s, double& e) {
    if (hi - lo == 1) {
        s = v[lo];
        e = 0;
        return;
    }
    double s1, e1, s2, e2;
    pairwise_into(v, lo, lo + (hi - lo) / 2, s1, e1);
    pairwise_into(v, lo + (hi - lo) / 2, hi, s2, e2);
    s = s1 + s2;
    const double t = s - s1;
    e = (e1 + e2) + ((s1 - (s - t)) + (s2 - t));
}

double pairwise(const values& v) {
    double s, e;
    pairwise_into(v, 0, v.size(), s, e);
    return s + e;
}

// Shewchuk's exact partials, then their sum rounded once (with the half-way correction).
double exact(const values& v) {
    std::vector<double> partials;
    for (double x : v) {
        std::size_t kept = 0;
        for (double y : partials) {
            if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
            const double hi = x + y, lo = y - (hi - x);
            if (lo != 0) partials[kept++] = lo;
            x = hi;
        }
        partials.resize(kept);
        partials.push_back(x);
    }
    std::size_t k = partials.size();
    double hi = k > 0 ? partials[--k] : 0.0, lo = 0;
    while (k > 0) {
        const double x = hi, y = partials[--k];
        hi = x + y;
        lo = y - (hi - x);
        if (lo != 0) break;
    }
    if (k > 0 && ((lo < 0 && partials[k - 1] < 0) || (lo > 0 && partials[k - 1] > 0))) {
        const double y = lo * 2, x = hi + y;
        if (y == x - hi) hi = x;
    }
    return hi;
}

double running(const values& v) {
    double s = 0;
    for (const double x : v) s += x;
    return s;
}

values reversed(const values& v) { return {v.rbegin(), v.rend()}; }

values by_magnitude(values v, bool largest_first) {
    std::stable_sort(v.begin(), v.end(), [largest_first](double a, double b) {
        return largest_first ? std::fabs(a) > std::fabs(b) : std::fabs(a) < std::fabs(b);
    });
    return v;
}

// The routines of the model's table, by its names.
const std::map<std::string, std::function<double(const values&)>>& routines() {
    static const std::map<std::string, std::function<double(const values&)>> all = {
        {"kahan-index", kahan},
        {"kahan-reverse", [](const values& v) { return kahan(reversed(v)); }},
        {"neumaier-index", neumaier},
        {"neumaier-reverse", [](const values& v) { return neumaier(reversed(v)); }},
        {"pairwise-index", pairwise},
        {"pairwise-reverse", [](const values& v) { return pairwise(reversed(v)); }},
        {"exact", exact},
        {"sum2-index", sum2},
        {"sum2-reverse", [](const values& v) { return sum2(reversed(v)); }},
        {"largest-first", [](const values& v) { return running(by_magnitude(v, true)); }},
        {"smallest-first", [](const values& v) { return running(by_magnitude(v, false)); }},
    };
    return all;
}

// Returns the names joined as the model joins them.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " or ") + name;
    return text;
}

TEST(RevealCompensated, TargetedRequestsNameEachRoutine) {
    for (const auto& row : shufadd::golden::compensated_names) {
        const oracle routine = oracle_of(routines().at(row.routine));
        asker ask(routine, 1 << 20);
        const compensation_finding f = examine_compensation(row.n, ask);
        const std::string reason = f.proved ? "compensated" : f.neither ? "contradicting" : "value-dependent";
        EXPECT_EQ(reason, row.reason) << row.routine << " at " << row.n << ": " << f.evidence;
        EXPECT_EQ(joined(f.names), row.names) << row.routine << " at " << row.n << ": " << f.evidence;
    }
}

TEST(RevealCompensated, RequestsAreTheModelsValueForValue) {
    const std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>> sizes = {
        {5, {std::begin(shufadd::golden::compensation_requests_5), std::end(shufadd::golden::compensation_requests_5)}},
        {12,
         {std::begin(shufadd::golden::compensation_requests_12), std::end(shufadd::golden::compensation_requests_12)}},
    };
    for (const auto& [n, expected] : sizes) {
        std::vector<std::uint64_t> asked;
        const oracle recording = [&asked](std::span<const request> batch) {
            for (const request& r : batch) {
                if (is_marker(r)) continue;  // the asker's own, that show answers out of order
                for (const double x : request_values(r)) asked.push_back(std::bit_cast<std::uint64_t>(x));
            }
            return std::vector<std::uint64_t>(batch.size(), std::bit_cast<std::uint64_t>(0.0));
        };
        asker ask(recording, 1 << 20);
        examine_compensation(n, ask);
        EXPECT_EQ(asked, expected) << n << " values";
    }
}

TEST(RevealCompensated, RevealNamesTheAlgorithmAndItsOrder) {
    for (const auto& row : shufadd::golden::compensated_names) {
        const reveal_result r = reveal(oracle_of(routines().at(row.routine)), row.n);
        const std::string where = std::string(row.routine) + " at " + std::to_string(row.n) + ": ";
        EXPECT_EQ(r.kind, verdict::not_a_tree) << where << r.described.words;
        if (std::string(row.reason) == "compensated") {
            EXPECT_EQ(r.reason, no_tree_reason::compensated) << where << r.described.words;
            EXPECT_TRUE(r.compensation) << where << r.described.words;
            if (!r.compensation) continue;
            EXPECT_EQ(joined(r.compensation->names), row.names) << where << r.described.words;
            EXPECT_EQ(r.described.words.rfind(r.compensation->names.front(), 0), 0U) << where << r.described.words;
        } else {
            // An order chosen by the values never passes for compensated; the targeted requests
            // name it when the masked sums led there (the smallest first loses the ones, so it
            // contradicts every tree before).
            EXPECT_NE(r.reason, no_tree_reason::compensated) << where << r.described.words;
            if (r.compensation) {
                EXPECT_EQ(r.reason, no_tree_reason::value_dependent) << where << r.described.words;
                EXPECT_EQ(joined(r.compensation->names), row.names) << where << r.described.words;
            }
        }
    }
}

TEST(RevealCompensated, SortedByMagnitudeIsNeverCompensated) {
    // Sorted by magnitude, then added in order, from 3 to 1000 values (largest first at every
    // n). Largest first, the masked sums are exact, but a proof request is answered as every
    // tree answers it.
    constexpr std::int32_t most = 1000;
    constexpr std::int32_t smallest_first_stride = 17;  // smallest first contradicts a tree, more slowly
    for (const bool largest_first : {true, false}) {
        const oracle sorted =
            oracle_of([largest_first](const values& v) { return running(by_magnitude(v, largest_first)); });
        for (std::int32_t n = 3; n <= most; n += largest_first ? 1 : smallest_first_stride) {
            const reveal_result r = reveal(sorted, n);
            EXPECT_EQ(r.kind, verdict::not_a_tree) << n << ": " << r.described.words;
            EXPECT_NE(r.reason, no_tree_reason::compensated) << n << ": " << r.described.words;
            if (!largest_first) continue;
            EXPECT_EQ(reason_text(r.reason), "value-dependent") << n << ": " << r.described.words;
            EXPECT_NE(r.described.words.find("every binary64 tree gives 4000000000000000 (2)"), std::string::npos)
                << n << ": " << r.described.words;
        }
    }
}

TEST(RevealCompensated, UnnamedSumsAreJudgedByTheirAccuracy) {
    // Kahan's sum of the values sorted largest first is compensated, by no algorithm named here.
    // A routine that sorts whole numbers largest first (the masked sums come out exact), sums
    // three nonzero values exactly (the proofs) and any other values in order, its total then
    // 2^-30 too large, is no tree but less accurate than one.
    const auto sorted_kahan = [](const values& v) { return kahan(by_magnitude(v, true)); };
    const auto exact_on_three = [](const values& v) {
        if (std::all_of(v.begin(), v.end(), [](double x) { return std::trunc(x) == x; })) {
            return running(by_magnitude(v, true));
        }
        const auto nonzero = std::count_if(v.begin(), v.end(), [](double x) { return x != 0; });
        return nonzero == 3 ? exact(v) : running(v) * (1 + 0x1p-30);
    };
    constexpr std::int32_t n = 200;
    const reveal_result compensated = reveal(oracle_of(sorted_kahan), n);
    EXPECT_EQ(compensated.reason, no_tree_reason::compensated) << compensated.described.words;
    EXPECT_EQ(compensated.described.words.rfind("a compensated sum of no algorithm named here", 0), 0U)
        << compensated.described.words;
    const reveal_result worse = reveal(oracle_of(exact_on_three), n);
    EXPECT_EQ(worse.kind, verdict::not_a_tree) << worse.described.words;
    EXPECT_EQ(worse.reason, no_tree_reason::contradicting) << worse.described.words;
    EXPECT_NE(worse.described.words.find("further than a plain sum"), std::string::npos) << worse.described.words;
}

TEST(RevealCompensated, ExactSumRoundsOnce) {
    // Golden cases: values and the binary64 nearest their exact sum, worked by hand.
    const std::vector<std::pair<values, double>> cases = {
        {{1.0, 1.0 + 0x1p-52, 0x3p-55}, 2.0 + 0x1p-51},  // 2 + 1.375 × 2^-52 rounds up
        {{0x1p53, 1.0}, 0x1p53},                         // a tie, to even
        {{0x1p53, 1.0, 0x1p-1074}, 0x1p53 + 2},          // just above the tie
        {{0x1p-1074, 0x1p-1074}, 0x1p-1073},             // subnormals add exactly
        {{0x1p1023, 0x1p1023}, HUGE_VAL},                // beyond the largest binary64
        {{0x1p1023, 0x1p1023, -0x1p1023}, 0x1p1023},     // no overflow on the way
        {{1e308, -1e308, 0x1p-1074}, 0x1p-1074},         // the smallest survives the largest
        {{-0.0, -0.0}, -0.0},
        {{0.5, -0.5}, 0.0},
    };
    for (const auto& [v, expected] : cases) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(sum_correctly_rounded(v)), std::bit_cast<std::uint64_t>(expected))
            << v.size() << " values, first " << v.front();
    }
}

}  // namespace
