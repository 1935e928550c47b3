// shufadd_unrolled: division scaling, strict sum with four additions per loop pass.
#include "accumulate/accumulate.h"
#include "programs/program.h"

namespace shufadd {

extern const program_config this_program = {"shufadd_unrolled", scaling::division,
                                            add_in_order<pass_form::four_per_pass>};

}  // namespace shufadd
