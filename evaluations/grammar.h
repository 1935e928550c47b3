// The words of the evaluations' text form and the counts its rules speak of, shared by the
// rules of membership, the names, the descriptions and the family's enumeration. The grammar
// itself is written out in docs/evaluations.md.
#pragma once

#include <array>
#include <string_view>

#include "evaluations/evaluations.h"

namespace shufadd::evaluations::grammar {

// Blocks summed per step by the blocks shape.
inline constexpr int blocks_per_step = 2;
// The smallest number of interleaved vectors written as such: one vector is written "vL", and
// two vectors of L lanes halved add exactly as one vector of 2L lanes.
inline constexpr int min_interleaved_vectors = 3;
// Values in a pass.
inline constexpr int pass_values = 4;
// Lane totals in a split: the relaxed program's four.
inline constexpr int split_lanes = 4;
// Values the g4p tails (vector epilogue, regrouped scalar tail) take: four passes.
inline constexpr int pass_tail_values = 16;

// The names of each field's choices, in the order of its enumeration; "" is the unwritten one.
inline constexpr std::array<std::string_view, 2> scaling_names = {"div", "rcp"};
inline constexpr std::array<std::string_view, 4> split_names = {"", "l4c", "l4h", "l4p"};
// The last, "a", is the prefix of clang's regrouped arrivals, written "a" U (a3, a5 … a16).
inline constexpr std::array<std::string_view, 7> pass_names = {"", "g4c", "g4p", "g121", "g22", "a121", "a"};
inline constexpr std::string_view arrivals_prefix = "a";
// The unroll factors clang's regrouped arrivals are written with: 2 to 16, the loop unroller's
// largest count; 2 adds in order (no pass) and 4 is a121.
inline constexpr int min_unroll = 2;
inline constexpr int max_unroll = 16;
inline constexpr int a121_unroll = 4;
// The shapes the regrouped arrivals go with: clang's SSE2 loop, vectors of 2 lanes whose loads
// are not folded into the additions, interleaved 1, 2 or 4 times (v2, v4 for v2x2, v2x4). AVX
// folds the loads and adds the unrolled chain in order.
inline constexpr int arrivals_vector_lanes = 2;
inline constexpr std::array<int, 3> arrivals_interleaves = {1, 2, 4};

// Returns the arrivals each partial sum of e takes at a time: U for clang's regrouped arrivals
// (4 for a121), 0 for any other pass.
constexpr int arrivals_unroll(const evaluation& e) {
    return e.pass == grouping::arrivals_121 ? a121_unroll : e.pass == grouping::arrivals_rising ? e.unroll : 0;
}

inline constexpr std::array<std::string_view, 9> tail_names = {"", "th", "tp", "te", "tr", "lc", "tx", "tw", "tv"};
// Eigen's redux (tail tv) is written with the offset "o" K of its first aligned value, K 1 to
// L/2 − 1 (one packet less one value: a double's alignment leaves no other), "o0" unwritten,
// with vL, L 4, 8 or 16: two packets of SSE2, AVX or AVX-512.
inline constexpr std::string_view offset_prefix = "o";
inline constexpr std::array<int, 3> redux_lanes = {4, 8, 16};
// The packet of 8 lanes AVX-512's predux reduces by halving once, then ((s0 + s1) + (s2 + s3)).
inline constexpr int paired_predux_lanes = 8;
// The fewest lanes whose lanes added in order differ from the lanes halved: (l0 + l1) is both;
// and whose half-width epilogue differs from adding the last values in order.
inline constexpr int min_ordered_lanes = 4;
inline constexpr int min_epilogue_lanes = 4;
inline constexpr std::array<std::string_view, 10> method_names = {"",   "exact", "kahan", "neumaier", "np8192",
                                                                  "pw", "pc",    "ld",    "tc4",      "tc8"};
// The general pairwise sum is written "pw" B "x" U, then "c" C for chunks: B a power of two
// from 16 to 256, U 1, 2, 4 or 8, C 0 (unwritten: one chunk) or a power of two from 1024 to 8192.
inline constexpr std::string_view pairwise_prefix = "pw";
inline constexpr int min_pairwise_block = 16;
inline constexpr int max_pairwise_block = 256;
inline constexpr int max_pairwise_unroll = 8;
inline constexpr int min_pairwise_chunk = 1024;
inline constexpr int max_pairwise_chunk = 8192;
// The counter pairwise sum's blocks and stack's last loop, written after "pc": "" (a balanced
// tree), "c4" (gcc's fast-math: the block's four balanced fours chained), "seq" (LLVM's: a running
// total); "" (in order), "v2t" (two lanes, the top in lane 0: LLVM's vector loop), "v2a" (two
// lanes, the top added after: gcc's).
inline constexpr std::array<std::string_view, 3> counter_block_names = {"", "c4", "seq"};
inline constexpr std::array<std::string_view, 3> counter_stack_names = {"", "v2t", "v2a"};
// A parallel kahan is written "kahan-fj" and its pool's parallelism.
inline constexpr std::string_view fork_join_prefix = "fj";
// The largest fork-join parallelism the family holds: a machine of 65 cores.
inline constexpr int max_parallelism = 64;
// The ranges shape is written "h" and its number of halvings, at most 6 (64 ranges).
inline constexpr std::string_view ranges_prefix = "h";
inline constexpr int max_halvings = 6;
inline constexpr std::array<std::string_view, 3> join_names = {"", "c", "h"};
// An OpenMP team's name starts "omp" and its number of threads.
inline constexpr std::string_view team_prefix = "omp";
// The team sizes the family holds: one CPU's cores in common builds.
inline constexpr std::array<int, 4> team_sizes = {2, 3, 4, 8};
// The fewest threads whose tree join differs from the chain: (p0 + p1) + p2 is the chain.
inline constexpr int min_tree_threads = 4;
// The most lanes of a team's threads' vector (each thread's loop vectorised as the one-thread
// loop is: SSE2 2, AVX 4, AVX-512 8).
inline constexpr int max_team_lanes = 8;
inline constexpr std::string_view sequential_name = "seq";
inline constexpr std::string_view x87_name = "x87";
inline constexpr std::string_view strict_name = "strict";
inline constexpr std::string_view relaxed_name = "relaxed";

// Returns whether x is 1, 2, 4, 8, ….
constexpr bool power_of_two(int x) { return x >= 1 && (x & (x - 1)) == 0; }

// Returns where range r (0 … 2^halvings) starts when n values are halved `halvings` times, each
// left half the shorter ([0, n / 2) and [n / 2, n), n / 2 rounded down); range 2^halvings starts at n.
constexpr int range_start(int n, int halvings, int r) {
    if (halvings == 0) return r == 0 ? 0 : n;
    const int half = n / 2, ranges_per_half = 1 << (halvings - 1);
    return r < ranges_per_half ? range_start(half, halvings - 1, r)
                               : half + range_start(n - half, halvings - 1, r - ranges_per_half);
}

// Returns the position of a field's choice in its list of names.
template <typename Enum>
constexpr int index_of(Enum e) {
    return static_cast<int>(e);
}
constexpr int index_of(scaling how) { return how == scaling::division ? 0 : 1; }

// Returns the partial sums of e's shape (of each lane total, for a split).
int shape_partial_sums(const evaluation& e);

// Returns the items e's shape takes per step.
int items_per_step(const evaluation& e);

// Returns the values each item of e is made of: 4 for a pass (not clang's arrivals), else 1.
constexpr int values_per_item(const evaluation& e) {
    return e.pass == grouping::none || arrivals_unroll(e) != 0 ? 1 : pass_values;
}

// Why an evaluation is not a member of the family, as a code: the names turn it into words.
enum class fault {
    none,
    field_out_of_range,        // a field holds no choice of its list
    x87_shape,                 // x87 with a pass, a shape or a split other than l4c
    split_with_pass,           // a split's lane totals take the values one by one
    lanes_not_power_of_two,    // lanes 0, 3, 5 … or beyond 64
    blocks_not_two,            // blocks other than b2
    blocks_need_lanes,         // v1b2
    blocks_with_pass,          // blocks with g121 or g22
    no_vectors,                // vLx0
    one_vector_written,        // v1 or vLx1: written seq or vL
    two_vectors,               // vLx2: adds as one vector of 2L lanes
    too_many_partial_sums,     // more than 64
    tail_needs_half_vector,    // th without L values left by a blocks shape
    tail_needs_pairwise,       // tp without 2, 4, 8 … values left by a blocks shape
    tail_needs_four_passes,    // te or tr without g4p, one vector and 4 passes left
    other_spelling,            // the computation of another member, written otherwise
    method_with_shape,         // a library's method with a split, pass, shape, tail or x87
    team_size,                 // threads other than 2, 3, 4, 8, or a tree of fewer than 4
    arrivals_shape,            // a121 or aU other than with v2, v4 or v2x4, no split, no tail
    unroll_out_of_range,       // aU with U outside 2 … 16, or an unroll with another pass
    redux_shape,               // tv or oK other than oK-vL-tv (L 4, 8 or 16, K below L/2), one thread
    team_inner,                // a team whose threads do other than seq, or vL (L ≤ 8) for a chain
    tail_needs_wide_vector,    // lc without a vector of 4 lanes or more, or with a pass
    tail_needs_passes_left,    // tx without g121 and a vector whose steps leave a pass over
    tail_needs_team,           // tw outside a team of vL threads (L 4 or 8) whose chunks leave L/2 over
    ranges_shape,              // hK other than g4p-hK (K 1 … 6) with no tail
    parallelism_out_of_range,  // a parallel kahan's parallelism outside 1 … 64, or another method's
    pairwise_rule,             // pw's block, unroll or chunk outside their lists, or another method's
};

// Returns the values in thread t's chunk of a team of the given threads: N div T, one more if
// t < N mod T.
constexpr int chunk_values(int threads, int t) { return N / threads + (t < N % threads ? 1 : 0); }

// Returns e's threads' shape: e as one thread.
constexpr evaluation one_thread(evaluation e) {
    e.threads = 1;
    e.team_join = joining::none;
    return e;
}

// Returns the first rule e's shape breaks (lanes, vectors, blocks, partial sums), or none.
fault shape_fault(const evaluation& e);

// Returns the rule e's tail breaks, or none.
fault tail_fault(const evaluation& e);

// Returns the first rule e breaks, or none for a member.
fault membership_fault(const evaluation& e);

// Returns the evaluation that computes what e computes and is written otherwise, if any: one
// vector written with its count, two vectors, or a split that is a shape of its own. It need
// not be a member itself (its lanes may exceed the limit).
std::optional<evaluation> respelled(const evaluation& e);

}  // namespace shufadd::evaluations::grammar
