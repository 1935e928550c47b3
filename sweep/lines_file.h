// The lines file of a sweep: a header row, then "SEED,STRICT,RELAXED" for each seed in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "sweep/kernel.h"

namespace shufadd::sweep {

// The header row of the lines file.
inline constexpr char lines_header[] = "seed,strict,relaxed\n";

// Returns the bytes of a lines file that holds the header and the rows of the seeds first …
// first + seeds − 1, each "SEED,STRICT,RELAXED\n" with 16 hexadecimal digits per line.
std::uint64_t lines_file_bytes(std::int64_t first, std::uint64_t seeds);

// One row of the lines file: a seed and its lines.
struct seed_row {
    std::int32_t seed;
    seed_lines lines;
};

// Appends rows to out as CSV; returns the bytes written, or −1 with errno set.
long long write_rows(std::FILE* out, const std::vector<seed_row>& rows);

}  // namespace shufadd::sweep
