// Which evaluations are members, their canonical order, and their text forms.
#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <string>
#include <tuple>

#include "evaluations.h"

namespace shufadd::evaluations {

namespace {

// Most digits a number of the text form may have: 64 needs two; three still reads 100-999
// so that the message can say the number is too large rather than malformed.
constexpr std::size_t max_digits = 3;
// Blocks summed per step by the blocks shape.
constexpr int blocks_per_step = 2;
// The smallest number of interleaved vectors written as such: one vector is written "vL", and
// two vectors of L lanes halved add exactly as one vector of 2L lanes.
constexpr int min_interleaved_vectors = 3;
// Values in a pass, and lane totals in a split.
constexpr int pass_values = 4;
constexpr int split_lanes = 4;
// Values the g4p tails (vector epilogue, regrouped scalar tail) take: four passes.
constexpr int pass_tail_values = 16;

constexpr std::array<std::string_view, 2> scaling_names = {"div", "rcp"};
constexpr std::array<std::string_view, 4> split_names = {"", "l4c", "l4h", "l4p"};
constexpr std::array<std::string_view, 5> pass_names = {"", "g4c", "g4p", "g121", "g22"};
constexpr std::array<std::string_view, 5> tail_names = {"", "th", "tp", "te", "tr"};
constexpr std::string_view sequential_name = "seq";
constexpr std::string_view x87_name = "x87";
constexpr std::string_view strict_name = "strict";
constexpr std::string_view relaxed_name = "relaxed";
constexpr std::string_view shape_forms = "(seq, vL, vLxV or vLb2)";

// The words describe() puts together.
constexpr std::array<std::string_view, 2> scaling_words = {"values divided by 1000000.0",
                                                           "values multiplied by the reciprocal of 1000000"};
constexpr std::string_view split_opening = "; the values dealt to 4 lane totals (value i to total i mod 4), each";
constexpr std::array<std::string_view, 4> split_closings = {"", "; the totals combined as ((t0 + t1) + t2) + t3",
                                                            "; the totals combined as (t0 + t2) + (t1 + t3)",
                                                            "; the totals combined as (t0 + t1) + (t2 + t3)"};
constexpr std::array<std::string_view, 5> pass_words = {
    "", "; the values taken in passes of four, a b c d, each added to its partial sum t as t + (((a + b) + c) + d)",
    "; the values taken in passes of four, a b c d, each added to its partial sum t as t + ((a + b) + (c + d))",
    "; the values taken in passes of four, a b c d, each added to its partial sum t as ((t + a) + (b + c)) + d",
    "; the values taken in passes of four, a b c d, each added to its partial sum t as (t + (a + b)) + (c + d)"};
constexpr std::string_view x87_words =
    ", with the x87's 64-bit significand, each value then stored as a binary64 (rounded twice); one running "
    "total in order with the 64-bit significand, rounded to binary64 once at the end (the 11 spare bits absorb "
    "the order: every order of x87 additions tried gives this same line on every seed tried)";

constexpr std::string_view x87_split_words =
    ", with the x87's 64-bit significand, each value then stored as a binary64 (rounded twice); the values dealt "
    "to 4 lane totals (value i to total i mod 4), each a running total with the 64-bit significand, stored as a "
    "binary64, then combined as ((t0 + t1) + t2) + t3 with the 64-bit significand, rounded to binary64 once at the end";

constexpr bool power_of_two(int x) { return x >= 1 && (x & (x - 1)) == 0; }

template <typename Enum>
int index_of(Enum e) {
    return static_cast<int>(e);
}
int index_of(scaling how) { return how == scaling::division ? 0 : 1; }

// Returns the parts written one after the other.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text.append(part);
    return text;
}

std::string quoted(std::string_view part) { return join({"\"", part, "\""}); }

parse_result wrong(std::string_view part, std::string_view why) { return {std::nullopt, join({quoted(part), " ", why})}; }

// Returns the partial sums of e's shape (of each lane total, for a split).
int shape_partial_sums(const evaluation& e) {
    switch (e.form) {
        case shape::sequential: return 1;
        case shape::lanes: return e.lanes * e.vectors;
        case shape::blocks: return e.lanes;
    }
    return 1;
}

// Returns the items e's shape takes per step.
int items_per_step(const evaluation& e) {
    switch (e.form) {
        case shape::sequential: return 1;
        case shape::lanes: return e.lanes * e.vectors;
        case shape::blocks: return blocks_per_step * e.lanes;
    }
    return 1;
}

// Returns the values e's shape adds up (in each lane total, for a split).
int sequence_values(const evaluation& e) { return e.lane_split == split::none ? N : N / split_lanes; }

int values_per_item(const evaluation& e) { return e.pass == grouping::none ? 1 : pass_values; }

// Returns whether e's shape is well formed, written the one way the family writes it.
bool shape_is_canonical(const evaluation& e) {
    switch (e.form) {
        case shape::sequential: return e.lanes == 1 && e.vectors == 1 && e.blocks == 1;
        case shape::lanes:
            return power_of_two(e.lanes) && e.lanes <= max_partial_sums && e.blocks == 1 &&
                   ((e.vectors == 1 && e.lanes >= 2) ||
                    (e.vectors >= min_interleaved_vectors && e.vectors <= max_partial_sums / e.lanes));
        case shape::blocks:
            return power_of_two(e.lanes) && e.lanes >= 2 && e.lanes <= max_partial_sums && e.vectors == 1 &&
                   e.blocks == blocks_per_step && e.pass != grouping::one_two_one && e.pass != grouping::two_two;
    }
    return false;
}

// Returns why e's tail cannot be its tail, or an empty text if it can.
std::string tail_fault(const evaluation& e) {
    const int left = tail_values(e);
    const std::string here = join({" (here ", std::to_string(left), " values are left over)"});
    const bool blocks_of_values = e.form == shape::blocks && e.pass == grouping::none;
    const bool g4p_vector = e.form == shape::lanes && e.vectors == 1 && e.pass == grouping::fours_paired;
    switch (e.rest) {
        case tail::in_order: return {};
        case tail::half_vector:
            if (blocks_of_values && left == e.lanes) return {};
            return join({"needs a blocks shape without a pass whose steps leave L values over", here});
        case tail::pairwise:
            if (blocks_of_values && left >= 2 && power_of_two(left) && left <= max_partial_sums) return {};
            return join({"needs a blocks shape without a pass whose steps leave 2, 4, 8 ... values over", here});
        case tail::pass_epilogue:
        case tail::regrouped:
            if (g4p_vector && left == pass_tail_values) return {};
            return join({"needs g4p with one vector, vL, whose steps leave 4 passes over", here});
    }
    return "is not a tail";
}

// Returns the member that computes what e computes and is written differently, if any:
// splits that are shapes of their own.
std::optional<evaluation> other_spelling(const evaluation& e) {
    if (e.lane_split == split::chained && e.form == shape::sequential && e.rest == tail::in_order) {
        evaluation same = e;
        same.lane_split = split::none;
        same.form = shape::lanes;
        same.vectors = split_lanes;
        return same;
    }
    const bool tail_widens = (e.rest == tail::in_order && tail_values(e) == 0) || e.rest == tail::half_vector;
    if (e.lane_split == split::halved && tail_widens && split_lanes * shape_partial_sums(e) <= max_partial_sums) {
        // Each lane total's lanes, then the totals halved, is one halving of 4× as many lanes;
        // so is a half-width step on each lane total's last values one on the wide vector's.
        evaluation same = e;
        same.lane_split = split::none;
        same.lanes = split_lanes * e.lanes;
        if (same.form == shape::sequential) same.form = shape::lanes;
        return same;
    }
    return std::nullopt;
}

auto simplicity_key(const evaluation& e) {
    return std::make_tuple(partial_sums(e), index_of(e.lane_split), index_of(e.pass), index_of(e.form), e.lanes,
                           index_of(e.rest), index_of(e.value_scaling), index_of(e.accumulation));
}

std::vector<evaluation> every_member() {
    std::vector<evaluation> members;
    for (const scaling how : {scaling::division, scaling::reciprocal}) {
        members.push_back({.value_scaling = how, .accumulation = precision::x87});
        members.push_back({.value_scaling = how, .lane_split = split::chained, .accumulation = precision::x87});
        for (int s = 0; s < static_cast<int>(split_names.size()); ++s) {
            for (int g = 0; g < static_cast<int>(pass_names.size()); ++g) {
                for (int t = 0; t < static_cast<int>(tail_names.size()); ++t) {
                    evaluation e{how, static_cast<split>(s), static_cast<grouping>(g)};
                    e.rest = static_cast<tail>(t);
                    members.push_back(e);
                    for (int lanes = 1; lanes <= max_partial_sums; lanes *= 2) {
                        e.lanes = lanes;
                        e.form = shape::lanes;
                        for (int vectors = 1; lanes * vectors <= max_partial_sums; ++vectors) {
                            e.vectors = vectors;
                            members.push_back(e);
                        }
                        e.vectors = 1;
                        e.form = shape::blocks;
                        e.blocks = blocks_per_step;
                        members.push_back(e);
                        e.blocks = 1;
                    }
                }
            }
        }
    }
    std::erase_if(members, [](const evaluation& e) { return !is_member(e); });
    std::stable_sort(members.begin(), members.end(), simpler);
    return members;
}

// The result of reading a number of the text form at the start of text.
struct number_read {
    int value = 0;
    std::size_t length = 0;  // digits read; 0 when text does not start with one
    std::string error;       // set when the digits are not a well-formed number
};

number_read read_number(std::string_view text) {
    number_read read;
    while (read.length < text.size() && text[read.length] >= '0' && text[read.length] <= '9') {
        ++read.length;
    }
    const std::string_view digits = text.substr(0, read.length);
    if (read.length > 1 && digits[0] == '0') {
        read.error = join({quoted(digits), " is not a number: no leading zeros"});
    } else if (read.length > max_digits) {
        read.error = join({quoted(digits), " is too large: at most ", std::to_string(max_partial_sums)});
    } else if (read.length > 0) {
        std::from_chars(digits.data(), digits.data() + digits.size(), read.value);
    }
    return read;
}

// Returns the shape spelled by token (fields form, lanes, vectors, blocks of the result), or
// the error naming the part of token that is wrong.
parse_result parse_shape(std::string_view token) {
    evaluation e;
    if (token == sequential_name) {
        return {e, {}};
    }
    if (token.empty() || token[0] != 'v') {
        return wrong(token, join({"is not a shape ", shape_forms}));
    }
    const number_read lanes = read_number(token.substr(1));
    if (!lanes.error.empty()) return {std::nullopt, lanes.error};
    if (lanes.length == 0) {
        return wrong(token, join({"is not a shape: \"v\" takes a number of lanes ", shape_forms}));
    }
    std::string_view rest = token.substr(1 + lanes.length);
    e.form = shape::lanes;
    e.lanes = lanes.value;
    if (!rest.empty() && (rest[0] == 'x' || rest[0] == 'b')) {
        const bool blocks = rest[0] == 'b';
        const number_read count = read_number(rest.substr(1));
        if (!count.error.empty()) return {std::nullopt, count.error};
        if (count.length == 0) {
            return wrong(rest, join({"is not part of a shape: \"", rest.substr(0, 1), "\" takes a number of ",
                                     blocks ? "blocks " : "vectors ", shape_forms}));
        }
        (blocks ? e.blocks : e.vectors) = count.value;
        e.form = blocks ? shape::blocks : shape::lanes;
        rest = rest.substr(1 + count.length);
    }
    if (!rest.empty()) {
        return wrong(rest, join({"is not part of a shape ", shape_forms}));
    }
    return {e, {}};
}

// Returns why the shape spelled by token is not a member's, or an empty text if it is one.
std::string shape_fault(std::string_view token, const evaluation& e) {
    const bool vectors_written = token.find('x') != std::string_view::npos;
    const std::string part = quoted(token);
    const std::string lanes = std::to_string(e.lanes);
    if (e.form == shape::sequential) return {};
    if (!power_of_two(e.lanes) || e.lanes > max_partial_sums) {
        return join({part, ": ", lanes, " lanes: a vector's lanes are a power of two, 1 to ",
                     std::to_string(max_partial_sums)});
    }
    if (e.form == shape::blocks) {
        if (e.blocks != blocks_per_step) return join({part, ": ", std::to_string(e.blocks), " blocks: only \"b2\""});
        if (e.lanes == 1) return join({part, ": blocks need a vector of 2 lanes or more; \"v1b2\" is \"g22-seq\""});
        if (e.pass == grouping::one_two_one || e.pass == grouping::two_two) {
            return join({part, ": blocks add sums of items, so they go with no pass, g4c or g4p"});
        }
    } else if (e.vectors == 0) {
        return join({part, ": no vectors"});
    } else if (e.vectors == 1 && (vectors_written || e.lanes == 1)) {
        return join({part, " is written ", quoted(e.lanes == 1 ? std::string(sequential_name) : join({"v", lanes}))});
    } else if (e.vectors == 2) {
        return join({part, " is written ", quoted(join({"v", std::to_string(2 * e.lanes)})),
                     ": two vectors of L lanes, halved, add as one vector of 2L lanes"});
    }
    if (shape_partial_sums(e) > max_partial_sums) {
        return join({part, ": ", std::to_string(shape_partial_sums(e)), " partial sums: at most ",
                     std::to_string(max_partial_sums)});
    }
    return {};
}

// Returns the index of token in names, or 0 (the unwritten choice) if it is not there.
template <std::size_t size>
int find_name(const std::array<std::string_view, size>& names, std::string_view token) {
    const auto at = std::find(names.begin() + 1, names.end(), token);
    return at == names.end() ? 0 : static_cast<int>(at - names.begin());
}

}  // namespace

