// The tails of a binary64 member's additions, one function each (as compute.cpp adds them).
#include "reveal/tails.h"

namespace shufadd::reveal {

namespace {

using evaluations::tail;

// Lanes of the g4p vector epilogue: lane l takes the passes l and l + 2.
constexpr std::int32_t epilogue_lanes = 2;
// The regrouped scalar tail: its values, its first group (pairwise) and the groups after it.
constexpr std::int32_t regrouped_values = 16;
constexpr std::int32_t regrouped_first = 4;
constexpr std::int32_t regrouped_group = 3;
// Values the tails te and tr take: four passes.
constexpr std::int32_t pass_tail_values = 16;
// Most values the pairwise tail tp sums.
constexpr std::int32_t max_pairwise_tail = 64;

// Returns whether x is 1, 2, 4, 8 …
bool power_of_two(std::int32_t x) { return x > 0 && (x & (x - 1)) == 0; }

// One tail's additions, given to a sink.
class tail_additions {
public:
    explicit tail_additions(sink& s) : s_(s) {}

    // Returns the total once the tail rest has added r to the partial sums p of a shape with
    // the given lanes, a tail that fits them (tail_fits).
    node_id total(tail rest, std::vector<node_id>& p, std::int32_t lanes, left_over r) {
        switch (rest) {
            case tail::half_vector:
                return half_vector_tail(p, lanes, r);
            case tail::pairwise:
                return pairwise_tail(p, lanes, r);
            case tail::pass_epilogue:
                return pass_epilogue_tail(p, lanes, r);
            case tail::lanes_in_order:
                return lanes_in_order_tail(p, lanes, r);
            case tail::pass_remainder:
                return pass_remainder_tail(p, lanes, r);
            case tail::half_width:
                return half_width_tail(p, lanes, r);
            case tail::regrouped:
                return regrouped_tail(p, lanes, r);
            case tail::in_order:
                break;
        }
        halve(p, lanes);
        return in_order(p[0], r, 0);
    }

private:
    // Returns the id of a + b (the other operand when one is the empty sum).
    node_id add(node_id a, node_id b) { return plus(s_, a, b); }

    // Halves lanes 0 … lanes − 1 of p down to `to` lanes: lane l += lane l + half, repeatedly.
    void halve(std::vector<node_id>& p, std::int32_t lanes, std::int32_t to = 1) {
        for (std::int32_t half = lanes / 2; half >= to; half /= 2) {
            for (std::int32_t l = 0; l < half; ++l) p[l] = add(p[l], p[l + half]);
        }
    }

    // Returns v[first … first + count − 1] summed level by level, for count a power of two.
    node_id pairwise(operand_list v, std::int32_t first, std::int32_t count) {
        std::vector<node_id> r(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) r[i] = v[first + i];
        for (; count > 1; count /= 2) {
            for (std::int32_t i = 0; i < count / 2; ++i) r[i] = add(r[2 * i], r[2 * i + 1]);
        }
        return r[0];
    }

    // The tails, one function each: each returns the total once the tail has added the values
    // left over, r, to the partial sums p of a shape with the given lanes; r is a count the tail
    // fits (tail_fits).

    // Returns total with r[from …] added one by one, in order.
    node_id in_order(node_id total, left_over r, std::int32_t from) {
        for (std::int32_t i = from; i < r.count(); ++i) total = add(total, r[i]);
        return total;
    }

    // Returns the total of th: the lanes halved once, one half-width step on the L values left, halved.
    node_id half_vector_tail(std::vector<node_id>& p, std::int32_t lanes, left_over r) {
        halve(p, lanes, lanes / 2);
        for (std::int32_t l = 0; l < lanes / 2; ++l) p[l] = add(p[l], add(r[l], r[lanes / 2 + l]));
        halve(p, lanes / 2);
        return p[0];
    }

    // Returns the total of tp: the lanes halved, plus the values left (2, 4, 8 … 64) pairwise.
    node_id pairwise_tail(std::vector<node_id>& p, std::int32_t lanes, left_over r) {
        halve(p, lanes);
        return add(p[0], pairwise(r.v, r.first, r.count()));
    }

