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
// Times a random value is put through value_in at most until it stays as it is (twice suffices).
constexpr int stable_folds = 4;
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

// A number of a format held as its bit pattern, each operation on it rounded once to that format.
struct rounded_number {
    number_format f;
    format_bits bits;

    friend rounded_number operator+(rounded_number a, rounded_number b) { return {a.f, add_in(a.f, a.bits, b.bits)}; }
    friend rounded_number operator-(rounded_number a, rounded_number b) {
        return {a.f, add_in(a.f, a.bits, from_binary64(a.f, -to_binary64(a.f, b.bits)))};
    }
};

double magnitude_of(double x) { return std::fabs(x); }
double magnitude_of(rounded_number x) { return std::fabs(to_binary64(x.f, x.bits)); }

// Knuth's TwoSum: a + b rounded, and its error exactly.
template <typename number>
std::pair<number, number> two_sum(number a, number b) {
    const number s = a + b;
    const number t = s - a;
    return {s, (a - (s - t)) + (b - t)};
}

// Returns the (sum, error) of v[lo, hi) summed pairwise with compensation.
template <typename number>
std::pair<number, number> pairwise_part(const std::vector<number>& v, std::size_t lo, std::size_t hi, number zero) {
    if (hi - lo == 1) return {v[lo], zero};
    const std::size_t mid = lo + (hi - lo) / 2;
    const auto [s1, e1] = pairwise_part(v, lo, mid, zero);
    const auto [s2, e2] = pairwise_part(v, mid, hi, zero);
    const auto [s, d] = two_sum(s1, s2);
    return {s, (e1 + e2) + d};
}

