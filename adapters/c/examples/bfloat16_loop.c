/* One running total of bfloat16 values in bfloat16, in index order: each addition made in
 * binary32 (exact enough: 24 bits hold two 8-bit significands' sum before one rounding) and
 * rounded to bfloat16, to nearest, ties to even. Built with -DSHUFADD_BFLOAT16. */
#include <string.h>

#include "serve.h"

/* Bits of a binary32 below a bfloat16's, and the exponent of a binary32 that is NaN or infinite. */
#define LOW_BITS 16
#define EXPONENT_MASK 0x7f800000u

/* Returns the binary32 a bfloat16 bit pattern stands for. */
static float widened(uint16_t bits) {
    uint32_t wide = (uint32_t)bits << LOW_BITS;
    float x;
    memcpy(&x, &wide, sizeof x);
    return x;
}

/* Returns the bfloat16 bit pattern of x rounded to nearest, ties to even. */
static uint16_t narrowed(float x) {
    uint32_t wide;
    memcpy(&wide, &x, sizeof wide);
    if ((wide & EXPONENT_MASK) == EXPONENT_MASK) return (uint16_t)(wide >> LOW_BITS | ((wide & 0xffffu) ? 0x40u : 0));
    wide += 0x7fffu + ((wide >> LOW_BITS) & 1u);
    return (uint16_t)(wide >> LOW_BITS);
}

uint16_t shufadd_routine(const uint16_t* values, size_t count) {
    uint16_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = narrowed(widened(sum) + widened(values[i]));
    return sum;
}
