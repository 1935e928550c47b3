// The family of evaluations: the ways a compiler may have scaled and added the probe's values.
//
// An evaluation fixes how each numerator becomes a value (division by 1000000.0, or
// multiplication by the binary64 nearest to one millionth), how the values visited in the
// seed's order are grouped into partial sums and combined, and the precision of the additions.
// Each is computed exactly as a compiler's code computes it, one rounded addition at a time.
//
// Canonical text form (one text per member; parse() accepts exactly these):
//
//   evaluation := "strict" | "relaxed" | scaling "-x87" | scaling "-" [ grouping "-" ] shape
//   scaling    := "div"                values divided by 1000000.0
//               | "rcp"                values multiplied by the reciprocal constant
//   grouping   := "g2"                 consecutive values first added in pairs, a + b
//               | "g4c"                ... in fours, ((a + b) + c) + d
//               | "g4p"                ... in fours, (a + b) + (c + d)
//                                      (the items below are then these sums, not the values)
//   shape      := "seq"                one running total, strictly in order
//               | "v" L                one vector of L lanes (item i to lane i mod L); at the
//                                      end the lanes halved: high half + low half, down to one
//               | "v" L "x" V          L × V partial sums: V interleaved vectors of L lanes
//                                      (item i to vector (i / L) mod V, lane i mod L); at the
//                                      end the vectors added in a chain ((p0 + p1) + p2) + …,
//                                      then the lanes halved; "v1xV" is V scalar totals
//               | "v" L "b" B          one vector of L lanes adding, each step, the sum of B
//                                      consecutive L-item blocks, acc += (b0 + b1); then halved
//   scaling "-x87"                     the x87's evaluation: each value computed with a 64-bit
//                                      significand and stored as a binary64 (rounded twice), one
//                                      running total in order with the 64-bit significand,
//                                      rounded to binary64 once at the end. Its 11 spare bits
//                                      absorb the order of the additions (every shape gives the
//                                      same line on every seed tried), so no shape is named.
//
// Numbers are decimal without leading zeros. L is a power of two from 1 to 64, V from 3 to
// 64, B is 2, at most 64 partial sums. A shape covers the first floor(n / s) × s items, s
// being the items it takes per step (L × V, or L × B), reduces them to one total, and adds
// the remaining items to it in order. Spellings of the same computation are left out:
// "v1" is "seq", "vL" × 1 vector is "vL", 2 vectors of L lanes halved are one vector of 2L
// lanes ("v4x2" is "v8"), "v1b2" is "g2-seq". "strict" is div-seq (the strict programs) and "relaxed" is rcp-v1x4
// (the relaxed program); those spellings are written only by their names.
//
// Examples: "strict"; "relaxed"; "rcp-seq" (strict order, reciprocal scaling); "rcp-v4x4"
// (16 partial sums, 4 vectors of 4 lanes); "rcp-v4b2"; "rcp-g4p-seq" (t + ((a + b) + (c + d))
// per pass); "div-x87".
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

// How consecutive values are added together before the shape takes them.
enum class grouping { none, pairs, fours_chained, fours_paired };

// How the items are distributed over partial sums and the partial sums combined.
enum class shape { sequential, lanes, blocks };

// The precision of the additions.
enum class precision { binary64, x87 };

// Most partial sums an evaluation keeps.
inline constexpr int max_partial_sums = 64;

struct evaluation {
    scaling value_scaling = scaling::division;
    grouping groups = grouping::none;
    shape form = shape::sequential;
    int lanes = 1;    // L: lanes of a vector; 1 for scalar partial sums
    int vectors = 1;  // V: interleaved vectors (lanes shape); 1 otherwise
    int blocks = 1;   // B: blocks summed per step (blocks shape); 1 otherwise
    precision accumulation = precision::binary64;

    friend bool operator==(const evaluation&, const evaluation&) = default;
};

// The members under their own names.
inline constexpr evaluation strict{};
inline constexpr evaluation relaxed{scaling::reciprocal, grouping::none, shape::lanes, 1, 4, 1, precision::binary64};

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

// Returns the number of partial sums member e keeps (1 for strict order).
int partial_sums(const evaluation& e);

// Returns how many consecutive values the grouping adds together: 1, 2 or 4.
int group_size(grouping g);

// Returns every member, simplest first: fewer partial sums; then no grouping, pairs, fours
// chained, fours paired; then strict order, vectors, blocks; then fewer lanes; then division
// before the reciprocal; then binary64 before x87.
const std::vector<evaluation>& family();

// Returns whether a is simpler than b in the family's order.
bool simpler(const evaluation& a, const evaluation& b);

// A seed made ready for evaluating any member: its visiting order applied to every value
// table, and the grouped sums, each a contiguous array.
class prepared_seed {
public:
    explicit prepared_seed(std::int32_t seed) { prepare(seed); }

    // Makes this the preparation of seed, reusing the memory of the previous one.
    void prepare(std::int32_t seed);

    std::int32_t seed() const { return seed_; }

    // Returns the items a binary64 evaluation adds: the visited values, or their sums
    // grouped as g prescribes.
    std::span<const double> items(scaling how, grouping g) const;

    // Returns the values an x87 evaluation adds, in visiting order, in the extended format.
    std::span<const extended> x87_values(scaling how) const;

private:
    static constexpr int scalings = 2, groupings = 4;

    std::int32_t seed_ = 0;
    std::vector<std::int32_t> order_;
    std::vector<double> items_[scalings][groupings];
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
