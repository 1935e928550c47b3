// The saved state of an unfinished sweep, from which --resume continues it.
#pragma once

#include <string>

#include "runner.h"
#include "summary.h"

namespace shufadd::sweep {

// What a sweep was asked to do: the only options that change its results and outputs.
struct sweep_plan {
    seed_range range;
    std::string json, lines, svg;  // output paths as given; empty when not asked for
};

struct checkpoint {
    sweep_plan plan;
    sweep_state state;
    double save_every = 0;  // seconds between saves, kept for the resumed run
};

// Returns the checkpoint as JSON text, its summary carrying the workload's fingerprint.
std::string checkpoint_text(const checkpoint& saved, const fingerprint& print);

// Returns the checkpoint in text. Throws std::runtime_error naming the problem if it is not a
// checkpoint of this version, is inconsistent, or comes from another workload than print's.
checkpoint checkpoint_from_text(const std::string& text, const fingerprint& print);

}  // namespace shufadd::sweep
