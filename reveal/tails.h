// The tails of a binary64 member's additions: how its shape adds the values its steps leave
// over to its partial sums (the member's tail, evaluations::tail).
#pragma once

#include <cstdint>
#include <vector>

#include "evaluations/evaluations.h"
#include "reveal/shapes.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// Values in a pass.
inline constexpr std::int32_t pass_values = 4;

// The values a shape's steps leave over, v[first …], for its tail.
struct left_over {
    operand_list v;
    std::int32_t first;

    // Returns how many values are left over.
    std::int32_t count() const { return v.count - first; }
    // Returns the value left over i (0 … count() − 1).
    node_id operator[](std::int32_t i) const { return v[first + i]; }
};

// Returns whether the tail rest takes left values after the partial sums of a shape with the
// given lanes.
bool tail_fits(evaluations::tail rest, std::int32_t left, std::int32_t lanes);

// Gives s the additions of the tail rest, which adds the values left over to the partial sums p
// of a shape with the given lanes, and returns the id of the total; left is a count the tail
// fits (tail_fits).
node_id tail_total(evaluations::tail rest, sink& s, std::vector<node_id>& p, std::int32_t lanes, left_over left);

}  // namespace shufadd::reveal
