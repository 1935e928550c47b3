// The family of evaluations: the ways a compiler may have scaled and added the probe's values.
//
// An evaluation fixes how each numerator becomes a value (division by 1000000.0, or
// multiplication by the binary64 nearest to one millionth), how the values visited in the
// seed's order are distributed over partial sums and combined, and the precision of the
// additions. Each is computed exactly as a compiler's code computes it, one rounded addition
// at a time.
//
// Canonical text form (one text per member; parse() accepts exactly these):
//
//   evaluation := "strict" | "relaxed" | scaling [ "-l4c" ] "-x87"
//               | scaling "-" [ split "-" | pass "-" ] shape [ "-" tail ]
//   scaling    := "div"      values divided by 1000000.0
//               | "rcp"      values multiplied by the reciprocal constant
//   split      := "l4c" | "l4h" | "l4p"
//                            the relaxed program's four lane totals: value i goes to total
//                            i mod 4, each total is summed by the shape on its own, and the
//                            totals are combined ((t0 + t1) + t2) + t3 (c, chained),
//                            (t0 + t2) + (t1 + t3) (h, halved) or (t0 + t1) + (t2 + t3) (p, paired)
//   pass       := "g4c" | "g4p" | "g121" | "g22"
//                            the values taken in passes of four, a b c d (the unrolled
//                            program's passes), each pass added to its partial sum t as
//                            t + (((a + b) + c) + d), t + ((a + b) + (c + d)),
//                            ((t + a) + (b + c)) + d or (t + (a + b)) + (c + d); the shape's
//                            items are then the passes
//   shape      := "seq"      one running total, strictly in order
//               | "v" L      one vector of L lanes (item i to lane i mod L); at the end the
//                            lanes halved: high half + low half, down to one lane
//               | "v" L "x" V
//                            L × V partial sums: V interleaved vectors of L lanes (item i to
//                            vector (i / L) mod V, lane i mod L); at the end the vectors added
//                            in a chain ((p0 + p1) + p2) + …, then the lanes halved;
//                            "v1xV" is V scalar totals
//               | "v" L "b2" one vector of L lanes adding, each step, the sum of two
//                            consecutive L-item blocks, acc += (b0 + b1); then halved
//   tail       :=            (none) the values the steps leave over added one by one, in
//                            order, to the reduced total
//               | "th"       (blocks, L values left) the vector halved once, one more step at
//                            half width, acc += (r[l] + r[l + L/2]), then halved to one lane
//               | "tp"       (blocks, 2^n values left) those values summed pairwise,
//                            (r0 + r1) + (r2 + r3) …, that sum added to the reduced total
//               | "te"       (g4p with one vector vL, 4 passes left) a 2-lane epilogue: lane
//                            l = (((q[l][0] + q[l+2][0]) + (q[l][1] + q[l+2][1])) + …) over
//                            the four positions, e = lane 0 + lane 1; total + e
//               | "tr"       (g4p with one vector vL, 16 values left) the scalar tail
//                            regrouped: A = (r0 + r1) + (r2 + r3), then A += (r4 + r5) + r6,
//                            A += (r7 + r8) + r9, A += (r10 + r11) + r12,
//                            A += (r13 + r14) + r15; A + total
//   "x87"                    the x87's evaluation: each value computed with a 64-bit
//                            significand and stored as a binary64 (rounded twice), one running
//                            total in order with the 64-bit significand, rounded to binary64
//                            once at the end. The 11 spare bits hide the order of the
//                            additions (every shape tried gives the same line on every seed
//                            tried), so no shape is named. With "l4c": the relaxed program's
//                            four lane totals so summed, each stored as a binary64 in its
//                            array, then combined ((t0 + t1) + t2) + t3 with 64 bits.
//
// Numbers are decimal without leading zeros: L is a power of two from 1 to 64, V from 3 to
// 64, at most 64 partial sums in a shape. A shape covers the first floor(n / s) × s items, s
// being the items it takes per step (L × V, or 2L), and reduces them to one total before the
// tail. Blocks go with no pass or with g4c and g4p (whose passes are sums); a split goes
// with no pass. Spellings of one computation are left out: "v1" is "seq"; "vLx1" is "vL";
// two vectors of L lanes, halved, add as one vector of 2L lanes ("v4x2" is "v8"); "v1b2" is
// "g22-seq"; "l4c-seq" is "v1x4"; an "l4h" split whose shape leaves no values over is the
// shape four times as wide ("l4h-v2b2" is "v8b2"), and so is one with the tail "th"
// ("l4h-v4b2-th" is "v16b2-th"); "div-seq" is "strict" and "rcp-v1x4" is
// "relaxed", written only by those names.
//
// Examples: "strict"; "relaxed"; "rcp-seq" (strict order, reciprocal scaling); "rcp-v4x4"
// (16 partial sums, 4 vectors of 4 lanes); "rcp-v4b2"; "rcp-g4p-v8-te"; "rcp-l4p-v8";
// "rcp-v16b2-th"; "rcp-l4h-v8b2-tp"; "rcp-g4c-seq" (t + (((a + b) + c) + d) per pass);
// "div-x87"; "rcp-l4c-x87".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extended.h"
#include "workload.h"

