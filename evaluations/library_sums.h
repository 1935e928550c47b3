// Libraries' own summation algorithms over binary64 values in order, each addition one
// binary64 rounding: the members whose method is not plain.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace shufadd::evaluations {

// Returns Kahan's compensated sum of the values in order, as Java's DoubleStream.sum computes
// it: from s = c = 0, each value x taken as y = x − c, t = s + y, c = (t − s) − y, s = t; the
// result s − c.
double kahan_sum(std::span<const double> values);

// Returns Neumaier's compensated sum of the values in order, as Python 3.12's sum of floats
// computes it: from s = c = 0, each value x taken as t = s + x, c += (s − t) + x if |s| ≥ |x|,
// else c += (x − t) + s, then s = t; the result s + c.
double neumaier_sum(std::span<const double> values);

// Returns Java's parallel DoubleStream.sum of the values, its fork-join pool of the given
// parallelism (1 or more): the range halved, [lo, (lo + hi) / 2) on the left, while longer than
// the threshold, n / (4 × parallelism) but at least 1; each leaf's compensated state (s, c)
// folded from (0, 0) as kahan_sum folds it; a left state combined with its right one by two
// compensated steps, + right s then − right c; the result s − c.
double kahan_parallel_sum(std::span<const double> values, int parallelism);

// Returns the lengths of the leaves, in order, that kahan_parallel_sum splits n values into.
std::vector<std::size_t> kahan_parallel_leaves(std::size_t n, int parallelism);

// A pairwise sum's rule: blocks of at most `block` values are summed by `unroll` partial sums,
// longer runs split in two; the values are summed `chunk` at a time (0: all at once).
struct pairwise_rule {
    int block;
    int unroll;
    int chunk;
};

// numpy's rule: blocks of at most 128 values in 8 partial sums, over its default ufunc buffer of
// 8192 values (add.reduce is called once per buffer).
inline constexpr pairwise_rule numpy_rule{128, 8, 8192};

// Returns the pairwise sum of the values under rule: 0.0 + pw(chunk 0) + pw(chunk 1) + …, in
// order; pw of n values: fewer than U a running total from 0.0; up to B, U partial sums seeded
// with the first U values, r[k] += v[Uj + k], combined pairwise ((r0 + r1) + (r2 + r3)) …, the
// n mod U rest added in order; more than B split at n / 2 rounded down to a multiple of U, pw of
// each half, added. Needs U a power of two and B ≥ 2U.
double pairwise_sum(std::span<const double> values, pairwise_rule rule);

// The values D's counter pairwise sum adds as one block: the block's own tree is balanced, so any
// power of two adds alike (see counter_pairwise_sum).
inline constexpr int counter_block = 16;

// Returns D's std.algorithm.sum of the values (a double[]): 0.0 + the binary-counter pairwise sum.
// Each whole block of 16 values summed as a balanced tree, ((v0 + v1) + (v2 + v3)) + …, and pushed
// on a stack; after block k, the top two entries merged (lower + upper) as many times as k + 1 has
// trailing zero bits; the values after the last block pushed one by one so, with their own count
// from 0; then s = the top entry, s += each entry below it, down to the bottom.
// The block's shape and the stack's last loop are as evaluation::counter_block and counter_stack
// say (0, 0: as Phobos writes them).
double counter_pairwise_sum(std::span<const double> values, int block_shape = 0, int stack_end = 0);

// Returns R's sum of the values: a running total from 0 in the x87's extended format (64-bit
// significand), each binary64 value added in order, rounded to binary64 once at the end.
double long_double_sum(std::span<const double> values);

// Returns torch.sum of the values (a contiguous float64 tensor, on the CPU): its cascade sum. The
// values as vectors of `lanes` (4 or 8), read in rows of 4 vectors, vector k of a row added lane
// by lane into accumulator k of level 0 (of 4 levels); after every 2^p rows (p = max(4, the bit
// length of rows − 1, divided by 4)) each level added into the next and cleared, going up while
// the rows so far are a multiple of the next level's span; at the end the levels added into level
// 0 in order, the vectors after the last whole row into accumulator 0, the 4 accumulators
// chained; then from 0.0 the values after the last whole vector, then the lanes, in order.
double cascade_sum(std::span<const double> values, int lanes);

// Returns numpy's sum of the values: 0.0 + pairwise(first 8192) + pairwise(next 8192) + …, in
// order, pairwise as numpy's add.reduce computes it (see numpy_pairwise_sum).
double numpy_sum(std::span<const double> values);

// Returns numpy's pairwise sum: fewer than 8 values a running total from 0.0; up to 128 eight
// partial sums seeded with the first eight values, r[k] += v[8j + k], combined
// ((r0 + r1) + (r2 + r3)) + ((r4 + r5) + (r6 + r7)), the rest added in order; more than 128
// split at n / 2 rounded down to a multiple of 8, the halves summed so and added.
double numpy_pairwise_sum(std::span<const double> values);

}  // namespace shufadd::evaluations
