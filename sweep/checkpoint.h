// The saved state of an unfinished sweep, from which --resume continues it.
#pragma once

#include <string>

#include "sweep/plan.h"
#include "sweep/runner.h"
#include "sweep/summary.h"

namespace shufadd::sweep {

struct checkpoint {
    sweep_plan plan;
    sweep_state state;
    double save_every = 0;  // seconds between saves, kept for the resumed run
};

// Returns the checkpoint as JSON text, its summary carrying identity, the fingerprint of its
// workload.
std::string checkpoint_text(const checkpoint& saved, const fingerprint& identity);

// Returns the checkpoint in text. Throws a work_error naming the problem if it is not a
// checkpoint of this version, is inconsistent, or comes from another workload than w.
checkpoint read_checkpoint_text(const std::string& text, const workload& w);

}  // namespace shufadd::sweep
