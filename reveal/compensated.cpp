// The compensated algorithms, the requests that tell them apart, and the examination.
#include "reveal/compensated.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

namespace shufadd::reveal {

namespace {

// SplitMix64's increment and multipliers: the random requests' generator.
constexpr std::uint64_t golden_gamma = 0x9e3779b97f4a7c15;
constexpr std::uint64_t mix1 = 0xbf58476d1ce4e5b9, mix2 = 0x94d049bb133111eb;
// The random requests' first state ("compens").
constexpr std::uint64_t random_seed = 0x636f6d70656e73;
// Random values: ±2^e × (1 + fraction), |e| <= random_exponent_span.
constexpr std::int32_t random_exponent_span = 30;
constexpr int fraction_bits = 52;
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
constexpr std::int32_t exponent_bias = 1023;
constexpr int sign_bit = 63;
constexpr std::int32_t random_requests = 4, cancelling_requests = 2;
// Cancelling values: every so many of the negated half is a random value this much smaller.
constexpr std::size_t cancelling_step = 16;
constexpr std::int32_t small_exponent_shift = 40;
// Values listed in one batch of the examination at most (the requests list every value).
constexpr std::size_t batch_values = std::size_t{1} << 22;

// The exact sum: 64-bit limbs of a fixed-point magnitude in units of 2^-1074, wide enough for
// 2^26 values of the largest binary64.
constexpr int limb_bits = 64;
constexpr std::size_t limbs = 34;
constexpr int lowest_exponent = -1074;  // the unit of the smallest subnormal
constexpr int significand_bits = 53;

// Returns SplitMix64's next output, advancing state.
std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = state += golden_gamma;
    z = (z ^ (z >> 30)) * mix1;
    z = (z ^ (z >> 27)) * mix2;
    return z ^ (z >> 31);
}

// Returns ±2^e × (1 + fraction): sign, exponent and fraction drawn in that order, e from
// −span − shift to span − shift.
double random_value(std::uint64_t& state, std::int32_t shift = 0) {
    const std::uint64_t sign = splitmix64(state) & 1;
    const auto e =
        static_cast<std::int32_t>(splitmix64(state) % (2 * random_exponent_span + 1)) - random_exponent_span - shift;
    const std::uint64_t fraction = splitmix64(state) & fraction_mask;
    return from_bits(sign << sign_bit | static_cast<std::uint64_t>(e + exponent_bias) << fraction_bits | fraction);
}

std::vector<double> random_values(std::int32_t n, std::uint64_t& state) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = random_value(state);
    return v;
}

// Returns random values whose second half negates the first, every cancelling_step-th replaced
// by a small random value: their sum is small beside the values.
std::vector<double> cancelling_values(std::int32_t n, std::uint64_t& state) {
    std::vector<double> v = random_values(n, state);
    const std::size_t half = v.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
        v[half + i] = i % cancelling_step == 0 ? random_value(state, small_exponent_shift) : -v[i];
    }
    return v;
}

// Knuth's TwoSum: a + b rounded, and its error exactly.
std::pair<double, double> two_sum(double a, double b) {
    const double s = a + b;
    const double t = s - a;
    return {s, (a - (s - t)) + (b - t)};
}

// Returns the (sum, error) of v[lo, hi) summed pairwise with compensation.
std::pair<double, double> pairwise_part(const std::vector<double>& v, std::size_t lo, std::size_t hi) {
    if (hi - lo == 1) return {v[lo], 0.0};
    const std::size_t mid = lo + (hi - lo) / 2;
    const auto [s1, e1] = pairwise_part(v, lo, mid);
    const auto [s2, e2] = pairwise_part(v, mid, hi);
    const auto [s, d] = two_sum(s1, s2);
    return {s, (e1 + e2) + d};
}

// A fixed-point magnitude in units of 2^-1074.
using magnitude_limbs = std::array<std::uint64_t, limbs>;