namespace shufadd::evaluations {

// The relaxed program's four lane totals and how they are combined, or none.
enum class split { none, chained, halved, paired };

// How a pass of four values is added to its partial sum, or none (the items are the values).
enum class grouping { none, fours_chained, fours_paired, one_two_one, two_two };

// How the items are distributed over partial sums and the partial sums combined.
enum class shape { sequential, lanes, blocks };

// How the values the steps leave over are added.
enum class tail { in_order, half_vector, pairwise, pass_epilogue, regrouped };

// The precision of the additions.
enum class precision { binary64, x87 };

// Most partial sums an evaluation keeps.
inline constexpr int max_partial_sums = 64;

struct evaluation {
    scaling value_scaling = scaling::division;
    split lane_split = split::none;
    grouping pass = grouping::none;
    shape form = shape::sequential;
    int lanes = 1;    // L: lanes of a vector; 1 for scalar partial sums
    int vectors = 1;  // V: interleaved vectors (lanes shape); 1 otherwise
    int blocks = 1;   // B: blocks summed per step (blocks shape); 1 otherwise
    tail rest = tail::in_order;
    precision accumulation = precision::binary64;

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
// (chained, halved, paired); then no pass before the passes (g4c, g4p, g121, g22); then
// strict order, vectors, blocks; then fewer lanes; then the tails in order (none, th, tp, te,
// tr); then division before the reciprocal; then binary64 before x87.
const std::vector<evaluation>& family();

// Returns whether a is simpler than b in the family's order.
bool simpler(const evaluation& a, const evaluation& b);

// A seed made ready for evaluating any member: its visiting order applied to every value
// table, each a contiguous array.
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
    std::vector<double> values_[scalings];
    std::vector<extended> x87_values_[scalings];
};

// Returns member e's total for the prepared seed.
double total(const evaluation& e, const prepared_seed& seed);

// Returns the binary64 bit pattern of member e's total for the prepared seed: the number the
// probe's report line spells in hexadecimal.
std::uint64_t total_bits(const evaluation& e, const prepared_seed& seed);

// Seeds on which every two members of the family give different lines. Chosen once by
// choose_separating_seeds (see its source) and checked by the tests.
std::span<const std::int32_t> separating_seeds();

// A line a program printed for a seed, as its bit pattern.
struct observation {
    std::int32_t seed;
    std::uint64_t bits;
};

// What the family says of a program's lines.
struct search_result {
    std::vector<evaluation> reproducing;  // every line, simplest first; may be empty
    // When none reproduces every line: the simplest of those that reproduce the longest run of
    // lines from the first, how many that is, and the seed of the first line it misses.
    evaluation nearest;
    std::size_t nearest_run = 0;
    std::int32_t nearest_miss = 0;
};

// Returns the members of candidates (in their order) that reproduce every observation, or the
// nearest one when none does. Each seed is prepared once; a member is dropped at its first miss.
search_result search(std::span<const observation> observed, std::span<const evaluation> candidates);

}  // namespace shufadd::evaluations
