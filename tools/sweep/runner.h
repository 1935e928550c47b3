// Sweeping a range of seeds on several threads.
#pragma once

#include <cstdio>

#include "kernel.h"
#include "summary.h"

namespace shufadd::sweep {

// When the progress line is shown on standard error.
enum class progress_mode { automatic, never, always };

struct sweep_options {
    seed_range range;
    unsigned threads = 1;
    progress_mode progress = progress_mode::automatic;
    std::FILE* lines = nullptr;  // receives "seed,strict,relaxed" rows in seed order, if set
};

// Returns the summary of every seed of options.range, its time included. Throws
// std::runtime_error if the lines cannot be written.
summary run_sweep(const shared_tables& tables, const sweep_options& options);

}  // namespace shufadd::sweep