// Adds x's magnitude to m.
void add_magnitude(magnitude_limbs& m, double x) {
    int e = 0;
    const double f = std::frexp(std::fabs(x), &e);  // |x| = f × 2^e, f in [0.5, 1)
    // |x| = significand × 2^(e − 53).
    auto significand = static_cast<std::uint64_t>(std::ldexp(f, significand_bits));
    int shift = e - significand_bits - lowest_exponent;
    if (shift < 0) {  // a subnormal: its low bits below 2^-1074 are zeros
        significand >>= -shift;
        shift = 0;
    }
    std::size_t limb = static_cast<std::size_t>(shift / limb_bits);
    const int bit = shift % limb_bits;
    std::uint64_t low = significand << bit, high = bit == 0 ? 0 : significand >> (limb_bits - bit);
    for (std::uint64_t carry = 0; limb < limbs && (low != 0 || high != 0 || carry != 0); ++limb) {
        const std::uint64_t before = m[limb];
        m[limb] += low;
        std::uint64_t next = m[limb] < before ? 1 : 0;
        m[limb] += carry;
        next += m[limb] < carry ? 1 : 0;
        carry = next;
        low = high;
        high = 0;
    }
}

// Returns whether a < b.
bool less(const magnitude_limbs& a, const magnitude_limbs& b) {
    for (std::size_t k = limbs; k-- > 0;) {
        if (a[k] != b[k]) return a[k] < b[k];
    }
    return false;
}

// Returns a − b, a >= b.
magnitude_limbs minus(const magnitude_limbs& a, const magnitude_limbs& b) {
    magnitude_limbs d{};
    std::uint64_t borrow = 0;
    for (std::size_t k = 0; k < limbs; ++k) {
        const std::uint64_t x = a[k] - b[k];
        const std::uint64_t next = (a[k] < b[k] ? 1 : 0) + (x < borrow ? 1 : 0);
        d[k] = x - borrow;
        borrow = next;
    }
    return d;
}

// Returns bit i of m.
bool bit_at(const magnitude_limbs& m, int i) {
    return ((m[static_cast<std::size_t>(i / limb_bits)] >> (i % limb_bits)) & 1) != 0;
}

// Returns m × 2^-1074 rounded to the nearest binary64, ties to even.
double rounded(const magnitude_limbs& m) {
    int top = -1;
    for (std::size_t k = limbs; k-- > 0 && top < 0;) {
        if (m[k] != 0) top = static_cast<int>(k) * limb_bits + std::bit_width(m[k]) - 1;
    }
    if (top < 0) return 0.0;
    const int shift = std::max(top - (significand_bits - 1), 0);
    std::uint64_t kept = 0;
    for (int i = top; i >= shift; --i) kept = kept << 1 | (bit_at(m, i) ? 1 : 0);
    if (shift > 0 && bit_at(m, shift - 1)) {
        bool sticky = false;
        for (int i = 0; i < shift - 1 && !sticky; ++i) sticky = bit_at(m, i);
        if (sticky || (kept & 1) != 0) ++kept;
    }
    return std::ldexp(static_cast<double>(kept), shift + lowest_exponent);
}

// Returns v in reverse order.
std::vector<double> reversed_values(const std::vector<double>& v) { return {v.rbegin(), v.rend()}; }

// Returns v by magnitude, largest (or smallest) first, equal ones in index order.
std::vector<double> by_magnitude(const std::vector<double>& v, bool largest_first) {
    std::vector<double> sorted = v;
    std::stable_sort(sorted.begin(), sorted.end(), [largest_first](double a, double b) {
        return largest_first ? std::fabs(a) > std::fabs(b) : std::fabs(a) < std::fabs(b);
    });
    return sorted;
}
std::vector<double> largest_first(const std::vector<double>& v) { return by_magnitude(v, true); }
std::vector<double> smallest_first(const std::vector<double>& v) { return by_magnitude(v, false); }

double plain_sum(const std::vector<double>& v) {
    double s = 0.0;
    for (const double x : v) s += x;
    return s;
}

