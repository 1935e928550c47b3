// The verification requests, the tree's totals for them, and the comparison.
#include "reveal/verify.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <utility>

namespace shufadd::reveal {

namespace {

__extension__ typedef unsigned __int128 wide;  // exact sums of the accuracy requests

// Random values: 2^e × (1 + fraction), e from −random_exponent_span to +random_exponent_span.
constexpr std::int32_t random_exponent_span = 30;
// Cancelling values: every so many of the negated half is replaced by a small random value,
// 2^small_exponent_shift times smaller.
constexpr std::size_t cancelling_perturbation_step = 16;
constexpr std::int32_t small_exponent_shift = 40;
// Accuracy requests: one value 2^large_exponent among values 1 + k × 2^−52.
constexpr std::int32_t large_exponent = 33;
constexpr std::int32_t fraction_bits = 52;
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
constexpr std::int32_t exponent_bias = 1023;
constexpr int sign_bit = 63;
// Bits of each half of a wide sum.
constexpr int half_width = 64;
constexpr std::int32_t significand_bits = 53;
// Seeds of the random requests: seed + kind × seed_stride + index.
constexpr std::uint64_t seed_stride = 0x9e3779b97f4a7c15;
// Units in the last place within which a total counts as accurate.
constexpr std::uint64_t accurate_ulps = 1;

// Returns ±2^e × (1 + a random fraction), e drawn around −exponent_shift.
double random_value(std::mt19937_64& rng, std::int32_t exponent_shift = 0) {
    const std::uint64_t sign = rng() & 1;
    const auto e =
        static_cast<std::int32_t>(rng() % (2 * random_exponent_span + 1)) - random_exponent_span - exponent_shift;
    const std::uint64_t biased = static_cast<std::uint64_t>(e + exponent_bias);
    return from_bits(sign << sign_bit | biased << fraction_bits | (rng() & fraction_mask));
}

// Returns n random values of mixed sign and magnitude.
std::vector<double> random_values(std::int32_t n, std::mt19937_64& rng) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = random_value(rng);
    return v;
}

// Returns values whose first half is random and second half its negation, some perturbed, all
// shuffled: their sum is small beside the values, so every grouping rounds it differently.
std::vector<double> cancelling_values(std::int32_t n, std::mt19937_64& rng) {
    std::vector<double> v = random_values(n, rng);
    const std::size_t half = v.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
        v[half + i] = i % cancelling_perturbation_step == 0 ? random_value(rng, small_exponent_shift) : -v[i];
    }
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// Returns n values 1 + k × 2^−52 with one 2^33 among them, and their exact sum in units of 2^−52.
std::pair<std::vector<double>, wide> accuracy_values(std::int32_t n, std::mt19937_64& rng) {
    std::vector<double> v(static_cast<std::size_t>(n));
    wide units = 0;
    const std::size_t large = rng() % v.size();
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::uint64_t fraction = i == large ? 0 : rng() & fraction_mask;
        const std::int32_t e = i == large ? large_exponent : 0;
        v[i] = std::ldexp(1.0 + std::ldexp(static_cast<double>(fraction), -fraction_bits), e);
        units += (wide{1} << (fraction_bits + e)) + fraction;
    }
    return {std::move(v), units};
}

// Returns the number of bits x needs.
int bit_width(wide x) {
    const auto high = static_cast<std::uint64_t>(x >> half_width);
    return high != 0 ? half_width + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(x));
}

// Returns units × 2^−52 rounded to the nearest binary64, ties to even.
double rounded_units(wide units) {
    const int width = bit_width(units);
    if (width <= significand_bits) {
        return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(units)), -fraction_bits);
    }
    const int shift = width - significand_bits;
    auto kept = static_cast<std::uint64_t>(units >> shift);
    const wide rest = units & ((wide{1} << shift) - 1), half = wide{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
    return std::ldexp(static_cast<double>(kept), shift - fraction_bits);
}

// Returns how many binary64 values lie from a to b, two positive numbers.
std::uint64_t ulps_apart(double a, double b) {
    const std::uint64_t x = bits_of(a), y = bits_of(b);  // both positive here
    return x > y ? x - y : y - x;
}

// One verification request: how to make its values, and the exact sum for an accuracy one.
struct planned {
    std::string label;
    std::function<std::vector<double>()> values;
    std::optional<double> exact;
};

// Returns the verification requests for n values, in the order they are asked.
std::vector<planned> plan(std::int32_t n, const verification_options& o, std::uint64_t seed) {
    std::vector<planned> p;
    for (const std::int32_t s : o.workload_seeds) {
        for (const scaling how : {scaling::division, scaling::reciprocal}) {
            p.push_back({"the workload for seed " + std::to_string(s) +
                             (how == scaling::division ? ", divided" : ", multiplied"),
                         [n, s, how] { return workload_values(n, s, how); }, std::nullopt});
        }
    }
    const auto rng_for = [seed](std::uint64_t kind, std::int32_t k) {
        return std::mt19937_64(seed + kind * seed_stride + k);
    };
    for (std::int32_t k = 0; k < o.random_requests; ++k) {
        p.push_back({"random values " + std::to_string(k),
                     [=] {
                         auto r = rng_for(1, k);
                         return random_values(n, r);
                     },
                     {}});
    }
    for (std::int32_t k = 0; k < o.cancelling_requests; ++k) {
        p.push_back({"cancelling values " + std::to_string(k),
                     [=] {
                         auto r = rng_for(2, k);
                         return cancelling_values(n, r);
                     },
                     {}});
    }
    for (std::int32_t k = 0; k < o.accuracy_requests; ++k) {
        auto r = rng_for(3, k);
        p.push_back({"one large value among small ones " + std::to_string(k),
                     [=] {
                         auto again = rng_for(3, k);
                         return accuracy_values(n, again).first;
                     },
                     rounded_units(accuracy_values(n, r).second)});
    }
    return p;
}

