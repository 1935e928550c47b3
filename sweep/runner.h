// Sweeping a range of seeds on several threads, resumably.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/error.h"
#include "files/output_file.h"
#include "sweep/kernel.h"
#include "sweep/progress_line.h"
#include "sweep/summary.h"

namespace shufadd::sweep {

// Seconds between two saves of a sweep's state, unless asked otherwise: a stop costs at most a
// minute of work, and saving takes a negligible share of it.
inline constexpr double default_save_every = 60;

// The state of a sweep at a point where it can be saved and resumed: the first done seeds
// of the range (in seed order) are swept, summarised in prefix, and their rows, if kept, fill
// the first lines_bytes bytes of the lines file.
struct sweep_state {
    std::uint64_t done = 0;
    summary prefix;
    std::uint64_t lines_bytes = 0;
};

struct sweep_options {
    seed_range range{0, 0};
    unsigned threads = 1;
    progress_mode progress = progress_mode::automatic;
    files::output_file* lines = nullptr;  // receives "seed,strict,relaxed" rows in seed order, if set
    // Called with a consistent state (lines forced to the storage device) at least every
    // save_every and when the sweep finishes or is stopped; throws an error if it cannot
    // save. Not called if empty.
    std::function<void(const sweep_state&)> save;
    std::chrono::duration<double> save_every{default_save_every};
    // Nonzero asks the sweep to stop soon (within a second); may be set from a signal handler.
    const std::atomic<int>* stop = nullptr;
};

// How a sweep ended.
enum class sweep_end { finished, stopped, failed };

struct sweep_result {
    sweep_end end = sweep_end::finished;
    sweep_state state;                  // the seeds swept, a prefix of the range; all of it if finished
    std::optional<work_error> failure;  // why it failed: a write or a save
};

// Sweeps options.range from start (whose summary and lines it continues) to the end, or
// until asked to stop or a write fails. The summary's time adds this run's to start's.
sweep_result run_sweep(const shared_tables& tables, const sweep_options& options, sweep_state start = {});

}  // namespace shufadd::sweep
