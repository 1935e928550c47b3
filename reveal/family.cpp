// Each binary64 member's additions, in the order its shape makes them (as compute.cpp adds).
#include "reveal/family.h"

#include <algorithm>

#include "evaluations/grammar.h"

namespace shufadd::reveal {

namespace {

using evaluations::evaluation;
using evaluations::grouping;
using evaluations::precision;
using evaluations::shape;
using evaluations::split;
using evaluations::tail;

// Values in a pass, and lane totals of a split.
constexpr std::int32_t pass_values = 4;
constexpr std::int32_t split_lanes = 4;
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

// One member's additions over one sequence of values (the values, or one lane total's).
class member_additions {
public:
    member_additions(const evaluation& e, sink& s) : e_(e), s_(s) {}

    // Returns the id of the shape's total of values, tail included; nothing if the tail does not
    // fit the values left over.
    std::optional<node_id> shape_total(operand_list values) {
        if (e_.form == shape::ranges) return ranges_total(values);
        const std::int32_t items = values.count / per_item();
        const std::int32_t L = e_.lanes;
        std::vector<node_id> p(static_cast<std::size_t>(evaluations::max_partial_sums), no_value);
        std::int32_t covered = items;
        if (e_.form == shape::sequential) {
            for (std::int32_t i = 0; i < items; ++i) p[0] = add_item(values, p[0], i);
        } else if (e_.form == shape::lanes) {
            const std::int32_t step = L * e_.vectors;
            covered = items - items % step;
            for (std::int32_t base = 0; base < covered; base += step) {
                for (std::int32_t j = 0; j < step; ++j) p[j] = add_item(values, p[j], base + j);
            }
            for (std::int32_t v = 1; v < e_.vectors; ++v) {
                for (std::int32_t l = 0; l < L; ++l) p[l] = add(p[l], p[v * L + l]);
            }
        } else {
            const std::int32_t step = 2 * L;
            covered = items - items % step;
            for (std::int32_t base = 0; base < covered; base += step) {
                for (std::int32_t l = 0; l < L; ++l) {
                    p[l] = add(p[l], add(item_value(values, base + l), item_value(values, base + L + l)));
                }
            }
        }
        const std::int32_t first = covered * per_item();
        if (!tail_fits(values.count - first, L)) return std::nullopt;
        return finish(p, L, values, first);
    }

private:
    // Returns the id of the ranges shape's total: one running total through the ranges that
    // halving the values makes, each range's passes starting at its first value.
    node_id ranges_total(operand_list values) {
        node_id total = no_value;
        for (std::int32_t r = 0; r < (1 << e_.halvings); ++r) {
            const std::int32_t begin = evaluations::grammar::range_start(values.count, e_.halvings, r);
            const std::int32_t end = evaluations::grammar::range_start(values.count, e_.halvings, r + 1);
            const operand_list range = values.slice(begin, end - begin);
            const std::int32_t passes = range.count / pass_values;
            for (std::int32_t i = 0; i < passes; ++i) total = add_item(range, total, i);
            for (std::int32_t i = passes * pass_values; i < range.count; ++i) total = add(total, range[i]);
        }
        return total;
    }

    // Returns the id of a + b (the other operand when one is the empty sum).
    node_id add(node_id a, node_id b) { return plus(s_, a, b); }

    // Returns the values an item takes: 1, or 4 for a pass.
    std::int32_t per_item() const { return e_.pass == grouping::none ? 1 : pass_values; }

    // Returns item i as one sum: the value, or a g4c or g4p pass's sum.
    node_id item_value(operand_list v, std::int32_t i) {
        if (e_.pass == grouping::none) return v[i];
        const std::int32_t k = i * pass_values;
        if (e_.pass == grouping::fours_chained) return add(add(add(v[k], v[k + 1]), v[k + 2]), v[k + 3]);
        return add(add(v[k], v[k + 1]), add(v[k + 2], v[k + 3]));
    }

    // Returns partial sum t with item i added as the pass prescribes.
    node_id add_item(operand_list v, node_id t, std::int32_t i) {
        const std::int32_t k = i * pass_values;
        if (e_.pass == grouping::one_two_one) return add(add(add(t, v[k]), add(v[k + 1], v[k + 2])), v[k + 3]);
        if (e_.pass == grouping::two_two) return add(add(t, add(v[k], v[k + 1])), add(v[k + 2], v[k + 3]));
        return add(t, item_value(v, i));
    }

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

    // The values a shape's steps leave over, v[first …], for its tail.
    struct left_over {
        operand_list v;
        std::int32_t first;