// The proof's values: 1 + (1 + 2^-52) is a tie that goes down to 2, and 3 × 2^-55 is below half
// a unit of either; so every pair rounds down and every tree gives 2, while the exact sum,
// 2 + 1.375 × 2^-52, rounds up to 2 + 2^-51.
const std::vector<double> proof_values = {1.0, 1.0 + 0x1p-52, 0x3p-55};
// The third proof: the same times 2^40, spread.
constexpr double scaled_proof = 0x1p40;
// Kahan's compensation is lost when a value is larger than the running sum: 1, then 2^332 and
// −2^332 (which cancel) leave 0 in index order, 1 in reverse order; Neumaier's keeps the one.
const std::vector<double> lost_one = {1.0, 0x1p332, -0x1p332};
// Neumaier's sum of the errors rounds before it is added: of 2^53, 1, 2^-53 every error sum is
// 1 + 2^-53, a tie that goes down to 1, and 2^53 + 1 a tie down to 2^53, while the exact sum
// rounds up to 2^53 + 2.
const std::vector<double> errors_rounded = {0x1p53, 1.0, 0x1p-53};

// A targeted request before it is placed among n values.
struct targeted {
    const char* label;
    std::vector<double> values;
    const char* where;  // "first", "last", "spread", "middle" or "ends"
    bool proof;
};

// Returns the proof's values negated, in reverse order: in reverse order Kahan's sum keeps its
// compensation only when the largest value comes first.
std::vector<double> mirrored_proof() {
    std::vector<double> v;
    for (auto it = proof_values.rbegin(); it != proof_values.rend(); ++it) v.push_back(-*it);
    return v;
}

std::vector<double> scaled(std::vector<double> v, double by) {
    for (double& x : v) x *= by;
    return v;
}

// The targeted requests. The last four were found by searching the reference model over three
// or four values at ties, each for the pairs of candidates it separates: the signs and sizes
// of the errors that Neumaier's running sum, the pairwise joins and Kahan's corrected values
// leave differ there.
const std::vector<targeted>& targeted_requests() {
    static const std::vector<targeted> all = {
        {"1, 1 + 2^-52 and 3 × 2^-55", proof_values, "first", true},
        {"-3 × 2^-55, -(1 + 2^-52) and -1", mirrored_proof(), "last", true},
        {"1, 1 + 2^-52 and 3 × 2^-55, times 2^40", scaled(proof_values, scaled_proof), "spread", true},
        {"1, 2^332 and -2^332", lost_one, "first", false},
        {"1, 2^332 and -2^332", lost_one, "last", false},
        {"2^53, 1 and 2^-53", errors_rounded, "first", false},
        {"2^53, 1 and 2^-53", errors_rounded, "spread", false},
        {"-1.75 × 2^54, -(2 + 2^-51) and 2^-52", {-0x1.cp+54, -0x1.0000000000001p+1, 0x1p-52}, "first", false},
        {"-1.5 × 2^-51, -1.75 × 2^53, -7 and 1.75 × 2^-51",
         {-0x1.8p-51, -0x1.cp+53, -0x1.cp+2, 0x1.cp-51},
         "ends",
         false},
        {"-(2^-53 + 2^-105), 1 + 2^-52 and -1.25 × 2^53",
         {-0x1.0000000000001p-53, 0x1.0000000000001p+0, -0x1.4p+53},
         "middle",
         false},
        {"2^-53, 2, 2^-105 + 2^-157 and -(2 + 2^-51)",
         {0x1p-53, 0x1p+1, 0x1.0000000000001p-105, -0x1.0000000000001p+1},
         "first",
         false},
    };
    return all;
}

// Returns the indices of k values placed as where says among n.
std::vector<std::int64_t> positions(std::int64_t n, const std::string& where, std::size_t k) {
    if (where == "last") {
        std::vector<std::int64_t> at;
        for (std::int64_t i = n - static_cast<std::int64_t>(k); i < n; ++i) at.push_back(i);
        return at;
    }
    if (where == "spread") return {0, n / 2, n - 1};
    if (where == "middle") {
        // Around the first split that halves a range of an odd count m: pairwise in index order
        // splits it after m / 2 values, in reverse order after m / 2 + 1. Above it both orders
        // split even ranges alike (through the first halves); with none, both are one tree.
        std::int64_t m = n;
        while (m % 2 == 0 && m > 2) m /= 2;
        return {m / 2 - 1, m / 2, m / 2 + 1};
    }
    if (where == "ends") return {0, 1, n - 2, n - 1};
    std::vector<std::int64_t> at;
    for (std::size_t i = 0; i < k; ++i) at.push_back(static_cast<std::int64_t>(i));
    return at;
}

