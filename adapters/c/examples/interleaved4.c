/* Four interleaved partial totals (value i into total i mod 4), combined ((t0 + t1) + t2) + t3:
 * what a compiler allowed to reassociate makes of a loop vectorised four wide. */
#include "serve.h"

/* Partial totals kept side by side. */
#define LANES 4

double shufadd_routine(const double* values, size_t count) {
    double total[LANES] = {0.0, 0.0, 0.0, 0.0};
    for (size_t i = 0; i < count; ++i) total[i % LANES] += values[i];
    return ((total[0] + total[1]) + total[2]) + total[3];
}
