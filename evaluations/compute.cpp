// Each member's total for a seed, one rounded addition at a time, in the order its shape
// prescribes.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <utility>

#include "evaluations.h"
#include "extended.h"

namespace shufadd::evaluations {

namespace {

// The divisor of division scaling as the integer the x87 divides by; it is one exactly.
constexpr std::uint32_t integer_divisor = static_cast<std::uint32_t>(divisor);
static_assert(static_cast<double>(integer_divisor) == divisor, "the divisor must be an integer");

constexpr int scalings = 2, precisions = 2;

int index_of(scaling how) { return how == scaling::division ? 0 : 1; }
int index_of(grouping g) { return static_cast<int>(g); }

// The value tables in table order, [scaling][precision]: the binary64 values as the strict
// programs compute them, and the x87's, rounded first to its 64-bit significand and then to
// binary64 when stored.
struct value_tables {
    std::vector<double> values[scalings][precisions];
};

const value_tables& tables() {
    static const value_tables made = [] {
        value_tables t;
        for (auto& by_scaling : t.values) {
            for (auto& table : by_scaling) table.resize(N);
        }
        std::uint32_t state = initial_state;
        for (int i = 0; i < N; ++i) {
            state = xorshift32(state);
            const std::int32_t k = numerator(state);
            t.values[0][0][i] = scale(k, scaling::division);
            t.values[1][0][i] = scale(k, scaling::reciprocal);
            t.values[0][1][i] = extended::quotient(k, integer_divisor).to_double();
            t.values[1][1][i] = extended::product(k, reciprocal).to_double();
        }
        return t;
    }();
    return made;
}

// Sets order to the visiting order for seed: 0 … N−1 shuffled as the programs shuffle it.
void visiting_order(std::int32_t seed, std::vector<std::int32_t>& order) {
    order.resize(N);
    std::iota(order.begin(), order.end(), 0);
    std::uint32_t state = mixed_state(seed);
    for (std::uint32_t n = N; n >= 2; --n) {
        state = xorshift32(state);
        std::swap(order[n - 1], order[state % n]);
    }
}

// Returns the sum of v[0 … group_size(g) − 1] grouped as g prescribes, in the type Sum.
template <typename Sum>
Sum group_sum(const Sum* v, grouping g) {
    switch (g) {
        case grouping::none: return v[0];
        case grouping::pairs: return v[0] + v[1];
        case grouping::fours_chained: return ((v[0] + v[1]) + v[2]) + v[3];
        case grouping::fours_paired: return (v[0] + v[1]) + (v[2] + v[3]);
    }
    return v[0];
}

// Partial sums, all +0 at the start.
template <typename Sum>
using partials = std::array<Sum, max_partial_sums>;

// Halves lanes 0 … lanes−1 of p down to p[0]: lane l += lane l + half, repeatedly.
template <typename Sum>
void halve(partials<Sum>& p, int lanes) {
    for (int half = lanes / 2; half >= 1; half /= 2) {
        for (int l = 0; l < half; ++l) p[l] = p[l] + p[l + half];
    }
}

// Returns total + items[from … count−1], added in order.
template <typename Sum, typename Items>
Sum add_tail(Sum total, const Items& items, int from, int count) {
    for (int i = from; i < count; ++i) total = total + items(i);
    return total;
}

// Returns the lanes shape's total of items 0 … count−1: L × V round-robin partial sums over
// the first whole steps, vectors chained, lanes halved, then the rest in order.
template <typename Sum, typename Items>
Sum lanes_total(const Items& items, int count, int lanes, int vectors) {
    const int step = lanes * vectors;
    const int covered = count - count % step;
    partials<Sum> p{};
    for (int base = 0; base < covered; base += step) {
        for (int j = 0; j < step; ++j) p[j] = p[j] + items(base + j);
    }
    for (int v = 1; v < vectors; ++v) {
        for (int l = 0; l < lanes; ++l) p[l] = p[l] + p[v * lanes + l];
    }
    halve(p, lanes);
    return add_tail(p[0], items, covered, count);
}

// Returns the blocks shape's total: each step one vector of L lanes adds (b0 + b1), two
// consecutive L-item blocks; lanes halved, then the rest in order.
template <typename Sum, typename Items>
Sum blocks_total(const Items& items, int count, int lanes) {
    const int step = 2 * lanes;
    const int covered = count - count % step;
    partials<Sum> p{};
    for (int base = 0; base < covered; base += step) {
        for (int l = 0; l < lanes; ++l) p[l] = p[l] + (items(base + l) + items(base + lanes + l));
    }
    halve(p, lanes);
    return add_tail(p[0], items, covered, count);
}

// Returns e's total over items 0 … count−1 in the type Sum.
template <typename Sum, typename Items>
Sum shaped_total(const evaluation& e, const Items& items, int count) {
    switch (e.form) {
        case shape::sequential: return add_tail(Sum{}, items, 0, count);
        case shape::lanes: return lanes_total<Sum>(items, count, e.lanes, e.vectors);
        case shape::blocks: return blocks_total<Sum>(items, count, e.lanes);
    }
    return Sum{};
}

// Returns e's total over items, added in the type Sum.
template <typename Sum>
Sum total_of(const evaluation& e, std::span<const Sum> items) {
    const Sum* const data = items.data();
    return shaped_total<Sum>(e, [data](int i) { return data[i]; }, static_cast<int>(items.size()));
}

// Sets items to the sums of consecutive values grouped as g prescribes.
template <typename Sum>
void group(const std::vector<Sum>& values, grouping g, std::vector<Sum>& items) {
    const int size = group_size(g);
    items.resize(values.size() / size);
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = group_sum(values.data() + i * size, g);
}

std::uint64_t bits_of(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace

void prepared_seed::prepare(std::int32_t seed) {
    seed_ = seed;
    visiting_order(seed, order_);
    const auto& t = tables();
    for (int s = 0; s < scalings; ++s) {
        auto& values = items_[s][index_of(grouping::none)];
        auto& x87_values = x87_values_[s];
        values.resize(N);
        x87_values.resize(N);
        for (int i = 0; i < N; ++i) {
            values[i] = t.values[s][0][order_[i]];
            x87_values[i] = extended::from_double(t.values[s][1][order_[i]]);
        }
        for (const grouping g : {grouping::pairs, grouping::fours_chained, grouping::fours_paired}) {
            group(values, g, items_[s][index_of(g)]);
        }
    }
}

std::span<const double> prepared_seed::items(scaling how, grouping g) const {
    return items_[index_of(how)][index_of(g)];
}

std::span<const extended> prepared_seed::x87_values(scaling how) const { return x87_values_[index_of(how)]; }

double total(const evaluation& e, const prepared_seed& seed) {
    return e.accumulation == precision::x87 ? total_of(e, seed.x87_values(e.value_scaling)).to_double()
                                            : total_of(e, seed.items(e.value_scaling, e.groups));
}

std::uint64_t total_bits(const evaluation& e, const prepared_seed& seed) { return bits_of(total(e, seed)); }

search_result search(std::span<const observation> observed, std::span<const evaluation> candidates) {
    search_result result;
    std::vector<evaluation> alive(candidates.begin(), candidates.end());
    if (!alive.empty()) result.nearest = alive.front();
    prepared_seed seed(0);
    for (std::size_t k = 0; k < observed.size(); ++k) {
        seed.prepare(observed[k].seed);
        std::vector<evaluation> kept;
        for (const evaluation& e : alive) {
            if (total_bits(e, seed) == observed[k].bits) kept.push_back(e);
        }
        if (kept.empty()) {
            if (!alive.empty()) {
                result.nearest = alive.front();
                result.nearest_run = k;
                result.nearest_miss = observed[k].seed;
            }
            return result;
        }
        alive = std::move(kept);
    }
    result.reproducing = std::move(alive);
    result.nearest = result.reproducing.empty() ? result.nearest : result.reproducing.front();
    result.nearest_run = observed.size();
    return result;
}

}  // namespace shufadd::evaluations
