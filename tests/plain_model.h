// An independent, straightforward evaluation of every binary64 member from the plain model's
// values: each shape's partial sums, its tail and its split written out directly, for comparing
// with the family's own computation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "evaluations/evaluations.h"
#include "reference/reference.h"

namespace testing_support::plain {

using shufadd::scaling;
using shufadd::evaluations::evaluation;
using shufadd::evaluations::grouping;
using shufadd::evaluations::shape;
using shufadd::evaluations::split;
using shufadd::evaluations::tail;

// Returns lanes[0] after adding the upper half of the lanes to the lower half until `to` are left.
inline std::vector<double> plain_halving(std::vector<double> lanes, std::size_t to = 1) {
    while (lanes.size() > to) {
        const std::size_t half = lanes.size() / 2;
        for (std::size_t l = 0; l < half; ++l) lanes[l] = lanes[l + half] + lanes[l];
        lanes.resize(half);
    }
    return lanes;
}

// Returns t with the pass of four values at x[v …] added as the member's pass prescribes.
inline double plain_pass(const evaluation& e, double t, const std::vector<double>& x, std::size_t v) {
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
        case grouping::arrivals_121:  // their golden lines come from the simulation
        case grouping::arrivals_rising:
        case grouping::none:
            break;
    }
    return t + x[v];
}

// Returns the ranges that halving x `times` times makes, each left half the shorter.
inline std::vector<std::vector<double>> plain_halved(const std::vector<double>& x, int times) {
    if (times == 0) return {x};
    const auto middle = x.begin() + static_cast<std::ptrdiff_t>(x.size() / 2);
    std::vector<std::vector<double>> ranges = plain_halved(std::vector<double>(x.begin(), middle), times - 1);
    for (auto& r : plain_halved(std::vector<double>(middle, x.end()), times - 1)) ranges.push_back(r);
    return ranges;
}

// Returns the ranges shape's sum: one running total, each range's passes from its start.
inline double plain_ranges_total(const evaluation& e, const std::vector<double>& x) {
    double t = 0.0;
    for (const std::vector<double>& range : plain_halved(x, e.halvings)) {
        std::size_t v = 0;
        for (; v + 4 <= range.size(); v += 4) t = plain_pass(e, t, range, v);
        for (; v < range.size(); ++v) t += range[v];
    }
    return t;
}

// A shape's lanes once its whole steps are added (its vectors added lane by lane), and the
// values those steps leave over, in order.
struct plain_steps {
    std::vector<double> lanes;
    std::vector<double> rest;
};

// Returns the values per item of e: 1, or 4 for a pass.
inline std::size_t plain_per_item(const evaluation& e) { return e.pass == grouping::none ? 1 : 4; }

// Returns the values of x after the first `steps` steps of per_step items of per_item values.
inline std::vector<double> plain_left_over(const std::vector<double>& x, std::size_t steps, std::size_t per_step,
                                           std::size_t per_item) {
    return std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(steps * per_step * per_item), x.end());
}

// Returns the blocks shape's lanes over x: each step adds two L-item blocks, lane by lane.
inline plain_steps plain_block_steps(const evaluation& e, const std::vector<double>& x) {
    const std::size_t per_item = plain_per_item(e);
    const std::size_t L = static_cast<std::size_t>(e.lanes);
    // An item's value: a value, or a pass summed on its own (0 + pass).
    const auto value = [&](std::size_t i) { return plain_pass(e, 0.0, x, i * per_item); };
    const std::size_t per_step = 2 * L, steps = x.size() / per_item / per_step;
    std::vector<double> lanes(L, 0.0);
    for (std::size_t s = 0; s < steps; ++s) {
        for (std::size_t l = 0; l < L; ++l) lanes[l] += value(s * per_step + l) + value(s * per_step + L + l);
    }
    return {lanes, plain_left_over(x, steps, per_step, per_item)};
}

// Returns the lanes of the sequential or lanes shape over x: V vectors of L lanes, then the
// vectors added lane by lane (one total for seq).
inline plain_steps plain_vector_steps(const evaluation& e, const std::vector<double>& x) {
    const std::size_t per_item = plain_per_item(e);
    const std::size_t L = static_cast<std::size_t>(e.lanes);
    const std::size_t V = static_cast<std::size_t>(e.vectors);
    const std::size_t per_step = L * V, steps = x.size() / per_item / per_step;
    // Partial sum (vector v, lane l) takes item i when i / L mod V == v and i mod L == l.
    std::vector<std::vector<double>> vec(V, std::vector<double>(L, 0.0));
    for (std::size_t i = 0; i < steps * per_step; ++i) {
        double& t = vec[(i / L) % V][i % L];
        t = plain_pass(e, t, x, i * per_item);
    }
    std::vector<double> lanes = vec[0];
    for (std::size_t v = 1; v < V; ++v) {
        for (std::size_t l = 0; l < L; ++l) lanes[l] = lanes[l] + vec[v][l];
    }
    return {lanes, plain_left_over(x, steps, per_step, per_item)};
}

// The tails, one function each: each returns the total of the lanes with the values left over, r.

