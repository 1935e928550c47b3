#include "sweep/summary.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/error.h"
#include "evaluations/exact_sum.h"

namespace shufadd::sweep {

namespace {

// Unit roundoff of binary64: the largest relative error of one rounded addition.
constexpr double unit_roundoff = 0x1p-53;
// Added on top of the error bound, so that the rounding of its own computation and of a
// line's distance can never refuse a line the bound allows.
constexpr double bound_slack = 2;
// Seeds whose lines go into the fingerprint: both ends of the range, zero, −1, the seed of the
// usage example, and the seed whose mixed state is 0 (the shuffle then becomes a rotation).
constexpr std::int32_t fingerprint_seeds[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 7, zero_state_seed,
                                              std::numeric_limits<std::int32_t>::max()};

// Returns a bound on the error of any sum of values in any order or grouping: N − 1 rounded
// additions err by at most γ(N−1) · Σ|v|, with γ(k) = k·u / (1 − k·u).
double error_bound(const std::vector<double>& values) {
    double magnitudes = 0;
    for (const double v : values) magnitudes += std::fabs(v);
    const double k = static_cast<double>(values.size() - 1);
    return bound_slack * magnitudes * (k * unit_roundoff / (1 - k * unit_roundoff));
}

void add_line(line_counts& counts, std::uint64_t line, const line_stats& stats) {
    auto [it, inserted] = counts.try_emplace(line, stats);
    if (!inserted) {
        it->second.count += stats.count;
        it->second.first_seed = std::min(it->second.first_seed, stats.first_seed);
    }
}

}  // namespace

std::vector<seed_range> sorted_disjoint(std::vector<seed_range> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const seed_range& x, const seed_range& y) { return x.first < y.first; });
    std::vector<seed_range> joined;
    for (const auto& r : ranges) {
        if (!joined.empty() && r.first <= joined.back().last) {
            throw work_error("", "seeds " + std::to_string(r.first) + " … " +
                                     std::to_string(std::min(r.last, joined.back().last)) + " are swept twice");
        }
        if (!joined.empty() && r.first == joined.back().last + 1) {
            joined.back().last = r.last;
        } else {
            joined.push_back(r);
        }
    }
    return joined;
}

fingerprint fingerprint_of(const shared_tables& tables) {
    fingerprint identity{{std::bit_cast<std::uint64_t>(evaluations::correctly_rounded_sum(tables.divided)),
                          std::bit_cast<std::uint64_t>(evaluations::correctly_rounded_sum(tables.reciprocal))},
                         {}};
    std::vector<std::int32_t> order(N);
    for (const std::int32_t seed : fingerprint_seeds) {
        identity.seeds.emplace_back(seed, lines_of_seed(tables, seed, order.data()));
    }
    return identity;
}

line_bounds line_bounds_of(const shared_tables& tables) {
    return {error_bound(tables.divided), error_bound(tables.reciprocal)};
}

void summary::add(std::int32_t seed, const seed_lines& lines) {
    ++seeds;
    agreeing += lines.strict == lines.relaxed ? 1 : 0;
    add_line(strict, lines.strict, {1, seed});
    add_line(relaxed, lines.relaxed, {1, seed});
}

void summary::add_counts(const summary& other) {
    seeds += other.seeds;
    agreeing += other.agreeing;
    for (const auto& [line, stats] : other.strict) add_line(strict, line, stats);
    for (const auto& [line, stats] : other.relaxed) add_line(relaxed, line, stats);
}

distance_stats distances(const line_counts& lines, std::uint64_t exact) {
    distance_stats d;
    d.min = std::numeric_limits<std::int64_t>::max();
    d.max = std::numeric_limits<std::int64_t>::min();
    double weighted = 0;
    std::uint64_t total = 0;
    for (const auto& [line, stats] : lines) {
        const std::int64_t distance = ulp_distance(line, exact);
        d.histogram[distance] += stats.count;
        weighted += static_cast<double>(distance) * static_cast<double>(stats.count);
        total += stats.count;
        if (distance < d.min || (distance == d.min && stats.first_seed < d.first_seed_at_min)) {
            d.min = distance;
            d.first_seed_at_min = stats.first_seed;
        }
        if (distance > d.max || (distance == d.max && stats.first_seed < d.first_seed_at_max)) {
            d.max = distance;
            d.first_seed_at_max = stats.first_seed;
        }
    }
    d.mean = weighted / static_cast<double>(total);
    return d;
}

void merge_into(summary& a, const summary& b) {
    std::vector<seed_range> ranges = a.ranges;
    ranges.insert(ranges.end(), b.ranges.begin(), b.ranges.end());
    ranges = sorted_disjoint(std::move(ranges));
    const double seconds = a.seconds + b.seconds;
    if (!std::isfinite(seconds))
        throw work_error("", "the times of the sweeps add up beyond the largest number of seconds");
    a.ranges = std::move(ranges);
    a.add_counts(b);
    a.seconds = seconds;
}

}  // namespace shufadd::sweep
