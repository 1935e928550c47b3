// The verification requests, the tree's totals for them, and the comparison.
#include "reveal/verify.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <utility>

#include "reveal/checks.h"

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
// Requests telling trees apart: the kind their seeds are drawn with, the most drawn, and the
// large value's exponent (from separating_large_least, over separating_large_span).
constexpr std::uint64_t separating_kind = 4;
// The kind the seeds of the requests added on few values are drawn with.
constexpr std::uint64_t scaled_kind = 5;
// The kind the seeds of the steered requests are drawn with.
constexpr std::uint64_t steered_kind = 6;
constexpr std::uint64_t max_separating_draws = 4096;
constexpr std::int32_t separating_large_least = 20;
constexpr std::uint64_t separating_large_span = 40;
// Their other values: ±2^e × (1 + a random fraction), e one of like_span exponents around 0.
constexpr std::uint64_t like_span = 5;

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

// Returns n values of magnitude 1 to 2, each of the sign that brings the running sum (in index
// order, or from the last value when backward) toward zero.
std::vector<double> steered_values(std::int32_t n, std::mt19937_64& rng, bool backward) {
    std::vector<double> v(static_cast<std::size_t>(n));
    double running = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const std::size_t i = backward ? v.size() - 1 - k : k;
        const double x = 1.0 + std::ldexp(static_cast<double>(rng() & fraction_mask), -fraction_bits);
        v[i] = running > 0 || (running == 0 && (rng() & 1) != 0) ? -x : x;
        running += v[i];
    }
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

