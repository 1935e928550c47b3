// The names of the members: the canonical text of each, and reading a text back, with a
// message that names the wrong part of a text that is no member's.
#include <algorithm>
#include <string>
#include <vector>

#include "evaluations/name_parts.h"

namespace shufadd::evaluations {

using namespace name_parts;

std::string canonical_text(const evaluation& e) {
    if (e == strict) return std::string(strict_name);
    if (e == relaxed) return std::string(relaxed_name);
    std::string text(scaling_names[index_of(e.value_scaling)]);
    if (e.algorithm != method::plain) {
        text.append("-").append(method_names[index_of(e.algorithm)]);
        if (e.parallelism != 0) text.append("-").append(fork_join_prefix).append(std::to_string(e.parallelism));
        if (e.algorithm == method::pairwise) {
            text.append(std::to_string(e.pairwise_block)).append("x").append(std::to_string(e.pairwise_unroll));
            if (e.pairwise_chunk != 0) text.append("c").append(std::to_string(e.pairwise_chunk));
        }
        return text;
    }
    if (e.threads != 1) {
        text.append("-").append(team_prefix).append(std::to_string(e.threads));
        text.append("-").append(join_names[index_of(e.team_join)]);
    }
    if (e.lane_split != split::none) text.append("-").append(split_names[index_of(e.lane_split)]);
    if (e.accumulation == precision::x87) {
        return text.append("-").append(x87_name);
    }
    if (e.pass != grouping::none) text.append("-").append(pass_names[index_of(e.pass)]);
    text.append("-").append(shape_text(e));
    if (e.rest != tail::in_order) text.append("-").append(tail_names[index_of(e.rest)]);
    return text;
}

parse_result parse(std::string_view text) {
    if (text == strict_name) return {strict, {}};
    if (text == relaxed_name) return {relaxed, {}};
    const std::vector<std::string_view> parts = dash_parts(text);
    if (std::find(parts.begin(), parts.end(), std::string_view{}) != parts.end()) {
        return wrong(
            text, "has an empty part: expected strict, relaxed, SCALING-METHOD or SCALING-[SPLIT-|PASS-]SHAPE[-TAIL]");
    }
    const auto scaling_at = std::find(scaling_names.begin(), scaling_names.end(), parts[0]);
    if (scaling_at == scaling_names.end()) {
        return wrong(parts[0], "is not a scaling: div or rcp (or the names strict, relaxed)");
    }
    evaluation e;
    e.value_scaling = scaling_at == scaling_names.begin() ? scaling::division : scaling::reciprocal;
    std::size_t next = 1;
    if (next < parts.size() && parts[next].starts_with(pairwise_prefix)) return parse_pairwise(text, parts, next, e);
    if (const int m = next < parts.size() ? find_name(method_names, parts[next]) : 0; m != 0) {
        e.algorithm = static_cast<method>(m);
        return parse_method_rest(text, parts, next + 1, e);
    }
    if (next < parts.size() && parts[next].starts_with(team_prefix)) {
        const parse_result team = parse_team(parts, next, e);
        if (!team.member) return team;
        e = *team.member;
    }
    if (next < parts.size() && parts[next][0] == 'l') {
        e.lane_split = static_cast<split>(find_name(split_names, parts[next]));
        if (e.lane_split == split::none) return wrong(parts[next], "is not a split: l4c, l4h or l4p");
        ++next;
    }
    if (next < parts.size() && parts[next] == x87_name) {
        if (e.threads != 1) return wrong(parts[next], "cannot follow a team: its threads add in binary64");
        if (e.lane_split != split::none && e.lane_split != split::chained) {
            return wrong(parts[next],
                         "goes with no split or l4c only: the x87 has no vectors to regroup the lane totals");
        }
        if (next + 1 < parts.size()) return wrong(parts[next + 1], "follows \"x87\": nothing may");
        e.accumulation = precision::x87;
        return {e, {}};
    }
    if (next < parts.size() && (parts[next][0] == 'g' || parts[next][0] == 'a')) {
        e.pass = static_cast<grouping>(find_name(pass_names, parts[next]));
        if (e.pass == grouping::none) return wrong(parts[next], "is not a pass: g4c, g4p, g121, g22 or a121");
        if (e.lane_split != split::none) {
            return wrong(parts[next], "cannot follow a split: the lane totals take the values one by one");
        }
        ++next;
    }
    if (next == parts.size()) {
        return wrong(parts[next - 1], join({"needs a shape after it ", shape_forms}));
    }
    const std::string_view shape_token = parts[next++];
    const parse_result shaped = parse_shape(shape_token);
    if (!shaped.member) return shaped;
    e.form = shaped.member->form;
    e.lanes = shaped.member->lanes;
    e.vectors = shaped.member->vectors;
    e.blocks = shaped.member->blocks;
    e.halvings = shaped.member->halvings;
    const read_shape normal = normal_shape(shape_token, e);
    if (shape_fault(e) == fault::blocks_need_lanes && next == parts.size()) {
        // One lane adding the sum of two values each step is the pass (t + (a + b)) + (c + d).
        evaluation same = e;
        same.pass = grouping::two_two;
        same.form = shape::sequential;
        same.lanes = same.blocks = 1;
        if (is_member(same) && e.pass == grouping::none) {
            return {std::nullopt, normal.error + " (" + quoted(text) + " is " + quoted(canonical_text(same)) + ")"};
        }
    }
    if (!normal.error.empty()) return {std::nullopt, normal.error};
    e.form = normal.shape.form;
    e.lanes = normal.shape.lanes;
    e.vectors = normal.shape.vectors;
    e.halvings = normal.shape.halvings;
    if (next < parts.size()) {
        const std::string_view tail_token = parts[next++];
        e.rest = static_cast<tail>(find_name(tail_names, tail_token));
        if (e.rest == tail::in_order) {
            return wrong(tail_token, parts[next - 1] == x87_name
                                         ? "takes the place of the shape: \"div-x87\" or \"rcp-x87\""
                                         : "is not a tail: th, tp, te, tr, lc, tx or tw");
        }
        if (const fault f = tail_fault(e); f != fault::none) return wrong(tail_token, tail_reason(f, e));
    }
    if (next < parts.size()) {
        return wrong(parts[next], "follows the tail: nothing may");
    }
    if (normal.written_otherwise) return {std::nullopt, written_otherwise_message(text, shape_token, e, normal.why)};
    if (e == strict || e == relaxed || respelled(e)) return {std::nullopt, written_otherwise_message(text, "", e, "")};
    if (membership_fault(e) == fault::arrivals_shape) {
        return wrong(text, "is not a member of the family: a121 goes with v4 only, with no tail");
    }
    if (membership_fault(e) == fault::ranges_shape) {
        return wrong(text, "is not a member of the family: hK goes with g4p only, K 1 to 6, with no tail");
    }
    if (membership_fault(e) == fault::team_inner) {
        return wrong(text,
                     "is not a member of the family: a team's threads add by seq, or for the chain c by "
                     "vL (L 2, 4 or 8, and vL-tw for 4 or 8), with no split or pass");
    }
    if (!is_member(e)) {
        return wrong(text, "is not a member of the family");
    }
    return {e, {}};
}

}  // namespace shufadd::evaluations
