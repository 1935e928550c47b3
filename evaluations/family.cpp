// Which evaluations are members, their canonical order, and their text forms.
#include <algorithm>
#include <array>
#include <charconv>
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

constexpr std::array<std::string_view, 2> scaling_names = {"div", "rcp"};
constexpr std::array<std::string_view, 4> grouping_names = {"", "g2", "g4c", "g4p"};
constexpr std::string_view sequential_name = "seq";
constexpr std::string_view x87_name = "x87";
constexpr std::string_view strict_name = "strict";
constexpr std::string_view relaxed_name = "relaxed";
constexpr std::string_view shape_forms = "(seq, vL, vLxV or vLb2)";
// The words describe() puts together, by scaling and by grouping.
constexpr std::array<std::string_view, 2> scaling_words = {"values divided by 1000000.0",
                                                           "values multiplied by the reciprocal of 1000000"};
constexpr std::array<std::string_view, 4> grouping_words = {
    "", "; consecutive values first added in pairs, a + b",
    "; consecutive values first added in fours, ((a + b) + c) + d",
    "; consecutive values first added in fours, (a + b) + (c + d)"};
constexpr std::string_view x87_words =
    ", with the x87's 64-bit significand, each value then stored as a binary64 (rounded twice); one running "
    "total in order with the 64-bit significand, rounded to binary64 once at the end (the 11 spare bits absorb "
    "the order: every order of x87 additions tried gives this same line on every seed tried)";
constexpr std::array<std::string_view, 4> item_names = {"values", "pair sums", "sums of four", "sums of four"};

constexpr bool power_of_two(int x) { return x >= 1 && (x & (x - 1)) == 0; }

int index_of(scaling how) { return how == scaling::division ? 0 : 1; }
int index_of(grouping g) { return static_cast<int>(g); }

// Returns the members' fields in the order of simplicity, most significant first.
auto simplicity_key(const evaluation& e) {
    return std::make_tuple(partial_sums(e), index_of(e.groups), static_cast<int>(e.form), e.lanes,
                           index_of(e.value_scaling), static_cast<int>(e.accumulation));
}

// Returns the parts written one after the other.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text.append(part);
    return text;
}

std::string quoted(std::string_view part) { return join({"\"", part, "\""}); }

parse_result wrong(std::string_view part, std::string_view why) { return {std::nullopt, join({quoted(part), " ", why})}; }