// Returns the total of th: the lanes halved once, one half-width step on r, halved.
inline double plain_half_vector_tail(const std::vector<double>& lanes, const std::vector<double>& r) {
    const std::size_t L = lanes.size();
    std::vector<double> half = plain_halving(lanes, L / 2);
    for (std::size_t l = 0; l < L / 2; ++l) half[l] = half[l] + (r[l] + r[L / 2 + l]);
    return plain_halving(half)[0];
}

// Returns the total of tp: the lanes halved, plus r summed pairwise.
inline double plain_pairwise_tail(const std::vector<double>& lanes, const std::vector<double>& r) {
    std::vector<double> sums = r;
    while (sums.size() > 1) {
        std::vector<double> next;
        for (std::size_t i = 0; i < sums.size(); i += 2) next.push_back(sums[i] + sums[i + 1]);
        sums = next;
    }
    return plain_halving(lanes)[0] + sums[0];
}

// Returns the total of te: the lanes halved, plus the 4 passes of r by a 2-lane epilogue.
inline double plain_pass_epilogue_tail(const std::vector<double>& lanes, const std::vector<double>& r) {
    double lane[2];
    for (int l = 0; l < 2; ++l) {
        lane[l] = r[4 * l] + r[4 * (l + 2)];
        for (int j = 1; j < 4; ++j) lane[l] = lane[l] + (r[4 * l + j] + r[4 * (l + 2) + j]);
    }
    return plain_halving(lanes)[0] + (lane[0] + lane[1]);
}

// Returns the total of tr: the 16 values of r regrouped, the halved lanes added last.
inline double plain_regrouped_tail(const std::vector<double>& lanes, const std::vector<double>& r) {
    double a = (r[0] + r[1]) + (r[2] + r[3]);
    a = a + ((r[4] + r[5]) + r[6]);
    a = a + ((r[7] + r[8]) + r[9]);
    a = a + ((r[10] + r[11]) + r[12]);
    a = a + ((r[13] + r[14]) + r[15]);
    return a + plain_halving(lanes)[0];
}

// Returns the total of lc: the lanes added in order, then r in order.
inline double plain_lanes_in_order_tail(const std::vector<double>& lanes, const std::vector<double>& r) {
    double total = lanes[0];
    for (std::size_t l = 1; l < lanes.size(); ++l) total += lanes[l];
    for (const double v : r) total += v;
    return total;
}

// Returns the total of tx: the lanes halved, each pass of r added as (a + c) + (b + d), the rest in order.
inline double plain_pass_remainder_tail(const std::vector<double>& lanes, const std::vector<double>& r) {
    double total = plain_halving(lanes)[0];
    std::size_t v = 0;
    for (; v + 4 <= r.size(); v += 4) total += (r[v] + r[v + 2]) + (r[v + 1] + r[v + 3]);
    for (; v < r.size(); ++v) total += r[v];
    return total;
}

// Returns the total with no tail: the lanes halved, then r in order.
inline double plain_in_order_tail(const std::vector<double>& lanes, const std::vector<double>& r) {
    double total = plain_halving(lanes)[0];
    for (const double v : r) total += v;
    return total;
}

// Returns the total of steps with e's tail.
inline double plain_tail_total(const evaluation& e, const plain_steps& steps) {
    switch (e.rest) {
        case tail::half_vector:
            return plain_half_vector_tail(steps.lanes, steps.rest);
        case tail::pairwise:
            return plain_pairwise_tail(steps.lanes, steps.rest);
        case tail::pass_epilogue:
            return plain_pass_epilogue_tail(steps.lanes, steps.rest);
        case tail::regrouped:
            return plain_regrouped_tail(steps.lanes, steps.rest);
        case tail::lanes_in_order:
            return plain_lanes_in_order_tail(steps.lanes, steps.rest);
        case tail::half_width:   // a team's threads' epilogue: its golden lines come from the simulation
        case tail::eigen_redux:  // Eigen's redux: its golden lines come from the simulation
        case tail::pass_remainder:
            return plain_pass_remainder_tail(steps.lanes, steps.rest);
        case tail::in_order:
            break;
    }
    return plain_in_order_tail(steps.lanes, steps.rest);
}

// Returns the sum of the member's shape over the values x (a whole sequence, or one lane total's).
inline double plain_shape_total(const evaluation& e, const std::vector<double>& x) {
    if (e.form == shape::ranges) return plain_ranges_total(e, x);
    return plain_tail_total(e, e.form == shape::blocks ? plain_block_steps(e, x) : plain_vector_steps(e, x));
}

// Returns the values of the plain model's table for how, in the visiting order for seed.
inline std::vector<double> plain_visited(scaling how, std::int32_t seed) {
    const auto& t = reference::value_tables();
    const auto& values = how == scaling::division ? t.divided : t.reciprocal;
    std::vector<double> x;
    for (const int i : reference::shuffled(seed)) x.push_back(values[i]);
    return x;
}

// Returns the member's total of the visited values x.
inline double plain_total(const evaluation& e, const std::vector<double>& x) {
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

}  // namespace testing_support::plain
