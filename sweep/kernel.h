// The lines of many seeds at once: the probe's shuffle and both sums, interleaved over
// independent seeds so that their chains of additions and draws overlap. The kernel has one
// path per instruction set; the fastest the processor runs is chosen when the program starts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sweep/kernel_paths.h"
#include "workload/workload.h"

namespace shufadd::sweep {

// Read-only tables shared by every thread: both value tables and the constants that turn the
// shuffle's remainders into multiplications.
struct shared_tables {
    std::vector<double> divided;       // values under division scaling
    std::vector<double> reciprocal;    // values under reciprocal scaling
    std::vector<double> pairs;         // entry k at 2k and 2k + 1: divided[k], reciprocal[k]
    std::vector<std::uint32_t> magic;  // index n: ⌊2^32/n⌋, n in 2 … N

    // Builds the tables with the probe's own generator; call before starting threads.
    shared_tables();

    // Returns the tables as the kernel's paths read them.
    kernel_tables view() const { return {pairs.data(), magic.data()}; }
};

// Per-thread working memory of one interleaved pass: every lane's order, one after another,
// so that each lane's exchanges stay within its own 20 KB. Entries fit in 16 bits as N < 2^16.
struct scratch {
    std::vector<std::uint16_t> by_lane = std::vector<std::uint16_t>(N * lanes);
};
static_assert(N <= 65536, "orders are kept as 16-bit entries");

// The kernel's paths: the build's baseline (SSE2 on x86-64, NEON on arm64, plain code
// elsewhere), and on x86-64 AVX2 and AVX-512.
enum class kernel_path { baseline, avx2, avx512 };

// Returns the path's name: "sse2", "neon", "generic", "avx2" or "avx512".
std::string_view path_name(kernel_path path);

// Returns the paths this processor runs, the baseline first and the fastest last.
const std::vector<kernel_path>& available_paths();

// Returns the path lines_of_block takes: the fastest available.
kernel_path chosen_path();

// Returns path's functions; path must be available.
const kernel_entry& entry_of(kernel_path path);

// Fills out[0 … lanes−1] with the lines of seeds first, first+1, …, first+lanes−1 (wrapping
// in 32 bits), exactly as the programs compute them, on the chosen path.
void lines_of_block(const shared_tables& tables, std::int32_t first, scratch& work, seed_lines* out);

// The same on the given path, which must be available.
void lines_of_block(kernel_path path, const shared_tables& tables, std::int32_t first, scratch& work, seed_lines* out);

// Returns the lines of seed computed one seed at a time with the probe's own functions.
seed_lines lines_of_seed(const shared_tables& tables, std::int32_t seed, std::int32_t* order);

}  // namespace shufadd::sweep
