// The one coding of each plain member's shape: the additions its split, pass, shape and tail
// make, written once over any kind of sum. Over binary64 (or extended) values it gives a member's
// total for a seed, one rounded addition at a time (compute.cpp); over the ids of additions it
// gives the member's tree of additions for any count of values (reveal/family.cpp).
//
// Sum is a value type with Sum{} the empty sum (+0, or no addition yet) and a + b one addition.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "evaluations/evaluations.h"
#include "evaluations/extended.h"
#include "evaluations/grammar.h"

namespace shufadd::evaluations::coding {

// Most values the pairwise tail tp sums: a shape's partial sums.
inline constexpr int max_pairwise_tail = max_partial_sums;

// Returns whether the tail rest takes `left` values after the partial sums of a shape with the
// given lanes: th L values, tp 1, 2, 4 … 64, te and tr 16, tx a pass or more; the others any.
constexpr bool tail_fits(tail rest, int left, int lanes) {
    switch (rest) {
        case tail::half_vector:
            return left == lanes;
        case tail::pairwise:
            return grammar::power_of_two(left) && left <= max_pairwise_tail;
        case tail::pass_epilogue:
        case tail::regrouped:
            return left == grammar::pass_tail_values;
        case tail::pass_remainder:
            return left >= grammar::pass_values;
        case tail::lanes_in_order:
        case tail::half_width:
        case tail::eigen_redux:
        case tail::in_order:
            break;
    }
    return true;
}

using grammar::pass_values;
using grammar::split_lanes;
// Lanes of the g4p vector epilogue; each takes every other of the last passes.
constexpr int epilogue_lanes = 2;
// The regrouped scalar tail: the values it takes, the first group (summed pairwise), and
// the groups after it (((a + b) + c) added to the running sum).
constexpr int regrouped_values = 16;
constexpr int regrouped_first = 4;
constexpr int regrouped_group = 3;

// The values one shape adds: data[i × stride] for i < count (every value, or the values of
// one lane total of a split).
template <typename Sum>
struct sequence {
    const Sum* data;
    int stride;
    int count;

    const Sum& operator[](int i) const { return data[static_cast<std::ptrdiff_t>(i) * stride]; }
};

// The items a shape distributes: the values, or the passes of four.
template <typename Sum>
struct items {
    sequence<Sum> values;
    grouping pass;

    // Clang's regrouped arrivals (a121, aU) take the values one by one as items; the shape groups them.
    int per_item() const {
        return pass == grouping::none || pass == grouping::arrivals_121 || pass == grouping::arrivals_rising
                   ? 1
                   : pass_values;
    }
    int size() const { return values.count / per_item(); }

    // Returns item i as one value: the value, or the sum of a pass that a g4c or g4p pass adds.
    Sum value(int i) const {
        if (per_item() == 1) return values[i];
        const int v = i * pass_values;
        const Sum &a = values[v], &b = values[v + 1], &c = values[v + 2], &d = values[v + 3];
        return pass == grouping::fours_chained ? ((a + b) + c) + d : (a + b) + (c + d);
    }

