// shufadd_relaxed: reciprocal scaling, four interleaved partial totals combined at the end.
#include "accumulate/accumulate.h"
#include "programs/program.h"

namespace shufadd {

extern const program_config this_program = {"shufadd_relaxed", scaling::reciprocal, add_four_lanes};

}  // namespace shufadd