// Asks the request of plan entry wrong (first answered answer) again, asks − 1 more times, and
// records in r the different answers it got if they are more than the first request's.
void ask_mismatch_again(verification_result& r, asker& routine, const planned& wrong, std::uint64_t answer,
                        std::int32_t asks) {
    const std::vector<request> again(static_cast<std::size_t>(std::max(asks - 1, 0)), request_of(wrong.values()));
    const std::vector<std::uint64_t> got = routine.ask(again);
    std::set<std::uint64_t> different(got.begin(), got.end());
    different.insert(answer);
    if (static_cast<std::int32_t>(different.size()) > r.distinct) {
        r.asks = std::max(asks, 1);
        r.distinct = static_cast<std::int32_t>(different.size());
    }
}

}  // namespace

std::vector<double> workload_values(std::int32_t n, std::int32_t seed, scaling how) {
    std::vector<double> table(static_cast<std::size_t>(n));
    std::uint32_t state = initial_state;
    for (double& x : table) x = scale(numerator(state = xorshift32(state)), how);
    std::vector<std::int32_t> order(table.size());
    std::iota(order.begin(), order.end(), 0);
    state = mixed_state(seed);
    for (auto count = static_cast<std::uint32_t>(n); count >= 2; --count) {
        state = xorshift32(state);
        std::swap(order[count - 1], order[state % count]);
    }
    std::vector<double> values(table.size());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = table[order[i]];
    return values;
}

request request_of(const std::vector<double>& values) {
    request r{static_cast<std::int64_t>(values.size()), {}};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (bits_of(values[i]) != bits_of(1.0)) r.items.push_back({static_cast<std::int64_t>(i), bits_of(values[i])});
    }
    return r;
}

verification_result verify_tree(const tree& t, asker& routine, const verification_options& o, std::uint64_t seed) {
    const std::vector<planned> p = plan(t.n, o, seed);
    std::vector<std::uint64_t> expected, answers;
    std::vector<request> batch;
    std::size_t listed = 0;
    const auto flush = [&] {
        const std::vector<std::uint64_t> got = routine.ask(batch);
        answers.insert(answers.end(), got.begin(), got.end());
        batch.clear();
        listed = 0;
    };
    for (std::size_t k = 0; k < p.size(); ++k) {
        const std::vector<double> values = p[k].values();
        expected.push_back(o.total ? o.total(t, values) : bits_of(evaluate(t, values)));
        batch.push_back(request_of(values));
        for (std::int32_t again = 1; k == 0 && again < o.asks; ++again) batch.push_back(batch.front());
        listed += batch.back().items.size() * (k == 0 ? static_cast<std::size_t>(std::max(o.asks, 1)) : 1);
        if (listed >= o.max_batch_values) flush();
    }
    if (!batch.empty()) flush();
    verification_result r;
    const std::size_t repeats = static_cast<std::size_t>(std::max(o.asks, 1)) - 1;
    const std::set<std::uint64_t> different(answers.begin(),
                                            answers.begin() + 1 + static_cast<std::ptrdiff_t>(repeats));
    r.asks = static_cast<std::int32_t>(repeats + 1);
    r.distinct = static_cast<std::int32_t>(different.size());
    std::uint64_t routine_worst = 0, tree_worst = 0;
    std::size_t first_mismatch = 0;
    bool all_accurate = true;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const std::uint64_t got = answers[k == 0 ? 0 : k + repeats];
        ++r.checked;
        if (got != expected[k]) {
            if (r.mismatched++ == 0) {
                first_mismatch = k;
                r.first_mismatch = p[k].label + ": the routine gave " + format_answer(got) + ", the tree's additions " +
                                   format_answer(expected[k]);
            }
        }
        if (p[k].exact) {
            routine_worst = std::max(routine_worst, ulps_apart(from_bits(got), *p[k].exact));
            tree_worst = std::max(tree_worst, ulps_apart(from_bits(expected[k]), *p[k].exact));
            all_accurate = all_accurate && std::isfinite(from_bits(got)) &&
                           ulps_apart(from_bits(got), *p[k].exact) <= accurate_ulps;
        }
    }
    if (r.mismatched > 0) {
        ask_mismatch_again(r, routine, p[first_mismatch], answers[first_mismatch == 0 ? 0 : first_mismatch + repeats],
                           o.asks);
    }
    r.accurate = o.accuracy_requests > 0 && all_accurate && tree_worst > accurate_ulps;
    r.accuracy_evidence = "on " + std::to_string(o.accuracy_requests) +
                          " requests of one value 2^33 among values from 1 to 2, "
                          "the routine's totals are at most " +
                          std::to_string(routine_worst) +
                          " units in the last place from the exact sums, the tree's additions up to " +
                          std::to_string(tree_worst);
    return r;
}

}  // namespace shufadd::reveal
