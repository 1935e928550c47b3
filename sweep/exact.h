// The exact sum of a value table, correctly rounded to binary64.
#pragma once

#include <vector>

namespace shufadd::sweep {

// Returns the sum of values computed without any rounding, then rounded once to the nearest
// binary64 number (ties to even). Throws std::runtime_error if the values span too many
// binary orders of magnitude for the 128-bit fixed-point accumulator.
double exact_sum(const std::vector<double>& values);

}  // namespace shufadd::sweep
