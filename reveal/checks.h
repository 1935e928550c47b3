// The checks that decide, before any recovery, that a routine's answers come from no binary64
// tree: a compensated or correctly rounded sum, wider additions, answers no tree gives, or
// answers that change between two asks of the same request.
//
// Three values a, b, c are masked pairwise. A binary64 tree joins at most one of the three
// pairs first, so it loses ones in the other two sums: a routine that keeps them all is
// compensated or correctly rounded, or chooses its order by the values (compensated.h tells
// which). In a binary tree two of the three common subtrees are the same and the third is
// smaller. Next to ±2^60 a binary64 tree keeps the sums beside ±M to
// multiples of 128, so its answer differs from the one next to ±2^80 by a multiple of 128; a
// routine with a 64-bit significand keeps every one next to ±2^60 but not next to ±2^80.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "reveal/requests.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// Two values masked against each other, and the size of their smallest common subtree.
struct pair_sample {
    node_id a = 0;
    node_id b = 0;
    std::int32_t size = 0;
};

// What a check found.
enum class finding {
    none,                // nothing against a binary64 tree
    compensated,         // the ones survive next to ±M: compensated, or an order chosen by the values
    extended_precision,  // the ones survive next to ±2^60 but not ±2^80: wider additions
    contradicting,       // answers that no binary tree gives
    nondeterministic,    // one request, asked again, answered differently
};

struct check_result {
    finding found = finding::none;
    std::string evidence;              // what the answers showed, for a finding
    std::vector<pair_sample> samples;  // the pairs asked (absorbing), when nothing was found
    std::int32_t asks = 0;             // nondeterministic: times one request was asked
    std::int32_t distinct = 0;         // and the different answers it got
};

// Returns what the masked answers of a few pairs of values say (n >= 2), the first request
// being asked asks times in all; the pairs are drawn from rng.
check_result check_before_recovery(std::int32_t n, asker& routine, std::mt19937_64& rng, std::int32_t asks);

// The pauses before the last asks of ask_again: 0.1 s in all, spent only on a routine whose
// answers, asked again, have not changed.
inline constexpr std::array<std::chrono::milliseconds, 3> slow_change_pauses = {
    std::chrono::milliseconds(5), std::chrono::milliseconds(20), std::chrono::milliseconds(80)};

// The most different answers one request got when asked again.
struct repeat_result {
    std::int32_t asks = 0;      // times that request was asked, the first answer included
    std::int32_t distinct = 1;  // different answers it got
    request asked;
    std::uint64_t first = 0;  // its first answer
    std::uint64_t other = 0;  // and another it got, when distinct > 1
};

// Asks each of the first kept of requests (already answered with answers) again, asks − 1 more
// times, and, if none of them changed, every one of requests once more; returns the request with
// the most different answers. The asks are spread: one round a batch, the order turned from
// round to round (a lone request after a request of all ones), so that no request is asked
// twice in a row and its answers come from different moments of the run.
// If still none changed, the kept ones are asked once more after each of pauses, so that a
// routine whose order changes only now and then shows it.
repeat_result ask_again(asker& routine, std::span<const request> requests, std::span<const std::uint64_t> answers,
                        std::int32_t asks, std::size_t kept = SIZE_MAX,
                        std::span<const std::chrono::milliseconds> pauses = slow_change_pauses);

// Returns "N asks of one request (REQUEST) gave D different answers (A, then B)".
std::string repeat_words(const repeat_result& again);

// Returns the evidence that the routine adds with a wider significand than binary64's, if its
// answer for two values of a 3- or 4-value subtree of t, masked next to ±2^60, keeps the ones
// that t's binary64 additions absorb.
std::optional<std::string> wider_additions_evidence(const tree& t, asker& routine);

}  // namespace shufadd::reveal
