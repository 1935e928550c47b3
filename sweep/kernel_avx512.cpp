// The interleaved kernel compiled for AVX-512 (F, VL, BW, DQ), chosen at run time where the processor has it.
#define SHUFADD_KERNEL_PATH avx512
#include "sweep/kernel_body.h"
