// One chunk of a sweep: the seeds a thread takes at a time, their lines counted and listed.
#pragma once

#include <cstdint>
#include <vector>

#include "sweep/kernel.h"
#include "sweep/lines_file.h"
#include "sweep/summary.h"

namespace shufadd::sweep {

// Seeds one thread takes at a time; a multiple of the kernel's lanes. Small enough that the
// last chunks end close together and a stop comes quickly, large enough that taking one and
// counting its lines costs little beside sweeping it.
inline constexpr std::uint64_t chunk_seeds = 1024;
static_assert(chunk_seeds % lanes == 0);

// What one chunk found, handed from its thread to the one that takes results in seed order.
struct chunk_result {
    summary counts;
    std::vector<seed_row> rows;  // only when the lines are kept
};

// Returns the lines of every seed of [first + begin, first + end) counted, and listed if rows.
chunk_result sweep_chunk(const shared_tables& tables, std::int64_t first, std::uint64_t begin, std::uint64_t end,
                         bool rows, scratch& space);

}  // namespace shufadd::sweep
