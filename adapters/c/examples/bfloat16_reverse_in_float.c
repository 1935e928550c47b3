/* Bfloat16 values added in one binary32 running total from the last value, rounded to bfloat16
 * once at the end (to nearest, ties to even): how machine-learning libraries accumulate
 * bfloat16. Built with -DSHUFADD_BFLOAT16. */
#include <string.h>

#include "serve.h"

/* Bits of a binary32 below a bfloat16's, and the exponent of a binary32 that is NaN or infinite. */
#define LOW_BITS 16
#define EXPONENT_MASK 0x7f800000u

uint16_t shufadd_routine(const uint16_t* values, size_t count) {
    float sum = 0.0f;
    for (size_t i = count; i-- > 0;) {
        uint32_t wide = (uint32_t)values[i] << LOW_BITS;
        float x;
        memcpy(&x, &wide, sizeof x);
        sum += x;
    }
    uint32_t bits;
    memcpy(&bits, &sum, sizeof bits);
    if ((bits & EXPONENT_MASK) == EXPONENT_MASK) return (uint16_t)(bits >> LOW_BITS | ((bits & 0xffffu) ? 0x40u : 0));
    bits += 0x7fffu + ((bits >> LOW_BITS) & 1u);
    return (uint16_t)(bits >> LOW_BITS);
}
