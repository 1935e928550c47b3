// The interleaved kernel compiled for the build's own instruction set (SSE2 on x86-64, NEON on arm64).
#define SHUFADD_KERNEL_PATH baseline
#include "sweep/kernel_body.h"
