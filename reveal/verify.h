// Verification of a revealed tree on values: the tree's binary64 additions must give exactly
// the routine's totals.
//
// The requests list every value: the probe's workload (its values in the visiting order of a
// seed, under both scalings), random values of mixed sign and magnitude, values that nearly
// cancel, and values whose exact sum is known (one large value among values from 1 to 2), on
// which a compensated or correctly rounded sum shows by its accuracy. The first request, and
// the first whose totals differ, are asked again to catch a routine that answers differently.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "reveal/checks.h"
#include "reveal/requests.h"
#include "reveal/tree.h"
#include "workload/workload.h"

namespace shufadd::reveal {

struct verification_options {
    std::vector<std::int32_t> workload_seeds = {1, 7, 12345};  // each under both scalings
    std::int32_t random_requests = 4;                          // at least
    std::int32_t cancelling_requests = 3;                      // at least
    // Values that the random and the cancelling requests list each, at least: on few values
    // there are more of those requests (up to most_scaled_requests each), as each tells less.
    std::int32_t scaled_values = 4096;
    std::int32_t most_scaled_requests = 64;
    // Requests of values from 1 to 2 whose signs keep the running sum in index order (even ones)
    // or from the last value (odd ones) between −2 and 2: there, two values a chain adds the
    // other way round give another total in about a quarter of the requests (values beside a
    // large running sum are rounded to one grid in either order). Asked when a tree of many
    // values was confirmed on a sample of its additions only.
    std::int32_t steered_requests = 0;
    std::int32_t accuracy_requests = 3;
    std::int32_t asks = 4;          // times the first request is asked in all
    std::int32_t repeat_every = 8;  // every so many requests, one is asked a second time, later
    // Up to this many values, every binary tree of them is enumerated, and requests are added
    // until each tree other than the revealed one gives another total on separations of them.
    std::int32_t enumerated_values = 8;
    std::int32_t separations = 2;
    // Pauses before the last asks of a request whose answer the tree does not give, asked
    // again unchanged (see ask_again); the reveal's disputed masked requests take them too.
    std::vector<std::chrono::milliseconds> pauses = {slow_change_pauses.begin(), slow_change_pauses.end()};
    std::size_t max_batch_values = std::size_t{1} << 22;  // values listed per batch at most
    // The bit pattern of the tree's total of values, as the routine would answer it; none: the
    // binary64 additions of evaluate.
    std::function<std::uint64_t(const tree&, std::span<const double>)> total;
};

struct verification_result {
    std::int32_t checked = 0;     // requests whose totals were compared with the tree's
    std::int32_t mismatched = 0;  // of them, those where the totals differ
    std::string first_mismatch;   // which, and the two totals
    std::int32_t asks = 0;        // times the request with the most different answers was asked
    std::int32_t distinct = 1;    // the most different answers one of them got
    std::string varying;          // when distinct > 1: which request, and two of its answers
    std::int32_t separating = 0;  // requests added to tell the tree from every other of its n values
    // Whether the routine's totals are within one unit in the last place of the exact sums on
    // every accuracy request while the tree's are further on at least one: the sign of a
    // compensated or correctly rounded sum.
    bool accurate = false;
    std::string accuracy_evidence;
};

// Returns how the routine's totals compare with t's on the verification requests, the random
// ones drawn from seed.
verification_result verify_tree(const tree& t, asker& routine, const verification_options& options, std::uint64_t seed);

// Returns n values as the probe builds them, in the visiting order of seed: n draws of its
// generator scaled as how says, shuffled by its Fisher–Yates shuffle over n. For n = N these
// are the probe's own values.
std::vector<double> workload_values(std::int32_t n, std::int32_t seed, scaling how);

// Returns the request for values: an item for every value whose bit pattern is not 1.0's.
request request_of(const std::vector<double>& values);

}  // namespace shufadd::reveal