    // Returns the total of te: the lanes halved, plus the last 4 passes by a 2-lane epilogue,
    // lane l taking the passes l and l + 2 position by position.
    node_id pass_epilogue_tail(std::vector<node_id>& p, std::int32_t lanes, left_over r) {
        halve(p, lanes);
        const auto q = [&r](std::int32_t pass, std::int32_t at) { return r[pass * pass_values + at]; };
        node_id lane[epilogue_lanes];
        for (std::int32_t l = 0; l < epilogue_lanes; ++l) {
            lane[l] = add(q(l, 0), q(l + epilogue_lanes, 0));
            for (std::int32_t j = 1; j < pass_values; ++j) {
                lane[l] = add(lane[l], add(q(l, j), q(l + epilogue_lanes, j)));
            }
        }
        return add(p[0], add(lane[0], lane[1]));
    }

    // Returns the total of lc: the lanes added in order, then the values left in order.
    node_id lanes_in_order_tail(std::vector<node_id>& p, std::int32_t lanes, left_over r) {
        node_id total = p[0];
        for (std::int32_t l = 1; l < lanes; ++l) total = add(total, p[l]);
        return in_order(total, r, 0);
    }

    // Returns the total of tx: the lanes halved, each pass left added as t + ((a + c) + (b + d)),
    // then the values after the passes in order.
    node_id pass_remainder_tail(std::vector<node_id>& p, std::int32_t lanes, left_over r) {
        halve(p, lanes);
        node_id total = p[0];
        const std::int32_t passes_end = r.count() / pass_values * pass_values;
        for (std::int32_t k = 0; k < passes_end; k += pass_values) {
            total = add(total, add(add(r[k], r[k + 2]), add(r[k + 1], r[k + 3])));
        }
        return in_order(total, r, passes_end);
    }

    // Returns the total of tw (gcc's vector epilogue): the lanes halved once, the next L/2 values
    // added lane by lane if as many are left, halved to one lane, the rest in order.
    node_id half_width_tail(std::vector<node_id>& p, std::int32_t lanes, left_over r) {
        const std::int32_t half = lanes / 2;
        halve(p, lanes, half);
        std::int32_t next = 0;
        if (r.count() >= half) {
            for (std::int32_t l = 0; l < half; ++l) p[l] = add(p[l], r[l]);
            next = half;
        }
        halve(p, half);
        return in_order(p[0], r, next);
    }

    // Returns the total of tr: the last 16 values regrouped, A = (r0 + r1) + (r2 + r3), then
    // A += (r4 + r5) + r6 and so on, the halved lanes added last.
    node_id regrouped_tail(std::vector<node_id>& p, std::int32_t lanes, left_over r) {
        halve(p, lanes);
        node_id a = add(add(r[0], r[1]), add(r[2], r[3]));
        for (std::int32_t i = regrouped_first; i < regrouped_values; i += regrouped_group) {
            a = add(a, add(add(r[i], r[i + 1]), r[i + 2]));
        }
        return add(a, p[0]);
    }

    sink& s_;
};

}  // namespace

bool tail_fits(tail rest, std::int32_t left, std::int32_t lanes) {
    switch (rest) {
        case tail::half_vector:
            return left == lanes;
        case tail::pairwise:
            return power_of_two(left) && left <= max_pairwise_tail;
        case tail::pass_epilogue:
            return left == pass_tail_values;
        case tail::pass_remainder:
            return left >= pass_values;
        case tail::regrouped:
            return left == regrouped_values;
        case tail::lanes_in_order:
        case tail::half_width:
        case tail::in_order:
            break;
    }
    return true;
}

node_id tail_total(tail rest, sink& s, std::vector<node_id>& p, std::int32_t lanes, left_over left) {
    return tail_additions(s).total(rest, p, lanes, left);
}

}  // namespace shufadd::reveal