std::vector<evaluation> every_member() {
    std::vector<evaluation> members;
    for (const scaling how : {scaling::division, scaling::reciprocal}) {
        members.push_back({how, grouping::none, shape::sequential, 1, 1, 1, precision::x87});
        for (const precision p : {precision::binary64}) {
            for (const grouping g : {grouping::none, grouping::pairs, grouping::fours_chained, grouping::fours_paired}) {
                members.push_back({how, g, shape::sequential, 1, 1, 1, p});
                for (int lanes = 1; lanes <= max_partial_sums; lanes *= 2) {
                    for (int vectors = 1; lanes * vectors <= max_partial_sums; ++vectors) {
                        members.push_back({how, g, shape::lanes, lanes, vectors, 1, p});
                    }
                    members.push_back({how, g, shape::blocks, lanes, 1, blocks_per_step, p});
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
        if (e.lanes == 1) return join({part, ": blocks need a vector of 2 lanes or more; \"v1b2\" is \"g2-seq\""});
    } else if (e.vectors == 0) {
        return join({part, ": no vectors"});
    } else if (e.vectors == 1 && (vectors_written || e.lanes == 1)) {
        return join({part, " is written ", quoted(e.lanes == 1 ? std::string(sequential_name) : join({"v", lanes}))});
    } else if (e.vectors == 2) {
        return join({part, " is written ", quoted(join({"v", std::to_string(2 * e.lanes)})),
                     ": two vectors of L lanes, halved, add as one vector of 2L lanes"});
    }
    if (partial_sums(e) > max_partial_sums) {
        return join({part, ": ", std::to_string(partial_sums(e)), " partial sums: at most ",
                     std::to_string(max_partial_sums)});
    }
    return {};
}

}  // namespace

int partial_sums(const evaluation& e) {
    switch (e.form) {
        case shape::sequential: return 1;
        case shape::lanes: return e.lanes * e.vectors;
        case shape::blocks: return e.lanes;
    }
    return 0;
}

bool is_member(const evaluation& e) {
    bool shape_ok = false;
    switch (e.form) {
        case shape::sequential:
            shape_ok = e.lanes == 1 && e.vectors == 1 && e.blocks == 1;
            break;
        case shape::lanes:
            shape_ok = power_of_two(e.lanes) && e.lanes <= max_partial_sums && e.blocks == 1 &&
                       ((e.vectors == 1 && e.lanes >= 2) ||
                        (e.vectors >= min_interleaved_vectors && e.vectors <= max_partial_sums / e.lanes));
            break;
        case shape::blocks:
            shape_ok = power_of_two(e.lanes) && e.lanes >= 2 && e.lanes <= max_partial_sums && e.vectors == 1 &&
                       e.blocks == blocks_per_step;
            break;
    }
    const bool grouping_ok = index_of(e.groups) >= 0 && index_of(e.groups) < static_cast<int>(grouping_names.size());
    const bool x87_ok = e.form == shape::sequential && e.groups == grouping::none;
    return shape_ok && grouping_ok && (e.accumulation == precision::binary64 || x87_ok);
}

int group_size(grouping g) {
    switch (g) {
        case grouping::none: return 1;
        case grouping::pairs: return 2;
        case grouping::fours_chained:
        case grouping::fours_paired: return 4;
    }
    return 1;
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
    if (e.accumulation == precision::x87) {
        return text.append("-").append(x87_name);
    }
    if (e.groups != grouping::none) {
        text.append("-").append(grouping_names[index_of(e.groups)]);
    }
    text.append("-");
    switch (e.form) {
        case shape::sequential: text.append(sequential_name); break;
        case shape::lanes:
            text.append("v").append(std::to_string(e.lanes));
            if (e.vectors != 1) text.append("x").append(std::to_string(e.vectors));
            break;
        case shape::blocks: text.append("v").append(std::to_string(e.lanes)).append("b").append(std::to_string(e.blocks)); break;
    }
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
        return wrong(text, "has an empty part: expected strict, relaxed or SCALING-[GROUPING-]SHAPE[-x87]");
    }
    const auto scaling_at = std::find(scaling_names.begin(), scaling_names.end(), parts[0]);
    if (scaling_at == scaling_names.end()) {
        return wrong(parts[0], "is not a scaling: div or rcp (or the names strict, relaxed)");
    }
    const scaling how = scaling_at == scaling_names.begin() ? scaling::division : scaling::reciprocal;
    if (parts.size() >= 2 && parts[1] == x87_name) {
        if (parts.size() > 2) return wrong(parts[2], join({"follows \"", x87_name, "\": nothing may"}));
        return {evaluation{how, grouping::none, shape::sequential, 1, 1, 1, precision::x87}, {}};
    }
    std::size_t next = 1;
    grouping groups = grouping::none;
    if (next < parts.size() && parts[next][0] == 'g') {
        const auto grouping_at = std::find(grouping_names.begin() + 1, grouping_names.end(), parts[next]);
        if (grouping_at == grouping_names.end()) return wrong(parts[next], "is not a grouping: g2, g4c or g4p");
        groups = static_cast<grouping>(grouping_at - grouping_names.begin());
        ++next;
    }
    if (next == parts.size()) {
        return wrong(parts[next - 1], join({"needs a shape after it ", shape_forms}));
    }
    const std::string_view shape_token = parts[next++];
    parse_result shaped = parse_shape(shape_token);
    if (!shaped.member) return shaped;
    evaluation e = *shaped.member;
    if (const std::string fault = shape_fault(shape_token, e); !fault.empty()) {
        return {std::nullopt, fault};
    }
    e.value_scaling = how;
    e.groups = groups;
    if (!is_member(e)) {
        return wrong(shape_token, "is not a shape of the family");
    }
    if (next < parts.size()) {
        return wrong(parts[next], parts[next] == x87_name
                                      ? "takes the place of the shape: \"div-x87\" or \"rcp-x87\""
                                      : "follows the shape: nothing may");
    }
    if (e == strict || e == relaxed) {
        return wrong(text, join({"is written ", quoted(e == strict ? strict_name : relaxed_name)}));
    }
    return {e, {}};
}

std::string describe(const evaluation& e) {
    const int count = N / group_size(e.groups);
    const std::string_view items = item_names[index_of(e.groups)];
    const std::string L = std::to_string(e.lanes), V = std::to_string(e.vectors);
    std::string words(scaling_words[index_of(e.value_scaling)]);
    if (e.accumulation == precision::x87) {
        return words.append(x87_words);
    }
    words.append(grouping_words[index_of(e.groups)]);
    int step = 1;
    switch (e.form) {
        case shape::sequential:
            words.append(join({"; one running total of the ", items, ", strictly in order"}));
            break;
        case shape::lanes:
            step = e.lanes * e.vectors;
            if (e.vectors == 1) {
                words.append(join({"; one vector of ", L, " lanes (", items, " i to lane i mod ", L,
                                   "), the lanes halved at the end (high half + low half, down to one lane)"}));
            } else if (e.lanes == 1) {
                words.append(join({"; ", V, " interleaved partial totals (", items, " i to total i mod ", V,
                                   "), added in a chain ((t0 + t1) + t2) + ..."}));
            } else {
                words.append(join({"; ", std::to_string(step), " partial sums, ", V, " interleaved vectors of ", L,
                                   " lanes (", items, " i to vector (i / ", L, ") mod ", V, ", lane i mod ", L,
                                   "), the vectors added in a chain, then the lanes halved"}));
            }
            break;
        case shape::blocks:
            step = e.lanes * e.blocks;
            words.append(join({"; one vector of ", L, " lanes adding, each step, the sum of two consecutive ", L,
                               "-item blocks, acc += (b0 + b1), the lanes halved at the end"}));
            break;
    }
    if (const int tail = count % step; tail != 0) {
        words.append(join({"; the last ", std::to_string(tail), " ", items, " then added in order"}));
    }
    return words;
}

}  // namespace shufadd::evaluations