    // Returns the partial sum t with item i added as the pass prescribes.
    Sum add(const Sum& t, int i) const {
        switch (pass) {
            case grouping::one_two_one: {
                const int v = i * pass_values;
                return ((t + values[v]) + (values[v + 1] + values[v + 2])) + values[v + 3];
            }
            case grouping::two_two: {
                const int v = i * pass_values;
                return (t + (values[v] + values[v + 1])) + (values[v + 2] + values[v + 3]);
            }
            default:
                return t + value(i);
        }
    }
};

// Partial sums, all +0 at the start.
template <typename Sum>
using partials = std::array<Sum, max_partial_sums>;

// Halves lanes 0 … lanes−1 of p down to `to` lanes: lane l += lane l + half, repeatedly.
template <typename Sum>
void halve(partials<Sum>& p, int lanes, int to = 1) {
    for (int half = lanes / 2; half >= to; half /= 2) {
        for (int l = 0; l < half; ++l) p[l] = p[l] + p[l + half];
    }
}

// Returns r[0 … count−1] summed pairwise, (r0 + r1) + (r2 + r3) …, for count a power of two.
template <typename Sum>
Sum pairwise_sum(const sequence<Sum>& s, int first, int count) {
    std::array<Sum, max_partial_sums> r;
    for (int i = 0; i < count; ++i) r[i] = s[first + i];
    for (; count > 1; count /= 2) {
        for (int i = 0; i < count / 2; ++i) r[i] = r[2 * i] + r[2 * i + 1];
    }
    return r[0];
}

// The tails, one function each: each returns the total once the tail has added the values
// s[first …] to the partial sums p of a shape with the given lanes.

// Returns the total with the lanes halved, then the values left over added in order (tail none).
template <typename Sum>
Sum in_order_tail(partials<Sum>& p, int lanes, const sequence<Sum>& s, int first) {
    halve(p, lanes);
    Sum total = p[0];
    for (int i = first; i < s.count; ++i) total = total + s[i];
    return total;
}

// Returns the total of th: the lanes halved once, one half-width step on the L values left, halved.
template <typename Sum>
Sum half_vector_tail(partials<Sum>& p, int lanes, const sequence<Sum>& s, int first) {
    halve(p, lanes, lanes / 2);
    for (int l = 0; l < lanes / 2; ++l) p[l] = p[l] + (s[first + l] + s[first + lanes / 2 + l]);
    halve(p, lanes / 2);
    return p[0];
}

// Returns the total of te: the lanes halved, then the last 4 passes by a 2-lane epilogue, lane
// l taking the passes l and l + 2 position by position.
template <typename Sum>
Sum pass_epilogue_tail(partials<Sum>& p, int lanes, const sequence<Sum>& s, int first) {
    halve(p, lanes);
    const auto q = [&s, first](int pass, int position) -> const Sum& {
        return s[first + pass * pass_values + position];
    };
    std::array<Sum, epilogue_lanes> lane;
    for (int l = 0; l < epilogue_lanes; ++l) {
        const int other = l + epilogue_lanes;
        lane[l] = q(l, 0) + q(other, 0);
        for (int j = 1; j < pass_values; ++j) lane[l] = lane[l] + (q(l, j) + q(other, j));
    }
    return p[0] + (lane[0] + lane[1]);
}

// Returns the total of tr: the last 16 values regrouped, A = (r0 + r1) + (r2 + r3), then
// A += (r4 + r5) + r6 and so on, the halved lanes added last.
template <typename Sum>
Sum regrouped_tail(partials<Sum>& p, int lanes, const sequence<Sum>& s, int first) {
    halve(p, lanes);
    const auto r = [&s, first](int i) -> const Sum& { return s[first + i]; };
    static_assert(regrouped_first == 4 && (regrouped_values - regrouped_first) % regrouped_group == 0);
    Sum a = (r(0) + r(1)) + (r(2) + r(3));
    for (int i = regrouped_first; i < regrouped_values; i += regrouped_group) {
        a = a + ((r(i) + r(i + 1)) + r(i + 2));
    }
    return a + p[0];
}

// Returns the total of lc: the lanes added in order, then the values left over in order.
template <typename Sum>
Sum lanes_in_order_tail(partials<Sum>& p, int lanes, const sequence<Sum>& s, int first) {
    Sum total = p[0];
    for (int l = 1; l < lanes; ++l) total = total + p[l];
    for (int i = first; i < s.count; ++i) total = total + s[i];
    return total;
}

// Returns the total of tx: the lanes halved, each pass left over added as t + ((a + c) + (b + d)),
// then the values after the passes in order.
template <typename Sum>
Sum pass_remainder_tail(partials<Sum>& p, int lanes, const sequence<Sum>& s, int first) {
    halve(p, lanes);
    Sum total = p[0];
    const int passes_end = first + (s.count - first) / pass_values * pass_values;
    for (int v = first; v < passes_end; v += pass_values) {
        total = total + ((s[v] + s[v + 2]) + (s[v + 1] + s[v + 3]));
    }
    for (int i = passes_end; i < s.count; ++i) total = total + s[i];
    return total;
}

// Returns the total of tw (gcc's vector epilogue): the lanes halved once, the next L/2 values
// added lane by lane if as many are left, halved to one lane, the rest in order.
template <typename Sum>
Sum half_width_tail(partials<Sum>& p, int lanes, const sequence<Sum>& s, int first) {
    const int half = lanes / 2;
    halve(p, lanes, half);
    int next = first;
    if (s.count - first >= half) {
        for (int l = 0; l < half; ++l) p[l] = p[l] + s[first + l];
        next += half;
    }
    halve(p, half);
    Sum total = p[0];
    for (int i = next; i < s.count; ++i) total = total + s[i];
    return total;
}

// Returns the total once the tail has added the values s[first …] to the partial sums p of
// a shape with the given lanes, as e's tail prescribes.
template <typename Sum>
Sum finish(const evaluation& e, partials<Sum>& p, int lanes, const sequence<Sum>& s, int first) {
    switch (e.rest) {
        case tail::half_vector:
            return half_vector_tail(p, lanes, s, first);
        case tail::pairwise:
            halve(p, lanes);
            return p[0] + pairwise_sum(s, first, s.count - first);
        case tail::pass_epilogue:
            return pass_epilogue_tail(p, lanes, s, first);
        case tail::regrouped:
            return regrouped_tail(p, lanes, s, first);
        case tail::lanes_in_order:
            return lanes_in_order_tail(p, lanes, s, first);
        case tail::pass_remainder:
            return pass_remainder_tail(p, lanes, s, first);
        case tail::half_width:
            return half_width_tail(p, lanes, s, first);
        case tail::eigen_redux:  // redux_total, in place of the shape
        case tail::in_order:
            break;
    }
    return in_order_tail(p, lanes, s, first);
}

// Adds the items to the partial sums p, each taking the items dealt to it (item i to partial
// sum i mod count) `unroll` at a time, q0 … q(U−1), in groups of 1, 2, 3, … (the last cut short),
// each group summed in order and added in turn: ((t + q0) + (q1 + q2)) + … (a121: U = 4), over
// the whole rounds of U × count items; returns the items those rounds cover.
template <typename Sum>
int add_arrivals(const items<Sum>& it, int count, int unroll, partials<Sum>& p) {
    const int round = unroll * count;
    const int rounds_end = it.size() - it.size() % round;
    for (int base = 0; base < rounds_end; base += round) {
        for (int j = 0; j < count; ++j) {
            const auto q = [&](int k) -> const Sum& { return it.values[base + j + k * count]; };
            Sum t = p[j];
            for (int first = 0, size = 1; first < unroll; first += size, ++size) {
                const int end = std::min(first + size, unroll);
                Sum group = q(first);
                for (int k = first + 1; k < end; ++k) group = group + q(k);
                t = t + group;
            }
            p[j] = t;
        }
    }
    return rounds_end;
}

// Returns the total of the ranges shape: the values halved e.halvings times into ranges (each
// left half the shorter), one running total through the ranges in order, each range's passes
// starting at its first value and its last 1 … 3 values added one by one.
template <typename Sum>
Sum ranges_total(const evaluation& e, const sequence<Sum>& s) {
    const int ranges = 1 << e.halvings;
    Sum total{};
    for (int r = 0; r < ranges; ++r) {
        const int begin = grammar::range_start(s.count, e.halvings, r);
        const int end = grammar::range_start(s.count, e.halvings, r + 1);
        const items<Sum> it{sequence<Sum>{&s[begin], s.stride, end - begin}, e.pass};
        for (int i = 0; i < it.size(); ++i) total = it.add(total, i);
        for (int v = it.size() * it.per_item(); v < it.values.count; ++v) total = total + it.values[v];
    }
    return total;
}

// Returns lanes 0 … L−1 of p reduced to one as Eigen's predux does: halved, except that AVX-512's
// packet of 8 lanes is halved once, then ((s0 + s1) + (s2 + s3)).
template <typename Sum>
Sum predux(partials<Sum>& p, int lanes) {
    if (lanes != grammar::paired_predux_lanes) {
        halve(p, lanes);
        return p[0];
    }
    halve(p, lanes, lanes / 2);
    return (p[0] + p[1]) + (p[2] + p[3]);
}

// Returns the total of Eigen's vectorised redux (tail tv) of the values s: its vector of L lanes
// two packets of P = L/2 starting at value K = e.offset, seeded with the first two packets, each
// step adding the next two; the packets added; one more packet if P values are left before the
// last whole packet's end; reduced by predux; then values 0 … K−1, then the rest, in order.
template <typename Sum>
Sum redux_total(const evaluation& e, const sequence<Sum>& s) {
    const int packet = e.lanes / 2, first = std::min(e.offset, s.count);
    const int pairs_end = first + (s.count - first) / e.lanes * e.lanes;
    const int packets_end = first + (s.count - first) / packet * packet;
    partials<Sum> p{};
    for (int base = first; base < pairs_end; base += e.lanes) {
        for (int l = 0; l < e.lanes; ++l) p[l] = p[l] + s[base + l];
    }
    halve(p, e.lanes, packet);
    if (packets_end > pairs_end) {
        for (int l = 0; l < packet; ++l) p[l] = p[l] + s[pairs_end + l];
    }
    Sum total = predux(p, packet);
    for (int i = 0; i < first; ++i) total = total + s[i];
    for (int i = packets_end; i < s.count; ++i) total = total + s[i];
    return total;
}

// Returns e's shape's total of the values s (without a split); nothing when its tail does not fit
// the values its steps leave over (tail_fits: never for a member's N values).
template <typename Sum>
std::optional<Sum> shape_total(const evaluation& e, const sequence<Sum>& s) {
    if (e.form == shape::ranges) return ranges_total(e, s);
    if (e.rest == tail::eigen_redux) return redux_total(e, s);
    const items<Sum> it{s, e.pass};
    const int n = it.size();
    const int L = e.lanes;
    partials<Sum> p{};
    int covered = n;
    switch (e.form) {
        case shape::sequential:
            for (int i = 0; i < n; ++i) p[0] = it.add(p[0], i);
            break;
        case shape::lanes: {
            const int step = L * e.vectors;
            const int unroll = grammar::arrivals_unroll(e);
            const int grouped = unroll != 0 ? add_arrivals(it, step, unroll, p) : 0;
            covered = n - (n - grouped) % step;
            for (int base = grouped; base < covered; base += step) {
                for (int j = 0; j < step; ++j) p[j] = it.add(p[j], base + j);
            }
            for (int v = 1; v < e.vectors; ++v) {
                for (int l = 0; l < L; ++l) p[l] = p[l] + p[v * L + l];
            }
            break;
        }
        case shape::ranges:
            break;
        case shape::blocks: {
            const int step = 2 * L;
            covered = n - n % step;
            for (int base = 0; base < covered; base += step) {
                for (int l = 0; l < L; ++l) p[l] = p[l] + (it.value(base + l) + it.value(base + L + l));
            }
            break;
        }
    }
    const int first = covered * it.per_item();
    if (!tail_fits(e.rest, s.count - first, L)) return std::nullopt;
    return finish(e, p, L, s, first);
}

// Returns t as the program stores it in its array of lane totals: a binary64 (a sum that is no
// number, an addition's id, is itself).
template <typename Sum>
Sum stored(const Sum& t) {
    return t;
}
inline extended stored(const extended& t) { return extended::from_double(t.to_double()); }

// Returns e's total of the values x: its shape's, or the combination of its four lane totals;
// nothing when a tail does not fit (as shape_total).
template <typename Sum>
std::optional<Sum> evaluation_total(const evaluation& e, std::span<const Sum> x) {
    const int count = static_cast<int>(x.size());
    if (e.lane_split == split::none) {
        return shape_total(e, sequence<Sum>{x.data(), 1, count});
    }
    std::array<Sum, split_lanes> t;
    for (int k = 0; k < split_lanes; ++k) {
        const std::optional<Sum> lane_total =
            shape_total(e, sequence<Sum>{x.data() + k, split_lanes, (count - k + split_lanes - 1) / split_lanes});
        if (!lane_total) return std::nullopt;
        t[k] = stored(*lane_total);
    }
    switch (e.lane_split) {
        case split::chained:
            return ((t[0] + t[1]) + t[2]) + t[3];
        case split::halved:
            return (t[0] + t[2]) + (t[1] + t[3]);
        case split::paired:
        case split::none:
            break;
    }
    return (t[0] + t[1]) + (t[2] + t[3]);
}

}  // namespace shufadd::evaluations::coding
