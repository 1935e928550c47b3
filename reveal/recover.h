// Recovery of a routine's tree of additions from the answers to masked requests.
//
// For a subtree holding the values V, a pivot p drawn at random from V is masked against every
// other value of V. The answers give each value's smallest common subtree with p; grouped by
// its size, the values form the subtrees met along p's path to the top of V, in increasing
// order of size, and each group must hold exactly the difference of consecutive sizes. Each
// group is a subtree again and is recovered the same way; the requests of every subtree of a
// round go to the routine in one batch.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "reveal/requests.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// What recover_tree found.
struct recovery {
    std::optional<tree> recovered;  // the tree the answers describe, if they describe one
    std::string contradiction;      // otherwise: why no binary tree gives these answers
    std::vector<request> disputed;  // the requests whose answers contradict each other
    std::vector<std::uint64_t> disputed_answers;
};

// Recovery settings.
struct recovery_options {
    // Reuse the tree of a recovered subtree for a subtree of the same size whose values are the
    // same pattern shifted, confirmed by one request per addition instead of measured.
    bool reuse_repeats = true;
    // Smallest subtree whose tree is reused: below it, measuring costs about as much.
    std::int32_t smallest_reused = 8;
};

// Returns the tree of n values (2 <= n <= max_values) that the routine's answers to absorbing
// masked requests describe, drawing pivots from rng; or the contradiction.
recovery recover_tree(std::int32_t n, asker& routine, std::mt19937_64& rng, const recovery_options& options = {});

// Returns whether the routine confirms guess, asking one masked request per addition: a value
// of each operand against one of the other. If every addition's two operands are joined at
// exactly that addition's size, every sum of guess is a sum of the routine's tree, and two
// binary trees of n values with the same sums are the same tree.
bool confirm_tree(const tree& guess, asker& routine);

}  // namespace shufadd::reveal
