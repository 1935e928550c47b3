/*
 * Adds values in the sequence order gives, either into one running total or into four interleaved
 * totals joined at the end, whose different rounding can change the result's bits.
 */
#include "accumulate/accumulate.h"

namespace shufadd {

template <pass_form form>
double add_in_order(const double* values, const std::int32_t* order) {
    double t = +0.0;
    if constexpr (form == pass_form::one_per_pass) {
        for (int i = 0; i < N; ++i) {
            t = t + values[order[i]];
        }
    } else {
        // N must be a multiple of 4, or the last pass reads beyond order.
        for (int i = 0; i < N; i += 4) {
            t = t + values[order[i]];
            t = t + values[order[i + 1]];
            t = t + values[order[i + 2]];
            t = t + values[order[i + 3]];
        }
    }
    return t;
}

template double add_in_order<pass_form::one_per_pass>(const double*, const std::int32_t*);
template double add_in_order<pass_form::four_per_pass>(const double*, const std::int32_t*);

std::array<double, 4> four_lane_totals(const double* values, const std::int32_t* order) {
    double t0 = +0.0, t1 = +0.0, t2 = +0.0, t3 = +0.0;
    for (int i = 0; i < N; i += 4) {
        t0 = t0 + values[order[i]];
        t1 = t1 + values[order[i + 1]];
        t2 = t2 + values[order[i + 2]];
        t3 = t3 + values[order[i + 3]];
    }
    return {t0, t1, t2, t3};
}

// The grouping fixes the rounding: lanes 2^53, 1, 1, 0 give 2^53, since each 1 is rounded away,
// while adding the ones first would give 2^53 + 2.
double combine_lanes(const std::array<double, 4>& lanes) { return ((lanes[0] + lanes[1]) + lanes[2]) + lanes[3]; }

double add_four_lanes(const double* values, const std::int32_t* order) {
    return combine_lanes(four_lane_totals(values, order));
}

}  // namespace shufadd