// Neumaier's sum and the cascade of TwoSum's errors both add each addition's exact error, in the
// same order, so no request tells them apart.
constexpr const char* sum2_note =
    "or equally the cascade of TwoSum's errors (Sum2 of Ogita, Rump and Oishi; Octave's sum with 'extra'), "
    "which adds the same exact errors";

// Returns where a placement puts its values, in words.
std::string where_words(const std::string& where) {
    if (where == "first") return "as the first values";
    if (where == "last") return "as the last values";
    if (where == "spread") return "at the first, middle and last index";
    if (where == "middle") return "around the first uneven halving";
    return "at both ends";
}

// Returns whether a and b have the same bit pattern.
bool same(double a, double b) { return bits_of(a) == bits_of(b); }

// Returns an answer's digits and its value in C's %.17g.
std::string answer_text(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", x);
    return format_answer(bits_of(x)) + " (" + text + ")";
}

// Returns x's place on a line of all binary64 values in order (−0 and +0 at 0), for distances.
std::int64_t ordinal(double x) {
    const auto bits = static_cast<std::int64_t>(bits_of(x) & ~(std::uint64_t{1} << sign_bit));
    return std::signbit(x) ? -bits : bits;
}

// Returns how many binary64 values lie from a to b (finite), saturated at 2^62.
std::uint64_t distance(double a, double b) {
    const std::int64_t x = ordinal(a), y = ordinal(b);
    return x > y ? static_cast<std::uint64_t>(x - y) : static_cast<std::uint64_t>(y - x);
}

// Returns the requests of n values, each made when it is about to be asked: the targeted ones
// whose values fit at distinct indices, then the random and cancelling ones.
std::vector<std::function<targeted_request()>> compensation_plan(std::int32_t n) {
    std::vector<std::function<targeted_request()>> plan;
    for (const targeted& t : targeted_requests()) {
        const std::vector<std::int64_t> at = positions(n, t.where, t.values.size());
        const std::set<std::int64_t> distinct(at.begin(), at.end());
        if (distinct.size() != at.size() || *distinct.begin() < 0 || *distinct.rbegin() >= n) continue;
        plan.push_back([n, at, &t] {
            std::vector<double> values(static_cast<std::size_t>(n), 0.0);
            for (std::size_t k = 0; k < at.size(); ++k) values[static_cast<std::size_t>(at[k])] = t.values[k];
            return targeted_request{std::string(t.label) + " " + where_words(t.where), std::move(values), t.proof};
        });
    }
    for (std::int32_t k = 0; k < random_requests + cancelling_requests; ++k) {
        plan.push_back([n, k] {
            std::uint64_t state = random_seed + static_cast<std::uint64_t>(k);  // each its own stream
            if (k < random_requests) {
                return targeted_request{"random values " + std::to_string(k), random_values(n, state), false, true};
            }
            return targeted_request{"cancelling values " + std::to_string(k - random_requests),
                                    cancelling_values(n, state), false, true};
        });
    }
    return plan;
}

// Asks routine each request of compensation_plan(n), batches of at most batch_values listed
// values at once (one request when it lists more), and calls seen with each and its answer in order.
void ask_each(std::int32_t n, asker& routine, const std::function<void(const targeted_request&, std::uint64_t)>& seen) {
    std::vector<targeted_request> pending;
    std::vector<request> batch;
    std::size_t listed = 0;
    const auto flush = [&] {
        const std::vector<std::uint64_t> answers = routine.ask(batch);
        for (std::size_t k = 0; k < pending.size(); ++k) seen(pending[k], answers[k]);
        pending.clear();
        batch.clear();
        listed = 0;
    };
    for (const auto& make : compensation_plan(n)) {
        pending.push_back(make());
        batch.push_back(request_of(pending.back().values));
        listed += pending.back().values.size();
        if (listed >= batch_values) flush();
    }
    if (!batch.empty()) flush();
}

// One request's answer beside what the candidates, the trees and plain sums give.
struct answered_request {
    std::string label;
    bool proof = false, ordinary = false;
    std::uint64_t answer = 0;
    std::vector<std::uint64_t> compensated, value_dependent;  // each candidate's total, in order
    double exact = 0, forward = 0, backward = 0;              // the exact sum's rounding, plain sums
    std::vector<double> trees;                                // a proof: every tree's total
};

