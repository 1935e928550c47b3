// Sweeping one chunk of seeds, lanes seeds at a time.
#include "sweep/chunk.h"

#include <algorithm>

namespace shufadd::sweep {

chunk_result sweep_chunk(const shared_tables& tables, std::int64_t first, std::uint64_t begin, std::uint64_t end,
                         bool rows, scratch& space) {
    chunk_result result;
    seed_lines block[lanes];
    for (std::uint64_t offset = begin; offset < end; offset += lanes) {
        // Added in 64 bits before narrowing: with a negative first, an offset may exceed the
        // signed 32-bit range.
        const auto seed = static_cast<std::int32_t>(first + static_cast<std::int64_t>(offset));
        lines_of_block(tables, seed, space, block);
        // The kernel fills all 8 lanes even for a partial last block; with 4 seeds left, count is
        // 4 and the other results are dropped.
        const int count = static_cast<int>(std::min<std::uint64_t>(lanes, end - offset));
        for (int s = 0; s < count; ++s) {
            const auto lane_seed = static_cast<std::int32_t>(seed + s);
            result.counts.add(lane_seed, block[s]);
            if (rows) result.rows.push_back({lane_seed, block[s]});
        }
    }
    return result;
}

}  // namespace shufadd::sweep