std::vector<double> separating_candidate(std::int32_t n, std::mt19937_64& rng, std::uint64_t draw);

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
    // On few values, more: of like magnitude, where trees differ most often, every other one
    // with a large value and its negation (nearly cancelling) among them.
    const std::int32_t scaled = std::min(o.most_scaled_requests, o.scaled_values / std::max(n, 1));
    const std::int32_t more = std::max(0, scaled - o.random_requests) + std::max(0, scaled - o.cancelling_requests);
    for (std::int32_t k = 0; k < more; ++k) {
        p.push_back({std::string(k % 2 == 0 ? "values of like magnitude " : "values nearly cancelling ") +
                         std::to_string(k / 2),
                     [=] {
                         auto r = rng_for(scaled_kind, k);
                         return separating_candidate(n, r, static_cast<std::uint64_t>(k));
                     },
                     {}});
    }
    for (std::int32_t k = 0; k < o.steered_requests; ++k) {
        p.push_back({"values steering the running sum " +
                         std::string(k % 2 == 0 ? "in index order " : "from the last ") + std::to_string(k / 2),
                     [=] {
                         auto r = rng_for(steered_kind, k);
                         return steered_values(n, r, k % 2 == 1);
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

// Every binary tree of a few values: for each subset of them (a mask), its trees, each a split
// of the subset into the part holding its lowest value and the rest, and a tree of each part.
class every_tree {
public:
    explicit every_tree(std::int32_t n) : trees_(std::size_t{1} << n) {
        for (std::uint32_t mask = 1; mask < trees_.size(); ++mask) {
            if (std::has_single_bit(mask)) {
                trees_[mask].push_back({0, static_cast<std::uint32_t>(std::countr_zero(mask)), 0});
                continue;
            }
            const std::uint32_t low = mask & (~mask + 1);
            for (std::uint32_t part = (mask - 1) & mask; part != 0; part = (part - 1) & mask) {
                if ((part & low) == 0) continue;
                const std::uint32_t rest = mask ^ part;
                for (std::uint32_t i = 0; i < trees_[part].size(); ++i) {
                    for (std::uint32_t j = 0; j < trees_[rest].size(); ++j) trees_[mask].push_back({part, i, j});
                }
            }
        }
    }

    // Returns the total of every tree of all n values on values, in binary64.
    std::vector<double> totals(const std::vector<double>& values) const {
        std::vector<std::vector<double>> at(trees_.size());
        for (std::uint32_t mask = 1; mask < trees_.size(); ++mask) {
            at[mask].reserve(trees_[mask].size());
            for (const split& s : trees_[mask]) {
                at[mask].push_back(s.part == 0 ? values[s.left] : at[s.part][s.left] + at[mask ^ s.part][s.right]);
            }
        }
        return std::move(at.back());
    }

private:
    struct split {
        std::uint32_t part;         // the part holding the lowest value; 0 for a lone value
        std::uint32_t left, right;  // the trees of the part and of the rest (a lone value: its index)
    };
    std::vector<std::vector<split>> trees_;
};

// Returns ordinary values on which trees differ: random values of like magnitude, or two of
// them a large value and its negation among them, as draw says.
std::vector<double> separating_candidate(std::int32_t n, std::mt19937_64& rng, std::uint64_t draw) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) {
        const std::uint64_t sign = rng() & 1;
        const auto biased = static_cast<std::uint64_t>(exponent_bias + static_cast<std::int32_t>(rng() % like_span) -
                                                       static_cast<std::int32_t>(like_span / 2));
        x = from_bits(sign << sign_bit | biased << fraction_bits | (rng() & fraction_mask));
    }
    if (draw % 2 == 1) {
        const std::size_t a = rng() % v.size(), b = (a + 1 + rng() % (v.size() - 1)) % v.size();
        v[a] = std::ldexp(1.0 + std::ldexp(static_cast<double>(rng() & fraction_mask), -fraction_bits),
                          static_cast<int>(rng() % separating_large_span) + separating_large_least);
        v[b] = -v[a];
        if (draw % 4 == 3) v[b] = std::nextafter(v[b], 0.0);
    }
    return v;
}

// Returns the values of requests to add to plan p so that every tree of t's values other than t
// gives another total than t's on separations of the requests (at most max_separating_draws
// tried).
std::vector<std::vector<double>> separating_values(const tree& t, const std::vector<planned>& p,
                                                   const verification_options& o, std::uint64_t seed) {
    const every_tree all(t.n);
    std::vector<std::int32_t> told;  // each tree: requests on which its total differs from t's
    std::size_t left = SIZE_MAX;     // trees told on fewer than o.separations requests (not yet counted)
    // Counts the trees values tell from t; returns whether they tell one still needed.
    const auto tell = [&](const std::vector<double>& values) {
        const std::vector<double> totals = all.totals(values);
        if (told.empty()) told.assign(totals.size(), 0);
        const std::uint64_t mine = bits_of(evaluate(t, values));
        bool needed = false;
        left = 0;
        for (std::size_t i = 0; i < totals.size(); ++i) {
            if (bits_of(totals[i]) != mine && told[i] < o.separations) {
                ++told[i];
                needed = true;
            }
            left += told[i] < o.separations ? 1 : 0;
        }
        return needed;
    };
    for (const planned& entry : p) {
        tell(entry.values());
        if (left <= 1) return {};  // t alone is never told from itself
    }
    std::vector<std::vector<double>> added;
    std::mt19937_64 rng(seed + separating_kind * seed_stride);
    for (std::uint64_t draw = 0; draw < max_separating_draws && left > 1; ++draw) {
        std::vector<double> values = separating_candidate(t.n, rng, draw);
        if (tell(values)) added.push_back(std::move(values));
    }
    return added;
}

// Returns the requests separating_values gives, each found once for a tree, its plan and seed:
// the outputs of a routine of many totals, revealed side by side, mostly share one tree.
std::vector<planned> separating_requests(const tree& t, const std::vector<planned>& p, const verification_options& o,
                                         std::uint64_t seed) {
    static std::mutex guard;
    static std::map<std::vector<std::uint64_t>, std::vector<std::vector<double>>> found;
    // What the plan is made from (t.n is in the tree's additions), and the tree.
    std::vector<std::uint64_t> key = {seed, p.size()};
    for (const std::int32_t x : {o.random_requests, o.cancelling_requests, o.steered_requests, o.scaled_values,
                                 o.most_scaled_requests, o.accuracy_requests, o.separations}) {
        key.push_back(static_cast<std::uint64_t>(x));
    }
    for (const std::int32_t s : o.workload_seeds) key.push_back(static_cast<std::uint64_t>(s));
    for (const auto& [a, b] : canonical(t).additions) {
        key.push_back(static_cast<std::uint64_t>(a));
        key.push_back(static_cast<std::uint64_t>(b));
    }
    std::vector<std::vector<double>> values;
    {
        const std::lock_guard<std::mutex> hold(guard);
        auto at = found.find(key);
        if (at == found.end()) at = found.emplace(key, separating_values(t, p, o, seed)).first;
        values = at->second;
    }
    std::vector<planned> added;
    for (std::vector<double>& v : values) {
        added.push_back({"values telling the tree from another of " + std::to_string(t.n) + " values " +
                             std::to_string(added.size()),
                         [v = std::move(v)] { return v; }, std::nullopt});
    }
    return added;
}

// Returns the order the plan's entries are asked in: each once, the first asks times and every
// repeat_every-th twice in all, each repeat placed later, among other requests.
std::vector<std::size_t> asking_order(std::size_t planned_count, const verification_options& o) {
    if (planned_count == 0) return {};
    std::vector<std::vector<std::size_t>> after(planned_count);  // repeats asked after each entry
    const auto asks_of_first = static_cast<std::size_t>(std::max(o.asks, 1));
    for (std::size_t j = 1; j < asks_of_first; ++j) {
        after[std::min(planned_count - 1, j * planned_count / asks_of_first)].push_back(0);
    }
    const auto every = static_cast<std::size_t>(std::max(o.repeat_every, 1));
    for (std::size_t k = every; k < planned_count; k += every) {
        after[std::min(planned_count - 1, k + (planned_count - k) / 2)].push_back(k);
    }
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < planned_count; ++k) {
        order.push_back(k);
        order.insert(order.end(), after[k].begin(), after[k].end());
    }
    return order;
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
    std::vector<planned> p = plan(t.n, o, seed);
    verification_result r;
    if (t.n <= o.enumerated_values && !o.total) {  // every tree's additions in binary64
        std::vector<planned> more = separating_requests(t, p, o, seed);
        r.separating = static_cast<std::int32_t>(more.size());
        // Before the accuracy requests, which stay last.
        p.insert(p.end() - o.accuracy_requests, std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
    }
    const std::vector<std::size_t> order = asking_order(p.size(), o);
    std::vector<std::uint64_t> expected(p.size()), answers;
    // A request is made again from its values when it is asked again: on many values the
    // requests of a whole plan would take gigabytes.
    std::vector<request> batch;
    std::size_t listed = 0;
    const auto flush = [&] {
        const std::vector<std::uint64_t> got = routine.ask(batch);
        answers.insert(answers.end(), got.begin(), got.end());
        batch.clear();
        listed = 0;
    };
    std::vector<bool> made(p.size(), false);
    for (const std::size_t k : order) {
        const std::vector<double> values = p[k].values();
        if (!made[k]) {
            expected[k] = o.total ? o.total(t, values) : bits_of(evaluate(t, values));
            made[k] = true;
        }
        batch.push_back(request_of(values));
        listed += batch.back().items.size() + 1;
        if (listed >= o.max_batch_values) flush();
    }
    if (!batch.empty()) flush();
    std::vector<std::uint64_t> got(p.size());
    std::vector<std::set<std::uint64_t>> different(p.size());
    std::vector<std::int32_t> asked(p.size(), 0);
    for (std::size_t j = 0; j < order.size(); ++j) {
        const std::size_t k = order[j];
        if (asked[k]++ == 0) got[k] = answers[j];
        different[k].insert(answers[j]);
    }
    if (p.empty()) return r;
    std::size_t most = 0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        if (different[k].size() > different[most].size()) most = k;
    }
    r.asks = asked[most];
    r.distinct = static_cast<std::int32_t>(different[most].size());
    if (r.distinct > 1) {
        r.varying = std::to_string(r.asks) + " asks of one request (" + p[most].label + ") gave " +
                    std::to_string(r.distinct) + " different answers (" + format_answer(*different[most].begin()) +
                    " and " + format_answer(*std::next(different[most].begin())) + ")";
    }
    std::uint64_t routine_worst = 0, tree_worst = 0;
    std::size_t first_mismatch = 0;
    bool all_accurate = true;
    for (std::size_t k = 0; k < p.size(); ++k) {
        ++r.checked;
        if (got[k] != expected[k]) {
            if (r.mismatched++ == 0) {
                first_mismatch = k;
                r.first_mismatch = p[k].label + ": the routine gave " + format_answer(got[k]) +
                                   ", the tree's additions " + format_answer(expected[k]);
            }
        }
        if (p[k].exact) {
            routine_worst = std::max(routine_worst, ulps_apart(from_bits(got[k]), *p[k].exact));
            tree_worst = std::max(tree_worst, ulps_apart(from_bits(expected[k]), *p[k].exact));
            all_accurate = all_accurate && std::isfinite(from_bits(got[k])) &&
                           ulps_apart(from_bits(got[k]), *p[k].exact) <= accurate_ulps;
        }
    }
    if (r.mismatched > 0 && r.distinct == 1) {
        // The first mismatch asked again, spread over rounds: a changing routine shows.
        const request mismatched = request_of(p[first_mismatch].values());
        const repeat_result again =
            ask_again(routine, std::span(&mismatched, 1), std::span(&got[first_mismatch], 1), o.asks, 1, o.pauses);
        if (again.distinct > 1) {
            r.asks = again.asks;
            r.distinct = again.distinct;
            r.varying = std::to_string(again.asks) + " asks of one request (" + p[first_mismatch].label + ") gave " +
                        std::to_string(again.distinct) + " different answers (" + format_answer(again.first) + " and " +
                        format_answer(again.other) + ")";
        }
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