// Returns r's answer beside what the candidates and the rest give for its values.
answered_request answered(const targeted_request& r, std::uint64_t answer) {
    answered_request a{r.label, r.proof, r.ordinary, answer, {}, {}, 0, 0, 0, {}};
    for (const summation_candidate& c : compensated_candidates()) {
        a.compensated.push_back(bits_of(candidate_total(c, r.values)));
    }
    for (const summation_candidate& c : value_dependent_candidates()) {
        a.value_dependent.push_back(bits_of(candidate_total(c, r.values)));
    }
    a.exact = sum_correctly_rounded(r.values);
    a.forward = plain_sum(r.values);
    a.backward = plain_sum(reversed_values(r.values));
    if (r.proof) a.trees = tree_totals(r.values);
    return a;
}

// Returns the first ordinary request on which the answer is further from the exact sum than
// both plain running sums, in index and in reverse order, in words; empty when there is none.
std::string less_accurate_than_plain(const std::vector<answered_request>& asked) {
    for (const answered_request& a : asked) {
        if (!a.ordinary) continue;
        const double got = from_bits(a.answer);
        const std::uint64_t off = std::isfinite(got) ? distance(got, a.exact) : UINT64_MAX;
        if (off > std::min(distance(a.forward, a.exact), distance(a.backward, a.exact))) {
            return "on " + a.label + " the routine gave " + answer_text(got) + ", " + std::to_string(off) +
                   " binary64 values from the exact sum's rounding " + answer_text(a.exact) +
                   ", further than a plain sum in index order (" + answer_text(a.forward) + ") and in reverse order (" +
                   answer_text(a.backward) + ")";
        }
    }
    return "";
}

}  // namespace

