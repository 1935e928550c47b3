// Confirmation of a guessed tree of many values on a sample of its heights, where one request
// per addition (each a sum of all n values) would cost the routine n² additions.
//
// The additions of one height (the additions on the longest path down from it to a value) hold
// disjoint values, so one request masks many of them at once: for addition k of the request,
// +M_k at the lowest value of one operand and −M_k at that of the other, M_k = 2^80 + k × 2^60.
// Every M_k has the exponent of 2^80, so each absorbs the ones beside it as 2^80 does. A
// binary64 tree adds exactly the ones outside the subtrees that join each pair and loses those
// inside: the guess answers n − (the sum of its additions' sizes). A mask that meets another
// pair's mask first goes on absorbing beside their difference (a multiple of 2^60), where equal
// magnitudes would cancel and let the ones after it count.
//
// So a request of all of a height's additions checks that the routine's subtrees joining the
// pairs lose the ones the guess's lose; an addition whose subtree differs from the guess's only
// by values masked for other pairs is not seen there. A height of more than asked_alone
// additions is therefore asked again on random_halves random halves of them, the values of the
// others being ones; a height of asked_alone or fewer one masked request per addition, as the
// full confirmation does (confirm_tree).
//
// Which heights: every one when there are at most sampled_heights_all; otherwise the lowest and
// the highest edge_heights and random_heights drawn from a seed among the others. The additions
// of the heights not asked are confirmed by the totals on values only (verify.h), and the result
// says so.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "reveal/requests.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// Heights asked whole below this many, the lowest and highest asked above it, and the heights
// drawn at random between them.
inline constexpr std::int32_t edge_heights = 256;
inline constexpr std::int32_t random_heights = 2048;
inline constexpr std::int32_t sampled_heights_all = 2 * edge_heights + random_heights;
// A height of more additions than this shares its requests, asked on all of them and again on
// random_halves random halves.
inline constexpr std::int32_t asked_alone = 4;
inline constexpr std::int32_t random_halves = 3;
// Masked pairs in one request at most: distinct magnitudes below 2^81 (2^20 of them), lines of
// some 6 MB.
inline constexpr std::int32_t most_pairs_per_request = 1 << 17;

// How a guess was confirmed on a sample.
struct sampled_confirmation {
    bool confirmed = false;
    std::int64_t additions = 0;  // additions of the guess
    std::int64_t checked = 0;    // additions whose masked pair was asked (alone or among others)
    std::int64_t alone = 0;      // of them, those asked in a masked request of their own
    std::int32_t heights = 0;    // heights of the guess
    std::int32_t asked_heights = 0;
    std::int32_t batched_heights = 0;  // asked heights of more than asked_alone additions, in shared requests
    std::int64_t requests = 0;         // requests the confirmation asked (markers not counted)
};

// Returns the heights of a tree of height top to ask, in increasing order: all of them when
// there are at most sampled_heights_all, else the lowest and highest edge_heights and
// random_heights drawn from seed between them.
std::vector<std::int32_t> sampled_heights(std::int32_t top, std::uint64_t seed);

// The requests confirming a guess on a sample of its heights, and the answers the guess gives.
struct sampled_plan {
    std::int32_t n = 0;
    std::vector<request> requests;
    std::vector<std::uint64_t> answers;  // the guess's answer to each
    sampled_confirmation counts;         // what the requests check (confirmed not yet set)
};

// Returns the request of n values masking each pair (the lowest values of an addition's two
// operands) with its own magnitude 2^80 + k × 2^60, k its place in pairs; one pair is a plain
// masked request (masked_request). At most most_pairs_per_request pairs.
request multi_masked_request(std::int32_t n, std::span<const std::array<node_id, 2>> pairs);

// Returns the answer a binary64 tree joining each pair of a multi_masked_request in a subtree of
// the given sizes (disjoint subtrees) gives: n − the sum of the sizes.
std::uint64_t multi_masked_answer(std::int32_t n, std::span<const std::int32_t> sizes);

// Returns the requests confirming guess on a sample of its heights drawn from seed, as above.
sampled_plan plan_on_sample(const tree& guess, std::uint64_t seed);

// Asks the routine the plan's requests; confirmed when every answer is the guess's.
sampled_confirmation confirm_on_sample(const sampled_plan& plan, asker& routine);

}  // namespace shufadd::reveal
