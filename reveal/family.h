// The trees of additions of the family of evaluations (evaluations.h), for any count of values.
//
// A member that adds in binary64 makes the same additions whatever the values are: its tree
// depends only on the count. Its value scaling (division or reciprocal) changes the values,
// not the tree; the x87 members round to a wider significand and form no binary64 tree. The
// values are summed in index order: the member's item i is value i.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "evaluations/evaluations.h"
#include "reveal/shapes.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// A sum in the family's codings of its shapes (evaluations/shape_coding.h, pairwise_coding.h)
// whose value is the id of the addition that made it: a + b gives its sink that addition. The
// empty sum is no_value.
struct addition {
    node_id id = no_value;
    sink* additions = nullptr;

    friend addition operator+(const addition& a, const addition& b) {
        sink* const s = a.additions != nullptr ? a.additions : b.additions;
        return {s == nullptr ? no_value : plus(*s, a.id, b.id), s};
    }
};

// Returns the operands as sums whose additions go to s.
std::vector<addition> additions_of(sink& s, operand_list ops);

// Gives s the additions member e makes to sum ops, and returns the id of the total. Returns
// nothing when e is an x87 member, or when its tail needs a count of values left over that
// this count does not leave (th: L values; tp: a power of two, 1 to 64; te and tr: 16).
std::optional<node_id> member_sum(const evaluations::evaluation& e, sink& s, operand_list ops);

// member_sum over the operands values (additions_of), which every member may be given in turn.
std::optional<node_id> member_total(const evaluations::evaluation& e, std::span<const addition> values);

// Returns member e's tree of n values, or nothing as member_sum says.
std::optional<tree> member_tree(const evaluations::evaluation& e, std::int32_t n);

// Returns one member of each binary64 shape the family holds (division scaling), simplest first.
std::vector<evaluations::evaluation> member_shapes();

// Returns the family's words for how member e adds its values (evaluations::describe without
// the words on scaling, which changes the values and not the tree). They count the values of
// the probe's N.
std::string member_shape_words(const evaluations::evaluation& e);

// Returns the canonical texts of the members whose tree is t, simplest first (both scalings of
// each shape); empty when no member's is.
std::vector<std::string> members_with_tree(const tree& t);

// Builds what members_with_tree takes at its first call (the family's members, milliseconds of
// work), so that a reveal can have it built on another thread while the routine starts.
void prepare_members();

}  // namespace shufadd::reveal
