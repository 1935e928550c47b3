// What sets one program apart from the others, fixed at build time by its own source file.
#pragma once

#include <cstdint>

#include "workload/workload.h"

namespace shufadd {

struct program_config {
    const char* name;  // the program's name, used in its messages
    scaling value_scaling;
    double (*discipline)(const double* values, const std::int32_t* order);
};

// The configuration of the program being built; each program defines it once.
extern const program_config this_program;

}  // namespace shufadd
