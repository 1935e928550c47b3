/*
 * Selects one compiled kernel path at run time and routes each block of seeds to it. The processor
 * is probed once, and the last path found becomes the default that the three-argument block
 * function calls. The shared tables are built first and are then only read, while each caller
 * brings its own working memory. A separate one-seed route computes the same lines through the
 * workload's functions and its generator state.
 */
#include "sweep/kernel.h"

#include <bit>

#include "accumulate/accumulate.h"

namespace shufadd::sweep {

// Each path's entry, defined by its kernel_<path>.cpp.
namespace baseline {
extern const kernel_entry entry;
}
#ifdef SHUFADD_KERNEL_X86
namespace avx2 {
extern const kernel_entry entry;
}
namespace avx512 {
extern const kernel_entry entry;
}
#endif

namespace {

// Returns the paths this processor runs, the baseline first.
std::vector<kernel_path> paths_of_this_processor() {
    // Order matters here: chosen_path takes the last element, so faster paths must be appended
    // later.
    std::vector<kernel_path> paths{kernel_path::baseline};
#ifdef SHUFADD_KERNEL_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) paths.push_back(kernel_path::avx2);
    // All four feature sets are required because the AVX-512 path is compiled for all of them.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq")) {
        paths.push_back(kernel_path::avx512);
    }
#endif
    return paths;
}

}  // namespace

std::string_view path_name(kernel_path path) {
    switch (path) {
        case kernel_path::baseline:
#if defined(SHUFADD_KERNEL_X86)
            return "sse2";
#elif defined(__aarch64__)
            return "neon";
#else
            return "generic";
#endif
        case kernel_path::avx2:
            return "avx2";
        case kernel_path::avx512:
            return "avx512";
    }
    return "generic";
}

const std::vector<kernel_path>& available_paths() {
    static const std::vector<kernel_path> paths = paths_of_this_processor();
    return paths;
}

kernel_path chosen_path() {
    static const kernel_path path = available_paths().back();
    return path;
}

const kernel_entry& entry_of(kernel_path path) {
#ifdef SHUFADD_KERNEL_X86
    if (path == kernel_path::avx2) return avx2::entry;
    if (path == kernel_path::avx512) return avx512::entry;
#endif
    (void)path;
    return baseline::entry;
}

shared_tables::shared_tables() : divided(N), reciprocal(N), pairs(2 * N), magic(N + 1) {
    std::vector<std::int32_t> order(N);
    // Reset before each fill, so both tables start from the same generator state.
    xs = initial_state;
    fill_tables(divided.data(), order.data(), scaling::division);
    xs = initial_state;
    fill_tables(reciprocal.data(), order.data(), scaling::reciprocal);
    for (int k = 0; k < N; ++k) {
        pairs[2 * k] = divided[k];
        pairs[2 * k + 1] = reciprocal[k];
    }
    // Starts at 2 because 2^32/1 would not fit in 32 bits; entries 0 and 1 stay zero. For n = 3
    // the entry is 1431655765.
    for (int n = 2; n <= N; ++n) {
        magic[n] = static_cast<std::uint32_t>((std::uint64_t{1} << 32) / static_cast<std::uint64_t>(n));
    }
}

void lines_of_block(kernel_path path, const shared_tables& tables, std::int32_t first, scratch& work, seed_lines* out) {
    entry_of(path).block(tables.view(), first, work.by_lane.data(), out);
}

void lines_of_block(const shared_tables& tables, std::int32_t first, scratch& work, seed_lines* out) {
    // Looked up on the first call only; later blocks go straight through the pointer.
    static const block_function block = entry_of(chosen_path()).block;
    block(tables.view(), first, work.by_lane.data(), out);
}

seed_lines lines_of_seed(const shared_tables& tables, std::int32_t seed, std::int32_t* order) {
    // The shuffle permutes in place, so order, which needs room for N entries, must restart from
    // the identity for every seed.
    for (int i = 0; i < N; ++i) order[i] = i;
    reseed(seed);
    shuffle_order(order);
    return {std::bit_cast<std::uint64_t>(add_in_order<pass_form::four_per_pass>(tables.divided.data(), order)),
            std::bit_cast<std::uint64_t>(add_four_lanes(tables.reciprocal.data(), order))};
}

}  // namespace shufadd::sweep
