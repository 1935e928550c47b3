// Running one sweep session: its outputs checked and opened, its checkpoint saved on cadence,
// its files committed in order once every seed is swept.
#pragma once

#include "sweep/plan.h"
#include "sweep/summary.h"

namespace shufadd::sweep {

// Runs the sweep planned: a new one, or the one saved in its checkpoint. Returns the exit
// status, or sets stopped_by to the signal that stopped it (the caller then ends the process
// by that signal). Throws an error before the first seed for what the options or files
// do not allow, and after it for what fails on the way.
int run_planned_sweep(const planned_sweep& planned, const workload& w, int& stopped_by);

}  // namespace shufadd::sweep
