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
