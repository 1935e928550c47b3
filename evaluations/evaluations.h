// The family of evaluations: the ways a compiler may have scaled and added the probe's values.
//
// An evaluation fixes how each numerator becomes a value (division by 1000000.0, or
// multiplication by the binary64 nearest to one millionth), how the values visited in the
// seed's order are distributed over partial sums and combined, and the precision of the
// additions. Each is computed exactly as a compiler's code computes it, one rounded addition
// at a time.
//
// Every member has one canonical text (strict, relaxed, rcp-v4x4, div-x87, …); parse() accepts
// exactly these. The grammar of the names, with what each part means and examples, is written
// out once, in docs/evaluations.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evaluations/extended.h"
#include "workload/workload.h"

namespace shufadd::evaluations {

// The relaxed program's four lane totals and how they are combined, or none.
enum class split { none, chained, halved, paired };

// How a pass of four values is added to its partial sum, or none (the items are the values).
// arrivals_121: each partial sum takes the values it is dealt four at a time, q0 q1 q2 q3, as
// ((t + q0) + (q1 + q2)) + q3 (clang's unrolled vector loop, regrouped). arrivals_rising: each
// partial sum takes the values it is dealt U at a time (the loop unrolled U times), q0 … q(U−1),
// in groups of 1, 2, 3, … values (the last one shorter), each group summed in order and added to
// t: ((t + q0) + (q1 + q2)) + ((q3 + q4) + q5) … (clang's regrouping of the unrolled chain of SSE2
// vector additions; a121 is its U = 4).
enum class grouping { none, fours_chained, fours_paired, one_two_one, two_two, arrivals_121, arrivals_rising };

// How the items are distributed over partial sums and the partial sums combined. ranges: one
// running total through the ranges that halving the values K times makes, each range's passes
// starting at its own first value (TBB's std::reduce(par) on one CPU).
enum class shape { sequential, lanes, blocks, ranges };

// How the loop ends: how the partial sums are reduced and the values the steps leave over are
// added. lanes_in_order: the lanes added in order, ((l0 + l1) + l2) + …, not halved;
// pass_remainder: the passes left over each added to the reduced total as t + ((a + c) + (b + d));
// half_width: the lanes halved once, the next L/2 values added lane by lane, then halved (gcc's
// vector epilogue, in an OpenMP team's threads). eigen_redux: Eigen's vectorised redux of a Map,
// its vector of L lanes two packets of L/2: the vector starting at value K (the offset, the first
// aligned value), the packets added, one more packet of the next L/2 values if as many are left,
// the packet reduced as Eigen's predux does, then the K values before the vector in order, then
// the rest in order.
enum class tail {
    in_order,
    half_vector,
    pairwise,
    pass_epilogue,
    regrouped,
    lanes_in_order,
    pass_remainder,
    half_width,
    eigen_redux
};

// The precision of the additions.
enum class precision { binary64, x87 };

// How the values are summed: by the shape's rounded additions (plain), or by a library's own
// algorithm over the values in visiting order, which takes the place of split, pass, shape and
// tail: the correctly rounded sum (math.fsum), Kahan's compensated sum (Java's
// DoubleStream.sum; with a parallelism, its parallel form), numpy's pairwise sum over buffers of
// 8192 values (numpy.sum), and the general pairwise sum (a block size, an unroll, chunks);
// Neumaier's compensated sum (Python 3.12's sum of floats); the binary-counter pairwise sum over
// blocks of 16, its stack added from the top (D's std.algorithm.sum of a double[]); a running total
// with the x87's 64-bit significand over the binary64 values, rounded to binary64 once at the end
// (R's sum, whose accumulator is a long double); torch's cascade sum of float64 vectors of 4 or 8
// lanes (torch.sum on the CPU, AVX2 and AVX-512).
enum class method { plain, exact, kahan, neumaier, numpy, pairwise, counter, long_double, cascade4, cascade8 };

// How an OpenMP team's threads, each having summed a contiguous chunk from 0.0, join their
// totals: none (one thread), in thread order onto 0.0 (chain), or by libomp's binary tree.
enum class joining { none, chain, tree };

// Most partial sums an evaluation keeps.
inline constexpr int max_partial_sums = 64;

struct evaluation {
    scaling value_scaling = scaling::division;
    split lane_split = split::none;
    grouping pass = grouping::none;
    shape form = shape::sequential;
    int lanes = 1;     // L: lanes of a vector; 1 for scalar partial sums
    int vectors = 1;   // V: interleaved vectors (lanes shape); 1 otherwise
    int blocks = 1;    // B: blocks summed per step (blocks shape); 1 otherwise
    int halvings = 0;  // K: the times the values are halved into ranges (ranges shape); 0 otherwise
    tail rest = tail::in_order;
    precision accumulation = precision::binary64;
    method algorithm = method::plain;
    int parallelism = 0;  // P: the fork-join pool's parallelism of a parallel kahan; 0 otherwise
    // The general pairwise sum's block size B, unroll U and chunk C (0: the values in one
    // chunk); 0, 0, 0 for every other method.
    int pairwise_block = 0;
    int pairwise_unroll = 0;
    int pairwise_chunk = 0;
    int threads = 1;  // T: an OpenMP team's threads (static schedule); 1 for one thread
    joining team_join = joining::none;
    int unroll = 0;  // U: the arrivals each partial sum takes at a time (arrivals_rising); 0 otherwise
    int offset = 0;  // K: the values before the first aligned one (tail eigen_redux); 0 otherwise
    // The counter pairwise sum's blocks (0 a balanced tree, 1 its four fours chained, 2 a running
    // total) and its stack's last loop (0 in order, 1 two lanes with the top in lane 0, 2 two
    // lanes with the top added after); 0, 0 for every other method.
    int counter_block = 0;
    int counter_stack = 0;

