// Revealing the exact tree of additions of a summation routine from its answers.
//
// reveal asks the routine (an oracle answering batches of requests, protocol.h) for
// sums of values it chooses: first masked pairs that show whether the routine can be a binary64
// tree at all (checks.h); then either a known shape, guessed from those pairs and
// confirmed with one request per addition (on many values, on a sample of its heights,
// sampled.h), or the tree measured pivot by pivot
// (recover.h); last, the tree's own binary64 additions checked against the routine's
// totals on many values (verify.h). It never reports a tree the routine's answers have
// not confirmed and verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reveal/compensated.h"
#include "reveal/describe.h"
#include "reveal/format.h"
#include "reveal/fused.h"
#include "reveal/fusing.h"
#include "reveal/protocol.h"
#include "reveal/recover.h"
#include "reveal/sampled.h"
#include "reveal/tree.h"
#include "reveal/verify.h"

namespace shufadd::reveal {

enum class verdict { tree, not_a_tree, nondeterministic };

// Why a routine is not a binary64 tree.
enum class no_tree_reason {
    none,
    compensated,          // its sums are more accurate than any binary64 tree's
    extended_precision,   // its additions keep more than 53 bits
    contradicting,        // its masked answers fit no binary tree
    verification_failed,  // its masked answers fit a tree whose additions give other totals
    value_dependent,      // its masked sums are exact, yet it adds as a binary64 tree chosen by the values
};

// A step of a reveal, told as it begins: what it does, and the requests it asks (0 when that
// is not known before its answers come: the measuring of a tree, round by round).
struct reveal_step {
    std::string name;
    std::int64_t expected = 0;
};

// Values from which a known shape is confirmed on a sample: below it the n − 1 requests of n
// values cost the C strict loop under 3 s on the machine measured (docs/reductions.md).
inline constexpr std::int32_t default_sampled_from = 1 << 16;

struct reveal_options {
    std::uint64_t seed = 1;          // the pivots and the random values drawn
    bool guess_known_shapes = true;  // try a known shape first, confirmed by n − 1 requests
    // From this many binary64 values on, a known shape is confirmed on a sample of its heights
    // (sampled.h) rather than by n − 1 requests of n values each; should the totals on values
    // then differ from its own, it is confirmed on every addition before a verdict rests on them.
    std::int32_t sampled_from = default_sampled_from;
    recovery_options recovery;
    verification_options verification;
    std::int32_t asks = 4;                           // times a request is asked to see if its answer changes
    std::size_t max_batch = std::size_t{1} << 20;    // requests given to the oracle at once, at most
    bool describe = true;                            // name and describe a revealed tree
    number_format values = number_format::binary64;  // the format of the values the routine takes
    // The format of the routine's answers, asked once it has answered; none: the values' format.
    std::function<number_format()> answers;
    std::function<void(const reveal_step&)> on_step;  // told each step as it begins, when set
};

struct reveal_result {
    verdict kind = verdict::tree;
    std::int32_t n = 0;
    std::optional<tree> revealed;  // verdict tree: the routine's tree, when every addition adds two
    // verdict tree: the routine's tree when some addition adds more than two operands at once
    std::optional<fused_tree> fused;
    number_format values = number_format::binary64;
    std::optional<number_format> accumulator;  // verdict tree: the format its additions round to
    std::vector<std::string> members;          // verdict tree: the family's members with this tree
    description described;                     // the tree described, or the evidence for another verdict
    // compensated or value-dependent: what the targeted requests showed, the algorithm named
    std::optional<compensation_finding> compensation;
    no_tree_reason reason = no_tree_reason::none;
    std::int32_t asks = 0;      // nondeterministic: times one request was asked
    std::int32_t distinct = 0;  // and the different answers it got
    bool guessed = false;       // the tree was a known shape confirmed rather than measured
    // guessed on many values: how it was confirmed, when on a sample of its additions only
    std::optional<sampled_confirmation> confirmation;
    std::int64_t requests = 0;                 // requests asked in all
    double seconds = 0;                        // time taken, the routine's included
    std::optional<products_finding> products;  // reveal --products: how the tree adds its products
};

// Returns what routine's answers for sums of n values reveal. Throws an input_error if
// n is not from 2 to the most the values' format takes (limit_in); passes on what the oracle
// throws.
reveal_result reveal(const oracle& routine, std::int32_t n, const reveal_options& options = {});

// Sets the members and the description of r, a result with a revealed tree, from its tree.
void describe_result(reveal_result& r);

// Returns the verdict's text: "tree", "not-a-tree" or "nondeterministic".
std::string verdict_text(verdict kind);

// Returns the reason's text: "compensated", "extended-precision", "contradicting",
// "verification-failed", "value-dependent" (empty for none).
std::string reason_text(no_tree_reason reason);

}  // namespace shufadd::reveal
