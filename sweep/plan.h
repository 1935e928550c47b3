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

// The options of a sweep as given on the command line; an option not given is empty.
struct sweep_request {
    std::optional<std::string> from, to, shard;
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

// Throws a usage error if path was given (to option) but is empty.
void check_not_empty(const char* option, const std::optional<std::string>& path);

// Throws command_error with status if a path of plan cannot be kept in a checkpoint: one that
// is not UTF-8 text (the JSON of a checkpoint holds text), holds a NUL character, or names a
// descriptor (/dev/stdout, /dev/fd/N, /proc/PID/fd/N in any spelling, or the regular file this
// process's standard output or error is), which a later run does not share. Status 2 for a
// command line, 1 for a checkpoint read back (checked again at each resume: its standard
// output may be one of the files it records).
void check_recordable(const sweep_plan& plan, int status);

// Returns the seed in text: decimal digits with an optional sign, within the signed 32-bit
// seeds. Throws a usage error naming option otherwise.
std::int64_t seed_option(const std::string& option, const std::string& text);

// Returns part K of N (1-based, text "K/N") of range, split into N nearly equal consecutive
// parts. Throws a usage error for a malformed or empty part.
seed_range shard_of(const seed_range& range, const std::string& text);

// Returns what the options ask for. Throws a usage error (naming the option) for a malformed
// seed or shard, an empty range, an empty path, a checkpoint cadence that is not a number of
// seconds in bounds or is given without --checkpoint or --resume, --resume-or-start without
// --checkpoint, a checkpoint path that names a descriptor, or paths a checkpoint cannot keep.
planned_sweep plan_sweep(const sweep_request& request);

}  // namespace shufadd::sweep
