// The accumulation disciplines: how the shuffled values are added into one binary64 total.
#pragma once

#include <array>
#include <cstdint>

#include "workload/workload.h"

namespace shufadd {

// How many additions the strict sum performs per loop pass; both give the same bits.
enum class pass_form { one_per_pass, four_per_pass };

// Returns ((+0.0 + values[order[0]]) + values[order[1]]) + … + values[order[N−1]],
// every addition rounded before the next, for a permutation order of 0 … N−1.
template <pass_form form>
double add_in_order(const double* values, const std::int32_t* order);
extern template double add_in_order<pass_form::one_per_pass>(const double*, const std::int32_t*);
extern template double add_in_order<pass_form::four_per_pass>(const double*, const std::int32_t*);

// Returns the four partial totals; lane k holds the strict sum of the entries at positions
// k, k+4, …, N−4+k of order.
std::array<double, 4> four_lane_totals(const double* values, const std::int32_t* order);

// Returns ((lanes[0] + lanes[1]) + lanes[2]) + lanes[3].
double combine_lanes(const std::array<double, 4>& lanes);

// Returns the relaxed total: four interleaved partial totals, combined lane 0 first.
double add_four_lanes(const double* values, const std::int32_t* order);

}  // namespace shufadd
