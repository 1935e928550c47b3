// Revealing a routine that gives several totals per request: a row of a matrix product, every
// rank's result of a reduction, every element of a vector sum.
//
// Each of the K totals (outputs) may depend on only some of the n values, its support. The
// support is read first, from sums of distinct powers of two that every order of additions
// gives exactly; then every output is revealed as a routine of its own support's values, all
// outputs at once: their requests go to the routine together, a round of each in one batch, so
// that K outputs take about the rounds one takes. Outputs whose reveals ask the same requests
// share them. Outputs with the same verdict and the same tree over the same values form a group.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "reveal/protocol.h"
#include "reveal/reveal.h"

namespace shufadd::reveal {

// Most totals one answer may give: every element of a vector of 1024 on each of 64 ranks.
inline constexpr std::int32_t max_outputs = 1 << 16;

// Answers a batch of requests: the same number K of totals (bit patterns) for every request, in
// the order of the requests. Throws (any std::exception) when the routine cannot answer.
using outputs_oracle = std::function<std::vector<std::vector<std::uint64_t>>(std::span<const request>)>;

// Outputs revealed alike: the same verdict and the same additions over the same values.
struct output_group {
    std::vector<std::int32_t> outputs;  // in increasing order
    std::vector<std::int64_t> support;  // the value indices the outputs depend on, increasing
    std::int32_t first = 0;             // the output whose result stands for the group's
};

struct outputs_result {
    std::int32_t n = 0;                              // values in every request
    std::vector<std::vector<std::int64_t>> support;  // of each output
    // Of each output, over its support: value j of the result is value support[k][j]. An output
    // of one value has the verdict tree with no additions.
    std::vector<reveal_result> results;
    std::vector<output_group> groups;  // in the order of their first outputs
    std::int64_t requests = 0;         // requests the routine answered in all
    double seconds = 0;                // time taken, the routine's included
};

// Returns what the K totals of routine's answers for sums of n values reveal, K being the number
// of totals its first answer gives. Throws an input_error if n is not from 2 to max_values, a
// work_error if an output depends on none of the values or its support does not add up to its
// count of ones; passes on what the oracle throws.
outputs_result reveal_outputs(const outputs_oracle& routine, std::int32_t n, const reveal_options& options = {});

// Returns the outputs of r grouped: each output joins the first group whose first output it was
// revealed alike with (the same verdict, additions and values, its products added alike).
std::vector<output_group> group_outputs(const outputs_result& r);

// Returns t's additions with its leaves numbered as the value indices of support (leaf j becomes
// support[j]) and its sums numbered from n on, n being the count of all values.
std::vector<std::array<std::int64_t, 2>> additions_over_values(const tree& t, std::span<const std::int64_t> support,
                                                               std::int32_t n);

}  // namespace shufadd::reveal