double sum_kahan(const std::vector<double>& v) {
    double s = 0.0, c = 0.0;
    for (const double x : v) {
        const double y = x - c;
        const double t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s;
}

double sum_neumaier(const std::vector<double>& v) {
    double s = 0.0, c = 0.0;
    for (const double x : v) {
        const double t = s + x;
        c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
        s = t;
    }
    return s + c;
}

double sum_pairwise_compensated(const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    const auto [s, e] = pairwise_part(v, 0, v.size());
    return s + e;
}

double sum_correctly_rounded(const std::vector<double>& v) {
    magnitude_limbs positive{}, negative{};
    bool nan = false, plus_infinity = false, minus_infinity = false, all_negative_zero = !v.empty();
    for (const double x : v) {
        all_negative_zero = all_negative_zero && x == 0.0 && std::signbit(x);
        if (std::isnan(x)) nan = true;
        if (std::isinf(x)) (x > 0 ? plus_infinity : minus_infinity) = true;
        if (!std::isfinite(x) || x == 0.0) continue;
        add_magnitude(x > 0 ? positive : negative, x);
    }
    if (nan || (plus_infinity && minus_infinity)) return std::nan("");
    if (plus_infinity || minus_infinity) return plus_infinity ? HUGE_VAL : -HUGE_VAL;
    if (all_negative_zero) return -0.0;
    return less(positive, negative) ? -rounded(minus(negative, positive)) : rounded(minus(positive, negative));
}

std::string candidate_words(const summation_candidate& c) {
    return c.order.empty() ? c.algorithm : c.algorithm + ", " + c.order;
}

const std::vector<summation_candidate>& compensated_candidates() {
    static const std::vector<summation_candidate> all = [] {
        const std::pair<const char*, double (*)(const std::vector<double>&)> algorithms[] = {
            {"Kahan's sum", sum_kahan},
            {"Neumaier's sum", sum_neumaier},
            {"pairwise with compensation", sum_pairwise_compensated},
        };
        std::vector<summation_candidate> list;
        for (const auto& [name, f] : algorithms) {
            const std::string note = f == sum_neumaier ? sum2_note : "";
            list.push_back({name, "in index order", f, false, nullptr, note});
            list.push_back({name, "in reverse order", f, true, nullptr, note});
        }
        list.push_back(
            {"correctly rounded (the exact sum rounded once)", "", sum_correctly_rounded, false, nullptr, ""});
        return list;
    }();
    return all;
}

const std::vector<summation_candidate>& value_dependent_candidates() {
    static const std::vector<summation_candidate> all = {
        {"the values sorted by magnitude, largest first, then added in order", "", plain_sum, false, largest_first, ""},
        {"the values sorted by magnitude, smallest first, then added in order", "", plain_sum, false, smallest_first,
         ""},
    };
    return all;
}

double candidate_total(const summation_candidate& c, const std::vector<double>& values) {
    if (c.arrange != nullptr) return c.sum(c.arrange(values));
    return c.sum(c.reversed ? reversed_values(values) : values);
}

std::vector<double> tree_totals(const std::vector<double>& values) {
    std::vector<double> nonzero;
    for (const double x : values) {
        if (x != 0.0) nonzero.push_back(x);
    }
    std::set<std::uint64_t> seen;
    std::vector<double> totals;
    const std::function<void(const std::vector<double>&)> join = [&](const std::vector<double>& vs) {
        if (vs.size() <= 1) {
            const double t = vs.empty() ? 0.0 : vs.front();
            if (seen.insert(bits_of(t)).second) totals.push_back(t);
            return;
        }
        for (std::size_t i = 0; i < vs.size(); ++i) {
            for (std::size_t j = i + 1; j < vs.size(); ++j) {
                std::vector<double> rest;
                for (std::size_t k = 0; k < vs.size(); ++k) {
                    if (k != i && k != j) rest.push_back(vs[k]);
                }
                rest.push_back(vs[i] + vs[j]);
                join(rest);
            }
        }
    };
    join(nonzero);
    return totals;
}

verification_result verify_on_targeted(const tree& t, asker& routine) {
    verification_result v;
    ask_each(t.n, routine, [&](const targeted_request& r, std::uint64_t answer) {
        const double expected = evaluate(t, r.values);
        ++v.checked;
        if (answer != bits_of(expected) && v.mismatched++ == 0) {
            v.first_mismatch = r.label + ": the routine gave " + format_answer(answer) + ", the tree's additions " +
                               format_answer(bits_of(expected));
        }
    });
    return v;
}

compensation_finding examine_compensation(std::int32_t n, asker& routine) {
    std::vector<answered_request> asked;
    ask_each(n, routine,
             [&](const targeted_request& r, std::uint64_t answer) { asked.push_back(answered(r, answer)); });
    compensation_finding f;
    f.requests = static_cast<std::int32_t>(asked.size());
    std::string refuted, neither;
    for (const answered_request& a : asked) {
        if (!a.proof) continue;
        const double got = from_bits(a.answer);
        const bool by_a_tree = std::any_of(a.trees.begin(), a.trees.end(), [&](double t) { return same(t, got); });
        std::string totals;
        for (const double t : a.trees) totals += (totals.empty() ? "" : ", ") + answer_text(t);
        const std::string seen = "of " + a.label + ", zeros elsewhere, every binary64 tree gives " + totals +
                                 ", the exact sum rounds to " + answer_text(a.exact) + ", and the routine gave " +
                                 answer_text(got);
        if (!f.proved && same(got, a.exact) && !by_a_tree) {
            f.proved = true;
            f.evidence = seen;
        }
        if (refuted.empty() && by_a_tree) refuted = seen;
        if (neither.empty() && !by_a_tree && !same(got, a.exact)) neither = seen;
    }
    f.neither = !f.proved && !neither.empty();
    const std::vector<summation_candidate>& pool = f.proved ? compensated_candidates() : value_dependent_candidates();
    for (std::size_t c = 0; c < pool.size(); ++c) {
        const bool all = std::all_of(asked.begin(), asked.end(), [&](const answered_request& a) {
            return (f.proved ? a.compensated : a.value_dependent)[c] == a.answer;
        });
        if (!all) continue;
        if (f.names.empty()) {
            f.algorithm = pool[c].algorithm;
            f.order = pool[c].order;
            f.note = pool[c].note;
        }
        f.names.push_back(candidate_words(pool[c]));
    }
    if (!f.proved) f.evidence = f.neither ? neither : refuted;
    if (f.proved && f.names.empty()) f.less_accurate = less_accurate_than_plain(asked);
    return f;
}

}  // namespace shufadd::reveal