        // Returns how many values are left over.
        std::int32_t count() const { return v.count - first; }
        // Returns the value left over i (0 … count() − 1).
        node_id operator[](std::int32_t i) const { return v[first + i]; }
    };

    // Returns whether the tail takes left values after the partial sums of a shape with the
    // given lanes.
    bool tail_fits(std::int32_t left, std::int32_t lanes) const {
        switch (e_.rest) {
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

    // Returns the total once the tail has added v[first …] to the partial sums p of a shape
    // with the given lanes, a tail that fits them (tail_fits).
    node_id finish(std::vector<node_id>& p, std::int32_t lanes, operand_list v, std::int32_t first) {
        const left_over left{v, first};
        switch (e_.rest) {
            case tail::half_vector:
                return half_vector_tail(p, lanes, left);
            case tail::pairwise:
                return pairwise_tail(p, lanes, left);
            case tail::pass_epilogue:
                return pass_epilogue_tail(p, lanes, left);
            case tail::lanes_in_order:
                return lanes_in_order_tail(p, lanes, left);
            case tail::pass_remainder:
                return pass_remainder_tail(p, lanes, left);
            case tail::half_width:
                return half_width_tail(p, lanes, left);
            case tail::regrouped:
                return regrouped_tail(p, lanes, left);
            case tail::in_order:
                break;
        }
        halve(p, lanes);
        return in_order(p[0], left, 0);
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

    const evaluation& e_;
    sink& s_;
};

}  // namespace

std::optional<node_id> member_sum(const evaluation& e, sink& s, operand_list ops) {
    // The x87's wider additions, the library methods, OpenMP teams and clang's regrouped
    // arrivals are no tree built here.
    if (e.accumulation != precision::binary64 || e.algorithm != evaluations::method::plain || e.threads != 1 ||
        e.pass == grouping::arrivals_121) {
        return std::nullopt;
    }
    member_additions adder(e, s);
    if (e.lane_split == split::none) return adder.shape_total(ops);
    node_id t[split_lanes];
    for (std::int32_t k = 0; k < split_lanes; ++k) {
        const std::optional<node_id> total = adder.shape_total(ops.every(k, split_lanes));
        if (!total) return std::nullopt;
        t[k] = *total;
    }
    switch (e.lane_split) {
        case split::chained:
            return plus(s, plus(s, plus(s, t[0], t[1]), t[2]), t[3]);
        case split::halved:
            return plus(s, plus(s, t[0], t[2]), plus(s, t[1], t[3]));
        case split::paired:
        case split::none:
            break;
    }
    return plus(s, plus(s, t[0], t[1]), plus(s, t[2], t[3]));
}

std::optional<tree> member_tree(const evaluation& e, std::int32_t n) {
    tree_builder builder(n);
    const std::vector<node_id> values = value_ids(n);
    if (!member_sum(e, builder, list_of(values))) return std::nullopt;
    return builder.take();
}

std::vector<evaluation> member_shapes() {
    std::vector<evaluation> shapes;
    for (const evaluation& e : evaluations::family()) {
        // The library methods (exact, compensated, numpy's) are no tree of the shape's kind.
        if (e.accumulation == precision::binary64 && e.value_scaling == scaling::division &&
            e.algorithm == evaluations::method::plain && e.threads == 1 && e.pass != grouping::arrivals_121) {
            shapes.push_back(e);
        }
    }
    return shapes;
}

std::string member_shape_words(const evaluation& e) {
    // describe() opens with the scaling's words, then "; " and the additions' words.
    constexpr std::string_view after_scaling = "; ";
    const std::string words = evaluations::describe(e);
    const std::size_t at = words.find(after_scaling);
    return at == std::string::npos ? words : words.substr(at + after_scaling.size());
}

std::vector<std::string> members_with_tree(const tree& t) {
    const node_facts facts = facts_of(t);
    const std::vector<node_id> values = value_ids(t.n);
    std::vector<evaluation> matching;  // shapes (division scaling) whose tree is t
    for (const evaluation& e : member_shapes()) {
        tree_matcher matcher(facts);
        try {
            const std::optional<node_id> total = member_sum(e, matcher, list_of(values));
            if (total && *total == facts.root()) matching.push_back(e);
        } catch (const generation_stopped&) {}
    }
    std::vector<std::string> names;
    // A routine given its values scales none: each shape is named once, by its member that
    // divides (strict for strict order).
    for (const evaluation& e : evaluations::family()) {
        if (e.accumulation != precision::binary64 || e.value_scaling != scaling::division) continue;
        if (std::find(matching.begin(), matching.end(), e) != matching.end()) {
            names.push_back(evaluations::canonical_text(e));
        }
    }
    return names;
}

}  // namespace shufadd::reveal
