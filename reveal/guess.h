// A first guess at a routine's tree from a few masked pairs: the simplest known shape whose
// tree joins every sampled pair in a subtree of the size the routine's answer says. The guess
// is only a guess until confirm_tree confirms it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "reveal/checks.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// Returns the tree of n values of the first known shape that agrees with every sample, trying
// the simple shapes, then the family's members, then shapes of chunks and blocks; nothing when
// none agrees.
std::optional<tree> guess_tree(std::int32_t n, std::span<const pair_sample> samples);

}  // namespace shufadd::reveal
