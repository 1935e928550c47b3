// The correctly rounded sum of binary64 values: every value added without rounding, the total
// rounded once. Portable: no integer wider than 64 bits.
#pragma once

#include <span>

namespace shufadd::evaluations {

// Returns the sum of the finite values, computed exactly and rounded once to the nearest
// binary64 number, ties to even (±0 for an exact zero: +0 unless every value is −0; ±infinity
// when the rounded sum overflows). At most 2^31 values.
double correctly_rounded_sum(std::span<const double> values);

}  // namespace shufadd::evaluations