    friend bool operator==(const evaluation&, const evaluation&) = default;
};

// The members under their own names.
inline constexpr evaluation strict{};
inline constexpr evaluation relaxed{.value_scaling = scaling::reciprocal, .form = shape::lanes, .vectors = 4};

// Returns whether e is a member of the family: its fields form one canonical spelling.
bool is_member(const evaluation& e);

// The outcome of parse: the member, or a short message naming the wrong part of the text
// in quotes and why it is wrong (e.g. "q" is not part of a shape: ...).
struct parse_result {
    std::optional<evaluation> member;
    std::string error;
};

// Returns the member that text spells canonically, or the error.
parse_result parse(std::string_view text);

// Returns the canonical text of member e.
std::string canonical_text(const evaluation& e);

// Returns a plain-words description of member e.
std::string describe(const evaluation& e);

// Returns the number of partial sums member e keeps (1 for strict order), over all lane
// totals of a split.
int partial_sums(const evaluation& e);

// Returns how many values the tail of member e adds: those its steps leave over (in each lane
// total of a split).
int tail_values(const evaluation& e);

// Returns every member, simplest first: fewer partial sums; then no split before the splits
// (chained, halved, paired); then no pass before the passes (g4c, g4p, g121, g22, a121, aU by U); then
// strict order, vectors, blocks, ranges; then fewer lanes; then fewer halvings; then the tails
// in order (none, th, tp, te, tr, lc, tx, tw, tv), then fewer offsets; then division before the reciprocal; then
// binary64 before x87; the library methods (exact, kahan, neumaier, np8192, then kahan's fork-join pools by
// parallelism, then the pairwise sums by block, unroll and chunk, then pc, ld, tc4, tc8, one total each) follow their
// scaling's binary64 member of one total, before its x87 member. The OpenMP teams come after every one-thread member,
// ordered by their threads' shape as above, then fewer threads, then chain before tree.
const std::vector<evaluation>& family();

// Returns whether a is simpler than b in the family's order.
bool simpler(const evaluation& a, const evaluation& b);

// A seed made ready for evaluating any member: its visiting order, applied to a value table
// (a contiguous array) when that table is first asked for. One object serves one thread.
class prepared_seed {
public:
    explicit prepared_seed(std::int32_t seed) { prepare(seed); }

