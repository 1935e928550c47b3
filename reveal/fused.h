// Trees whose additions may add more than two operands with one rounding, as fused multi-term
// adders (dot-product units, tensor cores) do.
//
// Masked requests show such an addition by what binary additions never give: with ±M in two
// of its operands, the ones of all its operands are lost alike (the fused adder aligns every
// term to the largest before it rounds once), so every pair of values under it joins at its
// size. A pivot's requests then find, at that size, the values of all the other operands at
// once: a group that is several subtrees, not one. Masking a value of the group against the
// others tells its own subtree (joined below that size) from the rest (joined at it).
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "reveal/describe.h"
#include "reveal/format.h"
#include "reveal/requests.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// A tree of n values whose additions add two or more operands each. Operands 0 … n−1 are the
// values, n + k the result of addition k; each addition comes after its operands, each operand
// is used once, the last addition is the total.
struct fused_tree {
    std::int32_t n = 0;
    std::vector<std::vector<node_id>> additions;

    friend bool operator==(const fused_tree&, const fused_tree&) = default;
};

// Returns the most operands one addition of t adds.
std::size_t widest_addition(const fused_tree& t);

// Returns t written with operands in increasing order of their smallest value index and the
// additions in the post-order that gives: trees with the same sums have the same form.
fused_tree canonical(const fused_tree& t);

// What recover_fused found: the tree, or why the answers describe none.
struct fused_recovery {
    std::optional<fused_tree> recovered;
    std::string contradiction;
};

// Returns the tree of n values, fused additions allowed, that the routine's answers to
// absorbing masked requests describe, drawing pivots from rng; or why they describe none.
fused_recovery recover_fused(std::int32_t n, asker& routine, std::mt19937_64& rng);

// Returns the words for t: its additions counted by how many operands they add, and the
// operands of the widest, smallest value first (no shape named).
description describe_fused(const fused_tree& t);

// Returns t's total of values (binary64 holding values of f): each addition's operands added
// exactly and rounded once to accumulator, the total rounded to answers, as a binary64.
double evaluate_fused_in(const fused_tree& t, std::span<const double> values, number_format accumulator,
                         number_format answers);

}  // namespace shufadd::reveal
