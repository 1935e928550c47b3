// Each binary64 member's additions, in the order its shape makes them (as compute.cpp adds).
#include "reveal/family.h"

#include <algorithm>

#include "evaluations/grammar.h"
#include "reveal/tails.h"

namespace shufadd::reveal {

namespace {

using evaluations::evaluation;
using evaluations::grouping;
using evaluations::precision;
using evaluations::shape;
using evaluations::split;

// Lane totals of a split.
constexpr std::int32_t split_lanes = 4;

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
        if (!tail_fits(e_.rest, values.count - first, L)) return std::nullopt;
        return tail_total(e_.rest, s_, p, L, left_over{values, first});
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

void prepare_members() { (void)members_with_tree(tree{.n = 2, .additions = {{0, 1}}}); }

}  // namespace shufadd::reveal