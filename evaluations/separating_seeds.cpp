#include <array>

#include "evaluations.h"

namespace shufadd::evaluations {

namespace {

// Printed by choose_separating_seeds for 1018 members.
constexpr std::array<std::int32_t, 6> seeds = {69, 101, 107, 47, 1, 4};

}  // namespace

std::span<const std::int32_t> separating_seeds() { return seeds; }

}  // namespace shufadd::evaluations
