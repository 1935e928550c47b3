// The parts of the members' names, for names.cpp: reading each part of a text, and the words
// of the messages that name a wrong part.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "evaluations/grammar.h"

namespace shufadd::evaluations::name_parts {

using namespace grammar;

// The shapes, as a message lists them.
inline constexpr std::string_view shape_forms = "(seq, vL, vLxV, vLb2 or hK)";

// The result of reading a number of the text form at the start of text.
struct number_read {
    int value = 0;
    std::size_t length = 0;  // digits read; 0 when text does not start with one
    std::string error;       // set when the digits are not a well-formed number
};

// A shape token read as written: the shape it adds as, and whether it is written otherwise.
struct read_shape {
    evaluation shape;  // fields form, lanes, vectors, blocks: what the token adds as
    bool written_otherwise = false;
    std::string why;    // what makes it so, for the message
    std::string error;  // set when the shape is no member's however it is written
};

// Returns the index of token in names, or 0 (the unwritten choice) if it is not there.
template <std::size_t size>
constexpr int find_name(const std::array<std::string_view, size>& names, std::string_view token) {
    const auto at = std::find(names.begin() + 1, names.end(), token);
    return at == names.end() ? 0 : static_cast<int>(at - names.begin());
}

// Returns the parts written one after the other.
std::string join(std::initializer_list<std::string_view> parts);

// Returns part of a text in quotes, as a message shows it (escaped, cut short).
std::string quoted(std::string_view part);

// Returns the parse error: part in quotes, then why it is wrong.
parse_result wrong(std::string_view part, std::string_view why);

// Returns the text of e's shape, e.g. "v4x4".
std::string shape_text(const evaluation& e);

// Returns why a shape with fault f is no member's, after its quoted token.
std::string shape_reason(fault f, const evaluation& e);

// Returns why a tail with fault f cannot follow e's shape.
std::string tail_reason(fault f, const evaluation& e);

// Returns the number of the text form at the start of text: its value and digits, or why the
// digits are none. A number may have one digit more than largest (64 by default), so that the
// message can say a number is too large rather than malformed.
number_read read_number(std::string_view text, int largest = max_partial_sums);

// Returns the shape spelled by token (fields form, lanes, vectors, blocks, halvings of the
// result), or the error naming the part of token that is wrong.
parse_result parse_shape(std::string_view token);

// Returns the shape token spells, e, read as the family writes it: "v1" as seq, "vLx1" as vL,
// "vLx2" as v2L; or the error if what it adds as is no member's shape.
read_shape normal_shape(std::string_view token, evaluation e);

// Returns the message for text, a member's computation written otherwise (first_part: the
// part that is, or empty for the whole text): the member's name, so that a suggestion is always
// a member, or why the computation is none.
std::string written_otherwise_message(std::string_view text, std::string_view first_part, const evaluation& e,
                                      std::string_view why);

// Returns text split at its dashes.
std::vector<std::string_view> dash_parts(std::string_view text);

// Returns e with the team that parts[next], parts[next + 1] name ("ompT", then "c" or "h"), and
// moves next past them; or the error naming the wrong part.
parse_result parse_team(const std::vector<std::string_view>& parts, std::size_t& next, evaluation e);

// Returns e as the general pairwise sum parts[next] spells ("pw" B "x" U, then "c" C), nothing
// after it; or the error.
parse_result parse_pairwise(std::string_view text, const std::vector<std::string_view>& parts, std::size_t next,
                            evaluation e);

// Returns e, a method, with what parts[next …] add to it (a parallel kahan's "fjP"), or the error.
parse_result parse_method_rest(std::string_view text, const std::vector<std::string_view>& parts, std::size_t next,
                               evaluation e);

}  // namespace shufadd::evaluations::name_parts