int partial_sums(const evaluation& e) {
    return shape_partial_sums(e) * (e.lane_split == split::none ? 1 : split_lanes);
}

int tail_values(const evaluation& e) {
    const int items = sequence_values(e) / values_per_item(e);
    return (items % items_per_step(e)) * values_per_item(e);
}

bool is_member(const evaluation& e) {
    if (e.accumulation == precision::x87) {
        // The x87 unit has no vectors: strict order, or the relaxed program's four lane totals.
        return e == evaluation{.value_scaling = e.value_scaling, .accumulation = precision::x87} ||
               e == evaluation{.value_scaling = e.value_scaling, .lane_split = split::chained,
                               .accumulation = precision::x87};
    }
    const bool fields_in_range = index_of(e.lane_split) >= 0 && index_of(e.lane_split) < static_cast<int>(split_names.size()) &&
                                 index_of(e.pass) >= 0 && index_of(e.pass) < static_cast<int>(pass_names.size()) &&
                                 index_of(e.rest) >= 0 && index_of(e.rest) < static_cast<int>(tail_names.size());
    return fields_in_range && e.accumulation == precision::binary64 && shape_is_canonical(e) &&
           (e.lane_split == split::none || e.pass == grouping::none) && tail_fault(e).empty() &&
           !other_spelling(e).has_value();
}

