/* Binary16 values added in four interleaved binary32 totals (value i into total i mod 4),
 * combined ((t0 + t1) + t2) + t3 and rounded to binary16 once at the end: a vectorised loop
 * that keeps its lanes in float. Built with -DSHUFADD_BINARY16. */
#include <string.h>

#include "serve.h"

/* The compiler's binary16 (an extension to ISO C). */
__extension__ typedef _Float16 half;

/* Partial totals kept side by side. */
#define LANES 4

uint16_t shufadd_routine(const uint16_t* values, size_t count) {
    float total[LANES] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < count; ++i) {
        half x;
        memcpy(&x, &values[i], sizeof x);
        total[i % LANES] += (float)x;
    }
    half sum = (half)(((total[0] + total[1]) + total[2]) + total[3]);
    uint16_t bits;
    memcpy(&bits, &sum, sizeof bits);
    return bits;
}
