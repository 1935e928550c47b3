// Generators of the additions of known summation shapes, over any list of operands.
//
// A generator gives a sink the additions a routine of that shape makes to sum its operands
// (values, or the totals of parts), and returns the id of the total (no_value for none). The
// same generator builds a shape's tree (tree_builder) or tests a revealed tree against it
// (tree_matcher).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reveal/tree.h"

namespace shufadd::reveal {

// The operands data[0], data[stride], … data[(count − 1) × stride].
struct operand_list {
    const node_id* data = nullptr;
    std::int32_t count = 0;
    std::int32_t stride = 1;

    node_id operator[](std::int32_t i) const { return data[static_cast<std::ptrdiff_t>(i) * stride]; }
    // Returns operands first … first + length − 1 of this list.
    operand_list slice(std::int32_t first, std::int32_t length) const;
    // Returns operands first, first + step, first + 2 step, … of this list.
    operand_list every(std::int32_t first, std::int32_t step) const;
};

// Returns the list of the ids in ids.
operand_list list_of(const std::vector<node_id>& ids);

// Returns the ids 0 … count − 1: the values of a tree, as operands.
std::vector<node_id> value_ids(std::int32_t count);

// A way of summing operands: gives s its additions, returns the id of the total.
using summation = std::function<node_id(sink& s, operand_list ops)>;

// One running total, the operands in order: ((o0 + o1) + o2) + …
node_id sum_in_order(sink& s, operand_list ops);
// One running total from the last operand to the first.
node_id sum_reversed(sink& s, operand_list ops);

// How partial sums are combined at the end.
enum class combining {
    chain,     // ((t0 + t1) + t2) + …
    halving,   // t[l] += t[l + h] for h = L/2, L/4, … 1 (L a power of two)
    pairwise,  // (t0 + t1) + (t2 + t3) …, level by level
};

// L partial sums: operand i to sum i mod L, each summed in order, then combined.
node_id sum_interleaved(sink& s, operand_list ops, std::int32_t lanes, combining how);
// numpy's pairwise sum: under 8 operands in order; up to 128 by 8 accumulators over strided
// operands, combined ((r0 + r1) + (r2 + r3)) + ((r4 + r5) + (r6 + r7)), the rest added in order;
// above, split at half rounded down to a multiple of 8, each part so summed, the parts added.
node_id sum_numpy_pairwise(sink& s, operand_list ops);
// Returns the sizes of the runs numpy's pairwise sum of count operands ends in (128 or fewer
// each), in order.
std::vector<std::int32_t> numpy_runs(std::int32_t count);
// Recursive halving: the first floor(m/2) operands (ceil with larger_first) summed so, the rest
// summed so, the two added.
node_id sum_halves(sink& s, operand_list ops, bool larger_first);
// Level by level: (o0 + o1), (o2 + o3), …, an odd last operand carried up to the next level.
node_id sum_levels(sink& s, operand_list ops);

// How a count of operands is split into contiguous chunks, one a thread (OpenMP static).
enum class chunk_split {
    balanced,  // q = m / T each, the first m mod T chunks one more (libgomp, libomp)
    greedy,    // ceil(m / T) each, the last the rest (libomp's greedy schedule)
};

// Returns the sizes of the chunks (some 0 when greedy has too few operands).
std::vector<std::int32_t> chunk_sizes(std::int32_t count, std::int32_t chunks, chunk_split how);

// Contiguous parts of the given sizes, each summed by inner, their totals summed by outer.
node_id sum_parts(sink& s, operand_list ops, const std::vector<std::int32_t>& sizes, const summation& inner,
                  const summation& outer);

// Returns the sizes of consecutive blocks of block operands, the last one shorter if need be.
std::vector<std::int32_t> block_sizes(std::int32_t count, std::int32_t block);

// What a simple shape is made of, for a drawing: nothing more, lanes, or numpy's runs.
enum class shape_parts { none, lanes, numpy_runs };

// A shape with the words that describe it and a short name for it as a part of a larger one.
struct named_shape {
    std::string words;
    std::string brief;
    summation sum;
    shape_parts parts = shape_parts::none;
    std::int32_t lanes = 0;         // the lanes of an interleaved shape
    nlohmann::json form = nullptr;  // the shape as the JSON's "shape" gives it: {"kind": …, its parameters}
};

// Returns the name combined has in a shape's form: "chain", "halving" or "pairwise".
const char* combining_name(combining how);

// Returns the shapes of one structure over all the operands, simplest first: strict order,
// reverse order, L interleaved partial sums (L = 2 … 64) under each combining, numpy's pairwise
// sum, recursive halving, level-by-level pairs.
const std::vector<named_shape>& simple_shapes();

// Returns whether shape, on count operands, is only another shape by another name: lanes
// that hold one operand each.
bool degenerate(const named_shape& shape, std::int32_t count);

// Returns shapes made of parts, for guessing: T contiguous chunks (T = 2 … 64, both splits)
// and blocks of 2^k operands (k = 3 … 16), each summed in order, numpy's way or by halving,
// their totals combined in order, by levels or by halving.
std::vector<named_shape> composite_shapes();

}  // namespace shufadd::reveal
