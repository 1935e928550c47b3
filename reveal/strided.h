// Strided kernels: the shape vectorised library sums have (BLAS dot products, torch, Eigen).
//
// After a head of values left out, the values are dealt to A accumulators, value i to
// accumulator (i − head) mod A, as long as full steps of A values are left (before the tail it
// keeps, if any); a kernel whose loop shortens then folds its accumulators to fewer
// (accumulator j += accumulator j + A′, and j + 2A′ after it should A more than halve) and
// deals the next values to those. Each accumulator sums its values in order, or as a cascade
// (a level flushed into the next every B values). The last accumulators, rows of lanes
// (accumulator a is lane a mod L of row a / L), are combined step by step along rows or along
// lanes; the head's values and then the tail's (those after the last full step) are added to
// the total one by one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reveal/shapes.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// How each accumulator sums its values: in order (step 0), or a cascade of levels partial sums,
// level k flushed into level k + 1 after every step^(k+1) values, the levels added into level 0
// in order at the end.
struct accumulator_sum {
    std::int32_t step = 0;
    std::int32_t levels = 0;

    friend bool operator==(const accumulator_sum&, const accumulator_sum&) = default;
};

// The direction of a combining step: along rows (lane by lane) or along lanes (row by row).
enum class grid_axis { rows, lanes };

// One step of combining the accumulators: every row (or lane) joined as how says; once, for
// halving, halves one level only (L → L/2).
struct grid_step {
    grid_axis axis = grid_axis::lanes;
    combining how = combining::chain;
    bool once = false;

    friend bool operator==(const grid_step&, const grid_step&) = default;
};

struct strided_kernel {
    std::int32_t head = 0;             // values 0 … head − 1, added after the accumulators
    std::int32_t tail = 0;             // the last values kept out of the phases (more if steps leave them)
    std::vector<std::int32_t> widths;  // accumulators of each phase, widest first
    std::int32_t lanes = 1;            // lanes of a row of the last phase's accumulators
    accumulator_sum each;              // how each accumulator sums its first phase's values
    std::vector<grid_step> steps;      // the combining, down to one total

    friend bool operator==(const strided_kernel&, const strided_kernel&) = default;
};

// Gives s the additions of kernel k over ops and returns the id of the total.
node_id sum_strided(sink& s, operand_list ops, const strided_kernel& k);

// Returns the values of each phase of k over count values, the head's and the tail's: head, then
// one count a phase, then the tail.
std::vector<std::int32_t> strided_counts(const strided_kernel& k, std::int32_t count);

// Returns the words of how kernel k combines its last accumulators ("the 4 lanes added in order").
std::string strided_combining_words(const strided_kernel& k);

// Returns the words of kernel k over count values; without counted, the words that hold for any
// count (its steps, head and tail not counted).
std::string strided_words(const strided_kernel& k, std::int32_t count, bool counted = true);

// Returns, for every node of t, the common step of its values when they are evenly spaced
// (2 or more of them), else 0.
std::vector<std::int32_t> even_steps(const tree& t, const node_facts& facts);

// Returns the kernel that sums the values first … first + count − 1 of t to node, if one does;
// steps are t's even_steps.
std::optional<strided_kernel> find_strided(const tree& t, const node_facts& facts,
                                           const std::vector<std::int32_t>& steps, std::int32_t first,
                                           std::int32_t count, node_id node);

}  // namespace shufadd::reveal