// The sums over any number type, from zero.
template <typename number>
number kahan_of(const std::vector<number>& v, number zero) {
    number s = zero, c = zero;
    for (const number& x : v) {
        const number y = x - c;
        const number t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s;
}

template <typename number>
number neumaier_of(const std::vector<number>& v, number zero) {
    number s = zero, c = zero;
    for (const number& x : v) {
        const number t = s + x;
        c = c + (magnitude_of(s) >= magnitude_of(x) ? (s - t) + x : (x - t) + s);
        s = t;
    }
    return s + c;
}

template <typename number>
number pairwise_compensated_of(const std::vector<number>& v, number zero) {
    if (v.empty()) return zero;
    const auto [s, e] = pairwise_part(v, 0, v.size(), zero);
    return s + e;
}

template <typename number>
number plain_of(const std::vector<number>& v, number zero) {
    number s = zero;
    for (const number& x : v) s = s + x;
    return s;
}

// Returns sum's total of v with each operation rounded to f, as a binary64 (binary64: the
// machine's own additions).
template <template <typename> class sum>
double sum_in_format(const std::vector<double>& v, number_format f) {
    if (f == number_format::binary64) return sum<double>::of(v, 0.0);
    std::vector<rounded_number> in_f;
    in_f.reserve(v.size());
    for (const double x : v) in_f.push_back({f, from_binary64(f, x)});
    const rounded_number total = sum<rounded_number>::of(in_f, {f, from_binary64(f, 0.0)});
    return to_binary64(f, total.bits);
}

template <typename number>
struct kahan_sum {
    static number of(const std::vector<number>& v, number zero) { return kahan_of(v, zero); }
};
template <typename number>
struct neumaier_sum {
    static number of(const std::vector<number>& v, number zero) { return neumaier_of(v, zero); }
};
template <typename number>
struct pairwise_compensated_sum {
    static number of(const std::vector<number>& v, number zero) { return pairwise_compensated_of(v, zero); }
};
template <typename number>
struct plain_running_sum {
    static number of(const std::vector<number>& v, number zero) { return plain_of(v, zero); }
};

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

// Returns x, a number of formats.accumulator, rounded to formats.answers.
double in_answers(double x, const summation_formats& formats) {
    if (formats.accumulator == formats.answers) return x;
    return to_binary64(formats.answers,
                       convert(formats.accumulator, formats.answers, from_binary64(formats.accumulator, x)));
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

double plain_sum(const std::vector<double>& v) { return plain_of(v, 0.0); }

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
    std::string label;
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

// Returns "2^k", or "1" for k = 0.
std::string power_words(int k) { return k == 0 ? "1" : "2^" + std::to_string(k); }

// Returns whether every value is a finite number of f.
bool held(const std::vector<double>& values, number_format f) {
    return std::all_of(values.begin(), values.end(), [f](double x) {
        return std::isfinite(x) && bits_of(to_binary64(f, from_binary64(f, x))) == bits_of(x);
    });
}

// Returns whether every tree of values, in the accumulator, gives one total and the exact sum
// rounded to the answers another.
bool proves(const std::vector<double>& values, const summation_formats& formats) {
    const std::vector<double> totals = tree_totals(values, formats);
    return totals.size() == 1 && bits_of(totals.front()) != bits_of(exact_total(values, formats));
}

// The targeted requests for values of a format narrower than binary64, the binary64 ones
// scaled to the precisions of the accumulator (p) and of the answers (q): the proofs; 2^p, 1
// and 1, which a loop loses and a compensated sum keeps; the lost one and the rounded errors
// as for binary64; and for answers narrower than the accumulator 1, 2^-q, 2^-p and 2^-p, where
// a loop's total is a tie of the answers that a compensated one passes. Those the format does
// not hold are left out; a proof is kept as one only when it proves.
std::vector<targeted> narrow_targeted_requests(const summation_formats& formats) {
    const int p = traits(formats.accumulator).precision, q = traits(formats.answers).precision;
    const double ulp = std::ldexp(1.0, 1 - p);
    std::vector<targeted> all;
    const auto add = [&](std::string label, std::vector<double> values, const char* where, bool proof) {
        if (!held(values, formats.values)) return;
        const bool proving = proof && proves(values, formats);
        all.push_back({std::move(label), std::move(values), where, proving});
    };
    const std::string ulp_words = power_words(1 - p), eighth_words = "3 × " + power_words(-2 - p);
    const std::vector<double> proof = {1.0, 1.0 + ulp, 3 * ulp / 8};
    std::vector<double> mirrored;
    for (auto it = proof.rbegin(); it != proof.rend(); ++it) mirrored.push_back(-*it);
    add("1, 1 + " + ulp_words + " and " + eighth_words, proof, "first", true);
    add("-" + eighth_words + ", -(1 + " + ulp_words + ") and -1", mirrored, "last", true);
    // The spread proof, scaled by the first of these powers of two the format holds.
    for (const int by : {40, 8, -1}) {
        const std::vector<double> moved = scaled(proof, std::ldexp(1.0, by));
        if (!held(moved, formats.values)) continue;
        add("1, 1 + " + ulp_words + " and " + eighth_words + ", times " + power_words(by), moved, "spread", true);
        break;
    }
    if (q < p) {
        const std::vector<double> tie = {1.0, std::ldexp(1.0, -q), std::ldexp(1.0, -p)};
        add("1, " + power_words(-q) + " and " + power_words(-p), tie, "first", true);
        add(power_words(-p) + ", " + power_words(-q) + " and 1", {tie.rbegin(), tie.rend()}, "last", true);
        const std::vector<double> passed = {1.0, std::ldexp(1.0, -q), std::ldexp(1.0, -p), std::ldexp(1.0, -p)};
        const std::string words = "1, " + power_words(-q) + ", " + power_words(-p) + " and " + power_words(-p);
        add(words, passed, "first", false);
        add(words, passed, "last", false);
        // 1 − 2^-p (1 + 2 ulp of the values) rounds to 1 − 2^-p, and with 3 × 2^-q to the tie
        // 1 + 3 × 2^-q, which the answers round up; a compensated sum keeps the error (twice
        // the ulp, so that 3 × 2^-q less it is exact) and rounds down.
        const int v = traits(formats.values).precision;
        const double below = -std::ldexp(1.0 + std::ldexp(1.0, 2 - v), -p), up = 3 * std::ldexp(1.0, -q);
        const std::string lost = "-(" + power_words(-p) + " + " + power_words(2 - v - p) + ")";
        add("1, " + lost + " and 3 × " + power_words(-q), {1.0, below, up}, "first", false);
        add("3 × " + power_words(-q) + ", " + lost + " and 1", {up, below, 1.0}, "last", false);
    }
    const std::vector<double> kept = {std::ldexp(1.0, p), 1.0, 1.0};
    add(power_words(p) + ", 1 and 1", kept, "first", false);
    add(power_words(p) + ", 1 and 1", kept, "last", false);
    const double large = std::ldexp(1.0, p + 2);
    add("1, " + power_words(p + 2) + " and -" + power_words(p + 2), {1.0, large, -large}, "first", false);
    add("1, " + power_words(p + 2) + " and -" + power_words(p + 2), {1.0, large, -large}, "last", false);
    const std::vector<double> errors = {std::ldexp(1.0, p), 1.0, std::ldexp(1.0, -p)};
    add(power_words(p) + ", 1 and " + power_words(-p), errors, "first", false);
    add(power_words(p) + ", 1 and " + power_words(-p), errors, "spread", false);
    // The four that tell the algorithms apart in binary64, at the ties of precision p.
    const auto two = [](int k) { return std::ldexp(1.0, k); };
    add("-1.75 × " + power_words(p + 1) + ", -(2 + " + power_words(2 - p) + ") and " + power_words(1 - p),
        {-1.75 * two(p + 1), -(2 + two(2 - p)), two(1 - p)}, "first", false);
    add("-1.5 × " + power_words(2 - p) + ", -1.75 × " + power_words(p) + ", -7 and 1.75 × " + power_words(2 - p),
        {-1.5 * two(2 - p), -1.75 * two(p), -7.0, 1.75 * two(2 - p)}, "ends", false);
    add("-(" + power_words(-p) + " + " + power_words(1 - 2 * p) + "), 1 + " + power_words(1 - p) + " and -1.25 × " +
            power_words(p),
        {-(two(-p) + two(1 - 2 * p)), 1 + two(1 - p), -1.25 * two(p)}, "middle", false);
    add(power_words(-p) + ", 2, " + power_words(1 - 2 * p) + " + " + power_words(2 - 3 * p) + " and -(2 + " +
            power_words(2 - p) + ")",
        {two(-p), 2.0, two(1 - 2 * p) + two(2 - 3 * p), -(2 + two(2 - p))}, "first", false);
    return all;
}

// Returns the targeted requests for formats (binary64's own table for binary64).
std::vector<targeted> targeted_requests(const summation_formats& formats) {
    if (all_binary64(formats)) return targeted_requests();
    return narrow_targeted_requests(formats);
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

// Returns x's place on a line of all of f's values in order (−0 and +0 at 0), for distances.
std::int64_t ordinal(number_format f, double x) {
    const format_bits bits = from_binary64(f, x);
    const int sign = traits(f).digits * 4 - 1;
    const auto magnitude = static_cast<std::int64_t>(bits & ((format_bits{1} << sign) - 1));
    return std::signbit(x) ? -magnitude : magnitude;
}

// Returns how many of f's values lie from a to b (finite).
std::uint64_t distance(number_format f, double a, double b) {
    const std::int64_t x = ordinal(f, a), y = ordinal(f, b);
    return x > y ? static_cast<std::uint64_t>(x - y) : static_cast<std::uint64_t>(y - x);
}

// Returns the requests of n values, each made when it is about to be asked: the targeted ones
// whose values fit at distinct indices, then the random and cancelling ones.
std::vector<std::function<targeted_request()>> compensation_plan(std::int32_t n, const summation_formats& formats) {
    std::vector<std::function<targeted_request()>> plan;
    for (const targeted& t : targeted_requests(formats)) {
        const std::vector<std::int64_t> at = positions(n, t.where, t.values.size());
        const std::set<std::int64_t> distinct(at.begin(), at.end());
        if (distinct.size() != at.size() || *distinct.begin() < 0 || *distinct.rbegin() >= n) continue;
        plan.push_back([n, at, t] {
            std::vector<double> values(static_cast<std::size_t>(n), 0.0);
            for (std::size_t k = 0; k < at.size(); ++k) values[static_cast<std::size_t>(at[k])] = t.values[k];
            return targeted_request{t.label + " " + where_words(t.where), std::move(values), t.proof};
        });
    }
    for (std::int32_t k = 0; k < random_requests + cancelling_requests; ++k) {
        plan.push_back([n, k, f = formats.values] {
            std::uint64_t state = random_seed + static_cast<std::uint64_t>(k);  // each its own stream
            // Values that requests in f send as they are: value_in rounds a value at the top of
            // its range up into the next binade, which it then folds.
            const auto in_f = [f](std::vector<double> v) {
                for (double& x : v) {
                    for (int k = 0; k < stable_folds && bits_of(value_in(f, x)) != bits_of(x); ++k) x = value_in(f, x);
                }
                return v;
            };
            if (k < random_requests) {
                return targeted_request{"random values " + std::to_string(k), in_f(random_values(n, state)), false,
                                        true};
            }
            return targeted_request{"cancelling values " + std::to_string(k - random_requests),
                                    in_f(cancelling_values(n, state)), false, true};
        });
    }
    return plan;
}

// Asks routine each request of compensation_plan(n), batches of at most batch_values listed
// values at once (one request when it lists more), and calls seen with each and its answer in order.
void ask_each(std::int32_t n, asker& routine, const summation_formats& formats,
              const std::function<void(const targeted_request&, std::uint64_t)>& seen) {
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
    for (const auto& make : compensation_plan(n, formats)) {
        pending.push_back(make());
        batch.push_back(request_of(pending.back().values));
        batch.back().exact = !pending.back().ordinary;  // placed at ties: sent as they are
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
    // a proof of narrower values than binary64: every tree's total in a wider accumulator that
    // holds them, rounded to the answers, and that accumulator (the last with one)
    std::vector<double> wider_trees;
    number_format wider = number_format::binary64;
};

// Returns r's answer beside what the candidates and the rest give for its values.
answered_request answered(const targeted_request& r, std::uint64_t answer, const summation_formats& formats) {
    answered_request a{r.label, r.proof, r.ordinary, answer, {}, {}, 0, 0, 0, {}, {}, number_format::binary64};
    for (const summation_candidate& c : compensated_candidates()) {
        a.compensated.push_back(bits_of(candidate_total(c, r.values, formats)));
    }
    for (const summation_candidate& c : value_dependent_candidates()) {
        a.value_dependent.push_back(bits_of(candidate_total(c, r.values, formats)));
    }
    a.exact = exact_total(r.values, formats);
    const auto plain = [&formats](const std::vector<double>& v) {
        return in_answers(sum_in_format<plain_running_sum>(v, formats.accumulator), formats);
    };
    a.forward = plain(r.values);
    a.backward = plain(reversed_values(r.values));
    if (r.proof) a.trees = tree_totals(r.values, formats);
    if (r.proof && !all_binary64(formats)) {
        for (const number_format w : accumulators_for(formats.values)) {
            if (traits(w).precision <= traits(formats.accumulator).precision) continue;
            if (w == number_format::x87_extended && formats.answers != w) continue;
            const std::vector<double> totals = tree_totals(r.values, {formats.values, w, formats.answers});
            a.wider_trees.insert(a.wider_trees.end(), totals.begin(), totals.end());
            a.wider = w;
        }
    }
    return a;
}

// Returns the first ordinary request on which the answer is further from the exact sum than
// both plain running sums, in index and in reverse order, in words; empty when there is none.
std::string less_accurate_than_plain(const std::vector<answered_request>& asked, number_format answers) {
    for (const answered_request& a : asked) {
        if (!a.ordinary) continue;
        const double got = from_bits(a.answer);
        const std::uint64_t off = std::isfinite(got) ? distance(answers, got, a.exact) : UINT64_MAX;
        if (off > std::min(distance(answers, a.forward, a.exact), distance(answers, a.backward, a.exact))) {
            return "on " + a.label + " the routine gave " + answer_text(got) + ", " + std::to_string(off) + " " +
                   traits(answers).name + " values from the exact sum's rounding " + answer_text(a.exact) +
                   ", further than a plain sum in index order (" + answer_text(a.forward) + ") and in reverse order (" +
                   answer_text(a.backward) + ")";
        }
    }
    return "";
}

}  // namespace

double sum_kahan(const std::vector<double>& v) { return kahan_of(v, 0.0); }

double sum_neumaier(const std::vector<double>& v) { return neumaier_of(v, 0.0); }

double sum_pairwise_compensated(const std::vector<double>& v) { return pairwise_compensated_of(v, 0.0); }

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
        using sum_fn = double (*)(const std::vector<double>&);
        using sum_in_fn = double (*)(const std::vector<double>&, number_format);
        const std::tuple<const char*, sum_fn, sum_in_fn> algorithms[] = {
            {"Kahan's sum", sum_kahan, sum_in_format<kahan_sum>},
            {"Neumaier's sum", sum_neumaier, sum_in_format<neumaier_sum>},
            {"pairwise with compensation", sum_pairwise_compensated, sum_in_format<pairwise_compensated_sum>},
        };
        std::vector<summation_candidate> list;
        for (const auto& [name, f, in_f] : algorithms) {
            const std::string note = f == sum_neumaier ? sum2_note : "";
            list.push_back({name, "in index order", f, in_f, false, nullptr, note});
            list.push_back({name, "in reverse order", f, in_f, true, nullptr, note});
        }
        list.push_back(
            {"correctly rounded (the exact sum rounded once)", "", sum_correctly_rounded, nullptr, false, nullptr, ""});
        return list;
    }();
    return all;
}

const std::vector<summation_candidate>& value_dependent_candidates() {
    static const std::vector<summation_candidate> all = {
        {"the values sorted by magnitude, largest first, then added in order", "", plain_sum,
         sum_in_format<plain_running_sum>, false, largest_first, ""},
        {"the values sorted by magnitude, smallest first, then added in order", "", plain_sum,
         sum_in_format<plain_running_sum>, false, smallest_first, ""},
    };
    return all;
}

double candidate_total(const summation_candidate& c, const std::vector<double>& values) {
    if (c.arrange != nullptr) return c.sum(c.arrange(values));
    return c.sum(c.reversed ? reversed_values(values) : values);
}

bool all_binary64(const summation_formats& f) {
    return f.values == number_format::binary64 && f.accumulator == number_format::binary64 &&
           f.answers == number_format::binary64;
}

double candidate_total(const summation_candidate& c, const std::vector<double>& values,
                       const summation_formats& formats) {
    if (all_binary64(formats)) return candidate_total(c, values);
    if (c.sum_in == nullptr) return exact_total(values, formats);
    const std::vector<double> arranged = c.arrange != nullptr ? c.arrange(values)
                                         : c.reversed         ? reversed_values(values)
                                                              : values;
    return in_answers(c.sum_in(arranged, formats.accumulator), formats);
}

double exact_total(const std::vector<double>& values, const summation_formats& formats) {
    if (formats.answers == number_format::binary64 || !holds(formats.answers, formats.values)) {
        return in_answers(sum_correctly_rounded(values), formats);  // binary64 values: answers as wide
    }
    std::vector<format_bits> terms;
    terms.reserve(values.size());
    for (const double x : values) terms.push_back(from_binary64(formats.answers, x));
    return to_binary64(formats.answers, add_exactly_in(formats.answers, terms));
}

std::vector<double> tree_totals(const std::vector<double>& values) { return tree_totals(values, {}); }

std::vector<double> tree_totals(const std::vector<double>& values, const summation_formats& formats) {
    const number_format a = formats.accumulator;
    std::vector<double> nonzero;
    for (const double x : values) {
        if (x != 0.0) nonzero.push_back(x);
    }
    std::set<std::uint64_t> seen;
    std::vector<double> totals;
    const std::function<void(const std::vector<double>&)> join = [&](const std::vector<double>& vs) {
        if (vs.size() <= 1) {
            const double t = in_answers(vs.empty() ? 0.0 : vs.front(), formats);
            if (seen.insert(bits_of(t)).second) totals.push_back(t);
            return;
        }
        for (std::size_t i = 0; i < vs.size(); ++i) {
            for (std::size_t j = i + 1; j < vs.size(); ++j) {
                std::vector<double> rest;
                for (std::size_t k = 0; k < vs.size(); ++k) {
                    if (k != i && k != j) rest.push_back(vs[k]);
                }
                rest.push_back(a == number_format::binary64
                                   ? vs[i] + vs[j]
                                   : to_binary64(a, add_in(a, from_binary64(a, vs[i]), from_binary64(a, vs[j]))));
                join(rest);
            }
        }
    };
    join(nonzero);
    return totals;
}

verification_result verify_on_targeted(const tree& t, asker& routine, const summation_formats& formats) {
    verification_result v;
    ask_each(t.n, routine, formats, [&](const targeted_request& r, std::uint64_t answer) {
        const double expected = all_binary64(formats) ? evaluate(t, r.values)
                                                      : evaluate_in(t, r.values, formats.accumulator, formats.answers);
        ++v.checked;
        if (answer != bits_of(expected) && v.mismatched++ == 0) {
            v.first_mismatch = r.label + ": the routine gave " + format_answer(answer) + ", the tree's additions " +
                               format_answer(bits_of(expected));
        }
    });
    return v;
}

compensation_finding examine_compensation(std::int32_t n, asker& routine, const summation_formats& formats) {
    std::vector<answered_request> asked;
    ask_each(n, routine, formats,
             [&](const targeted_request& r, std::uint64_t answer) { asked.push_back(answered(r, answer, formats)); });
    compensation_finding f;
    f.accumulator = formats.accumulator;
    f.requests = static_cast<std::int32_t>(asked.size());
    std::string refuted, neither;
    for (const answered_request& a : asked) {
        if (!a.proof) continue;
        const double got = from_bits(a.answer);
        const bool by_a_tree = std::any_of(a.trees.begin(), a.trees.end(), [&](double t) { return same(t, got); });
        std::string totals;
        for (const double t : a.trees) totals += (totals.empty() ? "" : ", ") + answer_text(t);
        const std::string seen = "of " + a.label + ", zeros elsewhere, every " + traits(formats.accumulator).name +
                                 " tree gives " + totals + ", the exact sum rounds to " + answer_text(a.exact) +
                                 ", and the routine gave " + answer_text(got);
        if (!f.proved && same(got, a.exact) && !by_a_tree) {
            f.proved = true;
            f.evidence = seen;
        }
        if (refuted.empty() && by_a_tree) refuted = seen;
        if (neither.empty() && !by_a_tree && !same(got, a.exact)) neither = seen;
    }
    f.neither = !f.proved && !neither.empty();
    f.unprovable = std::none_of(asked.begin(), asked.end(), [](const answered_request& a) { return a.proof; });
    // Without a proof request the compensated algorithms are weighed on their totals alone.
    const bool compensated_pool = f.proved || f.unprovable;
    const std::vector<summation_candidate>& pool =
        compensated_pool ? compensated_candidates() : value_dependent_candidates();
    bool algorithm_named = false;  // a compensated algorithm's totals, not only the exact sum's
    for (std::size_t c = 0; c < pool.size(); ++c) {
        const bool all = std::all_of(asked.begin(), asked.end(), [&](const answered_request& a) {
            return (compensated_pool ? a.compensated : a.value_dependent)[c] == a.answer;
        });
        if (!all) continue;
        algorithm_named = algorithm_named || (compensated_pool && pool[c].sum_in != nullptr);
        if (f.names.empty()) {
            f.algorithm = pool[c].algorithm;
            f.order = pool[c].order;
            f.note = pool[c].note;
        }
        f.names.push_back(candidate_words(pool[c]));
    }
    if (f.unprovable) {
        // An order chosen by the values that gives the same totals leaves them unnamed.
        for (const summation_candidate& c : value_dependent_candidates()) {
            const std::size_t k = static_cast<std::size_t>(&c - value_dependent_candidates().data());
            if (std::all_of(asked.begin(), asked.end(),
                            [&](const answered_request& a) { return a.value_dependent[k] == a.answer; })) {
                f.names.clear();
            }
        }
    }
    if (f.proved && !algorithm_named) {
        // The exact sum's rounding that a wider accumulator's tree gives as well shows wider
        // additions (binary32 values added in binary64), not compensation.
        for (const answered_request& a : asked) {
            const double got = from_bits(a.answer);
            if (!a.proof || !same(got, a.exact)) continue;
            if (std::none_of(a.wider_trees.begin(), a.wider_trees.end(), [&](double t) { return same(t, got); })) {
                continue;
            }
            f.proved = false;
            f.names.clear();
            f.accumulator = a.wider;
            refuted = "of " + a.label + ", zeros elsewhere, the routine gave " + answer_text(got) +
                      ", the exact sum's rounding, which a " + traits(a.wider).name + " tree gives too, rounded to " +
                      traits(formats.answers).name;
            break;
        }
    }
    if (!f.proved) f.evidence = f.neither ? neither : refuted;
    if (f.proved && f.names.empty()) f.less_accurate = less_accurate_than_plain(asked, formats.answers);
    return f;
}

}  // namespace shufadd::reveal
