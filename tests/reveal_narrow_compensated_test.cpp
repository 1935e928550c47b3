// Compensated sums of binary32, binary16 and bfloat16 values are never called a tree, and the
// plain loops and trees of those values keep theirs: each routine written here from its
// definition, its additions rounded to its accumulator by the format's exact rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "reveal/format.h"
#include "reveal/protocol.h"
#include "reveal/reveal.h"

namespace {

using namespace shufadd::reveal;

// A number of the accumulator f, each operation rounded once to f.
struct in_format_number {
    number_format f;
    format_bits bits;

    friend in_format_number operator+(in_format_number a, in_format_number b) {
        return {a.f, add_in(a.f, a.bits, b.bits)};
    }
    friend in_format_number operator-(in_format_number a, in_format_number b) {
        return {a.f, add_in(a.f, a.bits, from_binary64(a.f, -to_binary64(a.f, b.bits)))};
    }
    double value() const { return to_binary64(f, bits); }
};

using numbers = std::vector<in_format_number>;

in_format_number zero_in(number_format f) { return {f, from_binary64(f, 0.0)}; }

// y = x − c; t = s + y; c = (t − s) − y; s = t.
in_format_number kahan(const numbers& v, number_format f) {
    in_format_number s = zero_in(f), c = zero_in(f);
    for (const in_format_number& x : v) {
        const in_format_number y = x - c, t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s;
}

// c gathers each addition's exact error; s + c at the end.
in_format_number neumaier(const numbers& v, number_format f) {
    in_format_number s = zero_in(f), c = zero_in(f);
    for (const in_format_number& x : v) {
        const in_format_number t = s + x;
        c = c + (std::fabs(s.value()) >= std::fabs(x.value()) ? (s - t) + x : (x - t) + s);
        s = t;
    }
    return s + c;
}

// Halves (the first ⌊m / 2⌋ values) summed so, joined by TwoSum, their errors added.
void pairwise_into(const numbers& v, std::size_t lo, std::size_t hi, in_format_number& s, in_format_number& e) {
    if (hi - lo == 1) {
        s = v[lo];
        e = zero_in(v[lo].f);
        return;
    }
    in_format_number s1 = s, e1 = e, s2 = s, e2 = e;
    pairwise_into(v, lo, lo + (hi - lo) / 2, s1, e1);
    pairwise_into(v, lo + (hi - lo) / 2, hi, s2, e2);
    s = s1 + s2;
    const in_format_number t = s - s1;
    e = (e1 + e2) + ((s1 - (s - t)) + (s2 - t));
}

in_format_number pairwise_compensated(const numbers& v, number_format f) {
    in_format_number s = zero_in(f), e = zero_in(f);
    pairwise_into(v, 0, v.size(), s, e);
    return s + e;
}

in_format_number running(const numbers& v, number_format f) {
    in_format_number s = zero_in(f);
    for (const in_format_number& x : v) s = s + x;
    return s;
}

in_format_number pairwise_plain(const numbers& v, std::size_t lo, std::size_t hi) {
    if (hi - lo == 1) return v[lo];
    const std::size_t mid = lo + (hi - lo) / 2;
    return pairwise_plain(v, lo, mid) + pairwise_plain(v, mid, hi);
}

// The pairwise sum of numpy's float32 sum: below 8 values a running sum; up to 128, eight running
// lanes over the values i mod 8, joined ((r0 + r1) + (r2 + r3)) + ((r4 + r5) + (r6 + r7)),
// then the rest in order; above, halves of a multiple of 8 values.
in_format_number numpy_pairwise(const numbers& v, std::size_t lo, std::size_t n) {
    constexpr std::size_t lanes = 8, block = 128;
    if (n < lanes) {
        in_format_number s = v[lo];
        for (std::size_t i = 1; i < n; ++i) s = s + v[lo + i];
        return s;
    }
    if (n <= block) {
        numbers r(v.begin() + static_cast<std::ptrdiff_t>(lo), v.begin() + static_cast<std::ptrdiff_t>(lo + lanes));
        std::size_t i = lanes;
        for (; i < n - n % lanes; i += lanes) {
            for (std::size_t k = 0; k < lanes; ++k) r[k] = r[k] + v[lo + i + k];
        }
        in_format_number s = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) s = s + v[lo + i];
        return s;
    }
    std::size_t half = n / 2;
    half -= half % lanes;
    return numpy_pairwise(v, lo, half) + numpy_pairwise(v, lo + half, n - half);
}

enum class kind { compensated, tree, sorted };

struct routine_case {
    const char* name;
    kind is;
    std::function<in_format_number(const numbers&, number_format)> sum;
};

numbers reversed(const numbers& v) { return {v.rbegin(), v.rend()}; }

// Returns v by magnitude, largest (or smallest) first, equal ones in index order.
numbers by_magnitude(numbers v, bool largest_first) {
    std::stable_sort(v.begin(), v.end(), [largest_first](const in_format_number& a, const in_format_number& b) {
        return largest_first ? std::fabs(a.value()) > std::fabs(b.value())
                             : std::fabs(a.value()) < std::fabs(b.value());
    });
    return v;
}

const std::vector<routine_case>& routines() {
    static const std::vector<routine_case> all = {
        {"Kahan's sum, in index order", kind::compensated, kahan},
        {"Kahan's sum, in reverse order", kind::compensated,
         [](const numbers& v, number_format f) { return kahan(reversed(v), f); }},
        {"Neumaier's sum, in index order", kind::compensated, neumaier},
        {"Neumaier's sum, in reverse order", kind::compensated,
         [](const numbers& v, number_format f) { return neumaier(reversed(v), f); }},
        {"pairwise with compensation, in index order", kind::compensated, pairwise_compensated},
        {"pairwise with compensation, in reverse order", kind::compensated,
         [](const numbers& v, number_format f) { return pairwise_compensated(reversed(v), f); }},
        {"a running sum", kind::tree, running},
        {"a running sum in reverse order", kind::tree,
         [](const numbers& v, number_format f) { return running(reversed(v), f); }},
        {"pairwise", kind::tree, [](const numbers& v, number_format) { return pairwise_plain(v, 0, v.size()); }},
        {"numpy's pairwise sum", kind::tree,
         [](const numbers& v, number_format) { return numpy_pairwise(v, 0, v.size()); }},
        {"sorted largest first", kind::sorted,
         [](const numbers& v, number_format f) { return running(by_magnitude(v, true), f); }},
        {"sorted smallest first", kind::sorted,
         [](const numbers& v, number_format f) { return running(by_magnitude(v, false), f); }},
    };
    return all;
}

// Returns an oracle summing each request's values (of values) in accumulator, its total
// answered in answers.
oracle served(const routine_case& c, number_format accumulator, number_format answers) {
    return [&c, accumulator, answers](std::span<const request> batch) {
        std::vector<std::uint64_t> out;
        for (const request& r : batch) {
            numbers v;
            for (const double x : request_values(r)) v.push_back({accumulator, from_binary64(accumulator, x)});
            const in_format_number total = c.sum(v, accumulator);
            out.push_back(bits_of(to_binary64(answers, convert(accumulator, answers, total.bits))));
        }
        return out;
    };
}

struct format_case {
    number_format values, accumulator, answers;
    bool named;  // a compensated sum of 3 values or more is told compensated, its algorithm named
};

// Returns whether names (the finding's, joined) hold the routine's own.
bool names_it(const reveal_result& r, const std::string& name) {
    if (!r.compensation) return false;
    for (const std::string& n : r.compensation->names) {
        if (n == name) return true;
    }
    return false;
}

// Of 2 values every one of these sums is the one addition rounded once, a tree; from 3 on a
// compensated sum is none, and the plain ones are their trees, in every format. A sum in an
// order chosen by the values is never called compensated, though a wider accumulator's
// additions give the exact sum's rounding of the narrow format's proof.
TEST(RevealNarrowCompensated, NeverATreeWhereTheSumIsCompensated) {
    const format_case formats[] = {
        {number_format::binary32, number_format::binary32, number_format::binary32, true},
        {number_format::binary16, number_format::binary16, number_format::binary16, true},
        {number_format::bfloat16, number_format::bfloat16, number_format::bfloat16, true},
        {number_format::binary32, number_format::binary64, number_format::binary64, false},
        {number_format::binary32, number_format::binary64, number_format::binary32, false},
    };
    std::vector<std::int32_t> sizes;
    for (std::int32_t n = 2; n <= 16; ++n) sizes.push_back(n);
    sizes.push_back(100);
    sizes.push_back(1000);
    for (const format_case& fc : formats) {
        for (const routine_case& c : routines()) {
            for (const std::int32_t n : sizes) {
                if (n > limit_in(fc.values).most) continue;
                // An order chosen by the values contradicts a tree, which takes pauses to tell from a
                // changing routine: a few sizes of them.
                if (c.is == kind::sorted && n != 3 && n != 8 && n != 100) continue;
                reveal_options options;
                options.values = fc.values;
                options.answers = [&fc] { return fc.answers; };
                options.verification.pauses = {};
                const reveal_result r = reveal(served(c, fc.accumulator, fc.answers), n, options);
                const std::string where = std::string(c.name) + " of " + std::to_string(n) + " " +
                                          traits(fc.values).name + " values in " + traits(fc.accumulator).name +
                                          ", answered in " + traits(fc.answers).name + ": " + r.described.words;
                if (c.is == kind::sorted) {
                    EXPECT_NE(r.reason, no_tree_reason::compensated) << where;
                    continue;
                }
                if (c.is == kind::tree || n == 2) {
                    EXPECT_EQ(verdict_text(r.kind), "tree") << where;
                    continue;
                }
                // In a wider accumulator the answers may match the correctly rounded sum's instead.
                EXPECT_EQ(verdict_text(r.kind), "not-a-tree") << where;
                if (!fc.named) continue;
                EXPECT_EQ(reason_text(r.reason), "compensated") << where;
                EXPECT_TRUE(names_it(r, c.name)) << where;
            }
        }
    }
}

}  // namespace
