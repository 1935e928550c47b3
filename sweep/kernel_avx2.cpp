// The interleaved kernel compiled for AVX2, chosen at run time where the processor has it.
#define SHUFADD_KERNEL_PATH avx2
#include "sweep/kernel_body.h"
