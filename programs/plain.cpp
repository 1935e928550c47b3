// shufadd_plain: division scaling, strict sum with one addition per loop pass.
#include "accumulate/accumulate.h"
#include "programs/program.h"

namespace shufadd {

extern const program_config this_program = {"shufadd_plain", scaling::division, add_in_order<pass_form::one_per_pass>};

}  // namespace shufadd
