// A tree that reveal --json wrote, read back as an evaluation of the probe's workload: the
// routine's additions applied to the values of a seed, in its visiting order.
#pragma once

#include <cstdint>
#include <string>

#include "reveal/tree.h"
#include "workload/workload.h"

namespace shufadd::reveal {

// Largest file read as a revealed tree, 16 MiB: a tree of the workload's values takes some
// 270 kB as reveal writes it, indented, so that fields added to it have room to spare.
inline constexpr std::uint64_t max_tree_file_bytes = std::uint64_t{16} << 20;
// Deepest nesting of arrays and objects read: reveal's own is 3 (the document, its additions,
// each pair). Deeper nesting is refused before it takes memory in proportion to its depth.
inline constexpr int max_tree_file_depth = 64;

// Returns the tree of text, a document reveal --json wrote, if the workload can take it: an
// object whose "verdict" is "tree", whose "n" is the workload's N and whose "additions" are
// pairs of operands making one tree with one total. Reads nothing else of the document (but
// the count of "outputs" of a document without a verdict, to say why it is refused). Throws a
// work_error whose subject is name, saying why, for anything else: not JSON, another
// structure, another verdict or N, an addition of more than two operands (fused), additions
// that leave several totals, or a routine of several totals (both: several outputs).
tree workload_tree(const std::string& text, const std::string& name);

// Returns the bit pattern of t's total (a tree of N values) over the probe's values for seed,
// scaled as how says, in the seed's visiting order: the line a program adding that way prints.
std::uint64_t workload_tree_bits(const tree& t, std::int32_t seed, scaling how);

}  // namespace shufadd::reveal
