// Distances between binary64 numbers counted in units in the last place, from their bit patterns.
#pragma once

#include <cstdint>

namespace shufadd {

// Returns the pattern as a number that orders as the values do (negative patterns below +0,
// −0 one below +0), adjacent numbers one apart.
constexpr std::int64_t ordered_pattern(std::uint64_t bits) {
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    return (bits & sign) != 0 ? -static_cast<std::int64_t>(bits & ~sign) - 1 : static_cast<std::int64_t>(bits);
}

// Returns the signed number of binary64 numbers from reference to line (bit patterns of finite
// numbers; −0 and +0 are one apart, as the ordering of patterns has them).
constexpr std::int64_t ulp_distance(std::uint64_t line, std::uint64_t reference) {
    return ordered_pattern(line) - ordered_pattern(reference);
}

}  // namespace shufadd
