// The names of the members: the canonical text of each, and reading a text back, with a
// message that names the wrong part of a text that is no member's.
#include <algorithm>
#include <string>
#include <utility>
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
        if (e.counter_block != 0) text.append("-").append(counter_block_names[e.counter_block]);
        if (e.counter_stack != 0) text.append("-").append(counter_stack_names[e.counter_stack]);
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
    if (e.pass == grouping::arrivals_rising) text.append(std::to_string(e.unroll));
    if (e.offset != 0) text.append("-").append(offset_prefix).append(std::to_string(e.offset));
    text.append("-").append(shape_text(e));
    if (e.rest != tail::in_order) text.append("-").append(tail_names[index_of(e.rest)]);
    return text;
}

namespace {

// A text being read part by part: its parts at its dashes, the next part to read, and the
// evaluation the parts read so far spell.
struct reading {
    explicit reading(std::string_view whole) : text(whole), parts(dash_parts(whole)) {}

    std::string_view text;
    std::vector<std::string_view> parts;
    std::size_t next = 1;
    evaluation e;

    // Returns whether a part is left to read.
    bool more() const { return next < parts.size(); }
    // Returns the next part to read (more() must hold).
    std::string_view part() const { return parts[next]; }
};

// Returns the parse error that says why.
parse_result failure(std::string why) { return {std::nullopt, std::move(why)}; }

// Returns a shape read no further, for the error that says why.
read_shape shape_failure(std::string why) {
    read_shape read;
    read.error = std::move(why);
    return read;
}

// Reads the scaling, r's first part, into r.e; returns why it is none, or "".
std::string read_scaling(reading& r) {
    const auto scaling_at = std::find(scaling_names.begin(), scaling_names.end(), r.parts[0]);
    if (scaling_at == scaling_names.end()) {
        return wrong(r.parts[0], "is not a scaling: div or rcp (or the names strict, relaxed)").error;
    }
    r.e.value_scaling = scaling_at == scaling_names.begin() ? scaling::division : scaling::reciprocal;
    return {};
}

// Reads a team ("ompT-c" or "ompT-h") and a split ("l4c", "l4h", "l4p"), if the next parts
// start so; returns why a part is wrong, or "".
std::string read_team_and_split(reading& r) {
    if (r.more() && r.part().starts_with(team_prefix)) {
        const parse_result team = parse_team(r.parts, r.next, r.e);
        if (!team.member) return team.error;
        r.e = *team.member;
    }
    if (r.more() && r.part()[0] == 'l') {
        r.e.lane_split = static_cast<split>(find_name(split_names, r.part()));
        if (r.e.lane_split == split::none) return wrong(r.part(), "is not a split: l4c, l4h or l4p").error;
        ++r.next;
    }
    return {};
}

// Returns the member r's next part, "x87", ends, or why it cannot.
parse_result parse_x87(reading& r) {
    if (r.e.threads != 1) return wrong(r.part(), "cannot follow a team: its threads add in binary64");
    if (r.e.lane_split != split::none && r.e.lane_split != split::chained) {
        return wrong(r.part(), "goes with no split or l4c only: the x87 has no vectors to regroup the lane totals");
    }
    if (r.next + 1 < r.parts.size()) return wrong(r.parts[r.next + 1], "follows \"x87\": nothing may");
    r.e.accumulation = precision::x87;
    return {r.e, {}};
}

// Returns the unroll U that part spells as "a" U (decimal, no sign or leading zero), or 0.
int arrivals_unroll_of(std::string_view part) {
    if (!part.starts_with(arrivals_prefix)) return 0;
    const std::string_view digits = part.substr(arrivals_prefix.size());
    constexpr std::size_t most_digits = 2;
    if (digits.empty() || digits.size() > most_digits || digits[0] == '0') return 0;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    return std::stoi(std::string(digits));
}

// Reads a pass (g4c, g4p, g121, g22, a121, aU), if the next part starts so; returns why it is
// wrong, or "".
std::string read_pass(reading& r) {
    if (!r.more() || (r.part()[0] != 'g' && r.part()[0] != 'a')) return {};
    r.e.pass = static_cast<grouping>(find_name(pass_names, r.part()));
    if (r.e.pass == grouping::arrivals_rising) r.e.pass = grouping::none;  // "a" alone
    if (const int unroll = arrivals_unroll_of(r.part()); r.e.pass == grouping::none && unroll != 0) {
        if (unroll < min_unroll || unroll > max_unroll) {
            return wrong(r.part(), "is not an unroll of clang's regrouped arrivals: aU, U 2 to 16 (4 is a121)").error;
        }
        r.e.pass = grouping::arrivals_rising;
        r.e.unroll = unroll;
    }
    if (r.e.pass == grouping::none) {
        return wrong(r.part(), "is not a pass: g4c, g4p, g121, g22, a121 or aU (U 2 to 16)").error;
    }
    if (r.e.lane_split != split::none) {
        return wrong(r.part(), "cannot follow a split: the lane totals take the values one by one").error;
    }
    ++r.next;
    return {};
}

// Reads the offset of Eigen's redux, "o" K (K 1 to 7), if the next part is "o" and a digit;
// returns why it is wrong, or "".
std::string read_offset(reading& r) {
    constexpr std::size_t digit_at = 1;
    if (!r.more() || !r.part().starts_with(offset_prefix) || r.part().size() <= digit_at || r.part()[digit_at] < '0' ||
        r.part()[digit_at] > '9') {
        return {};
    }
    const std::string_view digits = r.part().substr(offset_prefix.size());
    constexpr int largest_offset = 7;  // AVX-512's packet of 8 doubles, less one
    if (digits.size() != 1 || digits[0] == '0' || digits[0] - '0' > largest_offset) {
        return wrong(r.part(), "is not an offset: oK, K 1 to 7, the values before the first aligned one").error;
    }
    r.e.offset = digits[0] - '0';
    ++r.next;
    return {};
}

// Returns the message for shape e that is one lane adding blocks, v1b2, when it ends text with
// no pass: its error, with the member that adds so, (t + (a + b)) + (c + d); or "" otherwise.
std::string one_lane_blocks_message(const reading& r, const evaluation& e, const read_shape& normal) {
    if (shape_fault(e) != fault::blocks_need_lanes || r.more()) return {};
    evaluation same = e;
    same.pass = grouping::two_two;
    same.form = shape::sequential;
    same.lanes = same.blocks = 1;
    if (!is_member(same) || e.pass != grouping::none) return {};
    return normal.error + " (" + quoted(r.text) + " is " + quoted(canonical_text(same)) + ")";
}

// Reads the shape, the next part, into r.e, as the family writes it; returns it read, with
// the error naming what is wrong.
read_shape read_shape_part(reading& r) {
    if (!r.more())
        return shape_failure(wrong(r.parts[r.next - 1], join({"needs a shape after it ", shape_forms})).error);
    const std::string_view shape_token = r.parts[r.next++];
    const parse_result shaped = parse_shape(shape_token);
    if (!shaped.member) return shape_failure(shaped.error);
    evaluation& e = r.e;
    e.form = shaped.member->form;
    e.lanes = shaped.member->lanes;
    e.vectors = shaped.member->vectors;
    e.blocks = shaped.member->blocks;
    e.halvings = shaped.member->halvings;
    read_shape normal = normal_shape(shape_token, e);
    if (std::string message = one_lane_blocks_message(r, e, normal); !message.empty()) normal.error = message;
    if (!normal.error.empty()) return normal;
    e.form = normal.shape.form;
    e.lanes = normal.shape.lanes;
    e.vectors = normal.shape.vectors;
    e.halvings = normal.shape.halvings;
    return normal;
}

// Reads the tail, if a part is left, into r.e, and checks that nothing follows it; returns
// why a part is wrong, or "".
std::string read_tail(reading& r) {
    if (r.more()) {
        const std::string_view tail_token = r.parts[r.next++];
        r.e.rest = static_cast<tail>(find_name(tail_names, tail_token));
        if (r.e.rest == tail::in_order) {
            return wrong(tail_token, tail_token == x87_name ? "takes the place of the shape: \"div-x87\" or \"rcp-x87\""
                                                            : "is not a tail: th, tp, te, tr, lc, tx, tw or tv")
                .error;
        }
        if (const fault f = tail_fault(r.e); f != fault::none) return wrong(tail_token, tail_reason(f, r.e)).error;
    }
    if (r.more()) return wrong(r.part(), "follows the tail: nothing may").error;
    return {};
}

// Returns e, read whole from text, if it is a member written as the family writes it; or why not
// (normal: its shape as read, shape_token: as written).
parse_result checked_member(std::string_view text, std::string_view shape_token, const read_shape& normal,
                            const evaluation& e) {
    if (normal.written_otherwise) return failure(written_otherwise_message(text, shape_token, e, normal.why));
    if (e == strict || e == relaxed || respelled(e)) return failure(written_otherwise_message(text, "", e, ""));
    if (membership_fault(e) == fault::arrivals_shape) {
        return wrong(text, "is not a member of the family: a121 and aU go with v2, v4 or v2x4 only, with no tail");
    }
    if (membership_fault(e) == fault::redux_shape) {
        return wrong(text,
                     "is not a member of the family: oK goes with vL-tv only (L 4, 8 or 16, K below L/2), one thread");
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

// Returns the member r's parts after the scaling spell, [team-][split-](x87 | [pass-]shape[-tail]),
// or the error naming the wrong part.
parse_result parse_additions(reading& r) {
    if (std::string error = read_team_and_split(r); !error.empty()) return failure(std::move(error));
    if (r.more() && r.part() == x87_name) return parse_x87(r);
    if (std::string error = read_pass(r); !error.empty()) return failure(std::move(error));
    if (std::string error = read_offset(r); !error.empty()) return failure(std::move(error));
    const std::size_t shape_at = r.next;
    const read_shape normal = read_shape_part(r);
    if (!normal.error.empty()) return failure(normal.error);
    if (std::string error = read_tail(r); !error.empty()) return failure(std::move(error));
    return checked_member(r.text, r.parts[shape_at], normal, r.e);
}

}  // namespace

parse_result parse(std::string_view text) {
    if (text == strict_name) return {strict, {}};
    if (text == relaxed_name) return {relaxed, {}};
    reading r(text);
    if (std::find(r.parts.begin(), r.parts.end(), std::string_view{}) != r.parts.end()) {
        return wrong(
            text, "has an empty part: expected strict, relaxed, SCALING-METHOD or SCALING-[SPLIT-|PASS-]SHAPE[-TAIL]");
    }
    if (std::string error = read_scaling(r); !error.empty()) return failure(std::move(error));
    if (r.more() && r.part().starts_with(pairwise_prefix)) return parse_pairwise(text, r.parts, r.next, r.e);
    if (const int m = r.more() ? find_name(method_names, r.part()) : 0; m != 0) {
        r.e.algorithm = static_cast<method>(m);
        return parse_method_rest(text, r.parts, r.next + 1, r.e);
    }
    return parse_additions(r);
}

}  // namespace shufadd::evaluations