    // Makes this the preparation of seed, reusing the memory of the previous one.
    void prepare(std::int32_t seed);

    std::int32_t seed() const { return seed_; }

    // Returns the values a binary64 evaluation adds, in visiting order.
    std::span<const double> values(scaling how) const;

    // Returns the values an x87 evaluation adds, in visiting order, in the extended format.
    std::span<const extended> x87_values(scaling how) const;

private:
    static constexpr int scalings = 2;

    std::int32_t seed_ = 0;
    std::vector<std::int32_t> order_;
    // The tables in visiting order, each made when first asked for after prepare().
    mutable std::vector<double> values_[scalings];
    mutable std::vector<extended> x87_values_[scalings];
    mutable bool values_made_[scalings] = {false, false};
    mutable bool x87_values_made_[scalings] = {false, false};
};

// Returns member e's total for the prepared seed.
double total(const evaluation& e, const prepared_seed& seed);

// Returns the binary64 bit pattern of member e's total for the prepared seed: the number the
// probe's report line spells in hexadecimal.
std::uint64_t total_bits(const evaluation& e, const prepared_seed& seed);

// Returns every total team (a member of 2 threads or more) can give for the prepared seed when
// its threads add their chunks' totals to 0.0 in the order they finish, ((0 + p_a) + p_b) + …
// over every order: bit patterns, ascending, each once. The chain c is one of these orders.
std::vector<std::uint64_t> arrival_totals(const evaluation& team, const prepared_seed& seed);

// Seeds on which every two members of the family give different lines, but for the alike
// pairs. Chosen once by choose_separating_seeds (see its source) and checked by the tests.
std::span<const std::int32_t> separating_seeds();

// Two members that give the same line on every seed of this workload tried: the x87's 64-bit
// running total rounds to the correctly rounded sum (seeds 1 ... 200, -100000 ... -99001, and
// every explain seed).
struct alike_pair {
    evaluation simpler;
    evaluation other;
};

// Returns the pairs of members that the separating seeds do not tell apart, simpler first.
std::span<const alike_pair> alike_pairs();

// A line a program printed for a seed, as its bit pattern.
struct observation {
    std::int32_t seed;
    std::uint64_t bits;
};

// What the family says of a program's lines.
struct search_result {
    std::vector<evaluation> reproducing;  // every line, simplest first; may be empty
    // The member that reproduces the most lines (the simplest of equals), how many, and the
    // seed of the first line it misses (when it misses one).
    evaluation nearest;
    std::size_t nearest_matched = 0;
    std::int32_t nearest_miss = 0;
};

// One candidate's record against a program's lines.
struct match_record {
    std::size_t matched = 0;                 // lines it reproduces
    std::optional<std::int32_t> first_miss;  // the seed of the first line it does not
};

// Returns each candidate's record against the observations, in the order of candidates; each
// seed is prepared once. Candidates may be searched in parts, side by side, and the records
// joined in order.
std::vector<match_record> match(std::span<const observation> observed, std::span<const evaluation> candidates);

// Returns the members of candidates (in their order) that reproduce every observation; each
// seed is prepared once, and a member is dropped at its first miss.
std::vector<evaluation> reproducing(std::span<const observation> observed, std::span<const evaluation> candidates);

// Returns what the records (one per candidate, in order) say: the candidates that reproduce all
// observations lines, in their order, and the one that reproduces the most.
search_result summarise(std::span<const evaluation> candidates, std::span<const match_record> records,
                        std::size_t observations);

// Returns the members of candidates (in their order) that reproduce every observation, and the
// one that reproduces the most: summarise() of match().
search_result search(std::span<const observation> observed, std::span<const evaluation> candidates);

}  // namespace shufadd::evaluations
