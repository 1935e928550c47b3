// Each binary64 member's additions, in the order its shape makes them: the family's one coding of
// the shapes (evaluations/shape_coding.h) over the ids of additions.
#include "reveal/family.h"

#include <algorithm>

#include "evaluations/grammar.h"
#include "evaluations/shape_coding.h"

namespace shufadd::reveal {

namespace {

using evaluations::evaluation;
using evaluations::grouping;
using evaluations::precision;

}  // namespace

std::vector<addition> additions_of(sink& s, operand_list ops) {
    std::vector<addition> values;
    values.reserve(static_cast<std::size_t>(ops.count));
    for (std::int32_t i = 0; i < ops.count; ++i) values.push_back({ops[i], &s});
    return values;
}

std::optional<node_id> member_total(const evaluation& e, std::span<const addition> values) {
    // The x87's wider additions, the library methods, OpenMP teams and clang's regrouped
    // arrivals are no tree built here.
    if (e.accumulation != precision::binary64 || e.algorithm != evaluations::method::plain || e.threads != 1 ||
        evaluations::grammar::arrivals_unroll(e) != 0) {
        return std::nullopt;
    }
    const std::optional<addition> total = evaluations::coding::evaluation_total(e, values);
    if (!total) return std::nullopt;
    return total->id;
}

std::optional<node_id> member_sum(const evaluation& e, sink& s, operand_list ops) {
    return member_total(e, additions_of(s, ops));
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
            e.algorithm == evaluations::method::plain && e.threads == 1 &&
            evaluations::grammar::arrivals_unroll(e) == 0) {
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
    const std::vector<node_id> ids = value_ids(t.n);
    tree_matcher matcher(facts);  // holds nothing but the facts: one for every member
    const std::vector<addition> values = additions_of(matcher, list_of(ids));
    std::vector<evaluation> matching;  // shapes (division scaling) whose tree is t
    for (const evaluation& e : member_shapes()) {
        try {
            const std::optional<node_id> total = member_total(e, values);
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