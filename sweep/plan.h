// Turning the options of a sweep into what it will do: its range, its outputs and how it runs.
// No file is opened, so that every rule can be tested on its own; a path is looked at only to
// tell whether it stands for a descriptor (descriptors.h).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "sweep/runner.h"
#include "sweep/summary.h"

namespace shufadd::sweep {

// The range swept when none is given: quick, and enough to see the spread.
inline constexpr seed_range default_range{0, 65535};
// Every seed: the signed 32-bit integers.
inline constexpr seed_range all_seeds{std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()};
// Most parts a range can be split into: one per seed.
inline constexpr std::uint64_t max_shards = all_seeds.last - all_seeds.first + 1;
// Most threads accepted, far beyond any machine's cores.
inline constexpr unsigned max_threads = 4096;
// Bounds accepted for the seconds between checkpoint saves: a millisecond to a day.
inline constexpr double min_checkpoint_every = 0.001, max_checkpoint_every = 86400;

// What a sweep was asked to do: the only options that change its results and outputs.
struct sweep_plan {
    seed_range range;
    std::string json, lines, svg;  // output paths as given; empty when not asked for
};

// How a sweep runs: what does not change its results.
struct run_settings {
    unsigned threads = 1;
    progress_mode progress = progress_mode::automatic;
    std::string checkpoint;  // where its state is saved; empty for none
    double checkpoint_every = default_save_every;
    bool resuming = false;  // whether it continues the state saved in checkpoint
};

// Part k of n of a range (1-based), as --shard K/N asks.
struct shard_part {
    std::uint64_t k = 1, n = 1;
};

// The options of a sweep, already read from their text; an option not given is empty. A path
// given is never empty (the command refuses an empty one).
struct sweep_request {
    std::optional<std::int64_t> from, to;  // seeds of the signed 32-bit range
    std::optional<shard_part> shard;       // 1 <= k <= n <= max_shards
    bool all = false;
    std::optional<std::string> json, lines, svg, checkpoint, resume;
    std::optional<double> checkpoint_every;
    bool resume_or_start = false;  // resume the checkpoint if it exists, else start the sweep
    unsigned threads = 1;
    progress_mode progress = progress_mode::automatic;
};

// A sweep to run: a new one of plan, or (settings.resuming) the one saved in
// settings.checkpoint, whose plan is read from there.
struct planned_sweep {
    sweep_plan plan;
    run_settings settings;
    bool checkpoint_every_given = false;  // a resumed sweep otherwise keeps the saved cadence
    // A new sweep whose checkpoint, if it exists, is resumed instead: it must have been saved
    // with this plan.
    bool resume_if_saved = false;
};

// A path of a plan that a checkpoint cannot keep: the option and the path ("--lines PATH"), and
// why.
struct unrecordable_path {
    std::string subject, reason;
};

// Returns the first path of plan that cannot be kept in a checkpoint, or nothing if each can: a
// path that is not UTF-8 text (the JSON of a checkpoint holds text), holds a NUL character, or
// names a descriptor (/dev/stdout, /dev/fd/N, /proc/PID/fd/N in any spelling, or the regular
// file this process's standard output or error is), which a later run does not share. The
// caller says whose fault it is: a command line's, or a checkpoint's read back (checked again
// at each resume: its standard output may be one of the files it records).
std::optional<unrecordable_path> find_unrecordable(const sweep_plan& plan);

// Returns part.k of part.n of range, split into part.n nearly equal consecutive parts. Throws
// an input_error naming --shard for an empty part.
seed_range shard_of(const seed_range& range, shard_part part);

// Returns what the options ask for. Throws an input_error (naming the option) for an empty
// range or part of it, a checkpoint cadence that is not a number of seconds in bounds or is
// given without --checkpoint or --resume, --resume-or-start without --checkpoint, a checkpoint
// path that names a descriptor, or paths a checkpoint cannot keep.
planned_sweep plan_sweep(const sweep_request& request);

}  // namespace shufadd::sweep
