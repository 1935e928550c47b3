#include <array>

#include "evaluations.h"

namespace shufadd::evaluations {

namespace {

// Printed by choose_separating_seeds for 2046 members.
constexpr std::array<std::int32_t, 10> seeds = {92, 222, 22, 168, 160, 198, 167, 109, 170, 199};

}  // namespace

std::span<const std::int32_t> separating_seeds() { return seeds; }

}  // namespace shufadd::evaluations