bool simpler(const evaluation& a, const evaluation& b) { return simplicity_key(a) < simplicity_key(b); }

const std::vector<evaluation>& family() {
    static const std::vector<evaluation> members = every_member();
    return members;
}

std::string canonical_text(const evaluation& e) {
    if (e == strict) return std::string(strict_name);
    if (e == relaxed) return std::string(relaxed_name);
    std::string text(scaling_names[index_of(e.value_scaling)]);
    if (e.lane_split != split::none) text.append("-").append(split_names[index_of(e.lane_split)]);
    if (e.accumulation == precision::x87) {
        return text.append("-").append(x87_name);
    }
    if (e.pass != grouping::none) text.append("-").append(pass_names[index_of(e.pass)]);
    text.append("-");
    switch (e.form) {
        case shape::sequential: text.append(sequential_name); break;
        case shape::lanes:
            text.append("v").append(std::to_string(e.lanes));
            if (e.vectors != 1) text.append("x").append(std::to_string(e.vectors));
            break;
        case shape::blocks: text.append("v").append(std::to_string(e.lanes)).append("b").append(std::to_string(e.blocks)); break;
    }
    if (e.rest != tail::in_order) text.append("-").append(tail_names[index_of(e.rest)]);
    return text;
}

parse_result parse(std::string_view text) {
    if (text == strict_name) return {strict, {}};
    if (text == relaxed_name) return {relaxed, {}};
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dash = text.find('-', start);
        parts.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (std::find(parts.begin(), parts.end(), std::string_view{}) != parts.end()) {
        return wrong(text, "has an empty part: expected strict, relaxed or SCALING-[SPLIT-|PASS-]SHAPE[-TAIL]");
    }
    const auto scaling_at = std::find(scaling_names.begin(), scaling_names.end(), parts[0]);
    if (scaling_at == scaling_names.end()) {
        return wrong(parts[0], "is not a scaling: div or rcp (or the names strict, relaxed)");
    }
    evaluation e;
    e.value_scaling = scaling_at == scaling_names.begin() ? scaling::division : scaling::reciprocal;
    std::size_t next = 1;
    if (next < parts.size() && parts[next][0] == 'l') {
        e.lane_split = static_cast<split>(find_name(split_names, parts[next]));
        if (e.lane_split == split::none) return wrong(parts[next], "is not a split: l4c, l4h or l4p");
        ++next;
    }
    if (next < parts.size() && parts[next] == x87_name) {
        if (e.lane_split != split::none && e.lane_split != split::chained) {
            return wrong(parts[next], "goes with no split or l4c only: the x87 has no vectors to regroup the lane totals");
        }
        if (next + 1 < parts.size()) return wrong(parts[next + 1], "follows \"x87\": nothing may");
        e.accumulation = precision::x87;
        return {e, {}};
    }
    if (next < parts.size() && parts[next][0] == 'g') {
        e.pass = static_cast<grouping>(find_name(pass_names, parts[next]));
        if (e.pass == grouping::none) return wrong(parts[next], "is not a pass: g4c, g4p, g121 or g22");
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
    if (const std::string fault = shape_fault(shape_token, e); !fault.empty()) {
        return {std::nullopt, fault};
    }
    if (next < parts.size()) {
        const std::string_view tail_token = parts[next++];
        e.rest = static_cast<tail>(find_name(tail_names, tail_token));
        if (e.rest == tail::in_order) {
            return wrong(tail_token, parts[next - 1] == x87_name
                                         ? "takes the place of the shape: \"div-x87\" or \"rcp-x87\""
                                         : "is not a tail: th, tp, te or tr");
        }
        if (const std::string fault = tail_fault(e); !fault.empty()) return wrong(tail_token, fault);
    }
    if (next < parts.size()) {
        return wrong(parts[next], "follows the tail: nothing may");
    }
    if (const auto same = other_spelling(e); same || e == strict || e == relaxed) {
        return wrong(text, join({"is written ", quoted(canonical_text(same.value_or(e)))}));
    }
    if (!is_member(e)) {
        return wrong(text, "is not a member of the family");
    }
    return {e, {}};
}

std::string describe(const evaluation& e) {
    std::string words(scaling_words[index_of(e.value_scaling)]);
    if (e.accumulation == precision::x87) {
        return words.append(e.lane_split == split::none ? x87_words : x87_split_words);
    }
    const bool lane_totals = e.lane_split != split::none;
    if (lane_totals) words.append(split_opening);
    words.append(pass_words[index_of(e.pass)]);
    const std::string_view item = e.pass == grouping::none ? "value" : "pass";
    const std::string_view items = e.pass == grouping::none ? "values" : "passes";
    const std::string_view opening = lane_totals ? ": " : "; ";
    const std::string L = std::to_string(e.lanes), V = std::to_string(e.vectors);
    switch (e.form) {
        case shape::sequential:
            words.append(join({opening, "one running total of the ", items, ", strictly in order"}));
            break;
        case shape::lanes:
            if (e.vectors == 1) {
                words.append(join({opening, "one vector of ", L, " lanes (", item, " i to lane i mod ", L,
                                   "), the lanes halved at the end (high half + low half, down to one lane)"}));
            } else if (e.lanes == 1) {
                words.append(join({opening, V, " interleaved partial totals (", item, " i to total i mod ", V,
                                   "), added in a chain ((t0 + t1) + t2) + ..."}));
            } else {
                words.append(join({opening, std::to_string(shape_partial_sums(e)), " partial sums, ", V,
                                   " interleaved vectors of ", L, " lanes (", item, " i to vector (i / ", L, ") mod ", V,
                                   ", lane i mod ", L, "), the vectors added in a chain, then the lanes halved"}));
            }
            break;
        case shape::blocks:
            words.append(join({opening, "one vector of ", L, " lanes adding, each step, the sum of two consecutive ", L,
                               "-", item, " blocks, acc += (b0 + b1), the lanes halved at the end"}));
            break;
    }
    const std::string left = std::to_string(tail_values(e));
    switch (e.rest) {
        case tail::in_order:
            if (tail_values(e) == 1) words.append("; the last value then added to the total");
            if (tail_values(e) > 1) words.append(join({"; the last ", left, " values then added one by one, in order"}));
            break;
        case tail::half_vector:
            words.append(join({"; the last ", left, " values by a half-width vector: the lanes halved once, one step "
                               "acc += (r[l] + r[l + ", std::to_string(e.lanes / 2), "]), then halved to one lane"}));
            break;
        case tail::pairwise:
            words.append(join({"; the last ", left, " values summed pairwise, (r0 + r1) + (r2 + r3) ..., "
                               "then added to the total"}));
            break;
        case tail::pass_epilogue:
            words.append("; the last 4 passes by a 2-lane epilogue, lane l = passes l and l + 2 added position by "
                         "position, ((q[l][0] + q[l+2][0]) + (q[l][1] + q[l+2][1])) + ..., the two lanes added, "
                         "then added to the total");
            break;
        case tail::regrouped:
            words.append("; the last 16 values regrouped, A = (r0 + r1) + (r2 + r3), then A += (r4 + r5) + r6, "
                         "(r7 + r8) + r9, (r10 + r11) + r12, (r13 + r14) + r15, the total added last");
            break;
    }
    return words.append(split_closings[index_of(e.lane_split)]);
}

}  // namespace shufadd::evaluations
