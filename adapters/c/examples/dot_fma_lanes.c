/* A dot product as a vector loop with a scalar tail: four lanes (value i into lane i mod 4)
 * that fuse each product by fma(), combined as ((t0 + t1) + t2) + t3, then the values after the
 * last whole four added in order with their products rounded first. Built with
 * -DSHUFADD_PRODUCTS, -ffp-contract=off (and -lm). */
#include <math.h>

#include "serve.h"

/* The lanes of the vector loop. */
#define LANES 4

double shufadd_dot(const double* values, const double* weights, size_t count) {
    double lane[LANES] = {0.0, 0.0, 0.0, 0.0};
    size_t whole = count - count % LANES;
    for (size_t i = 0; i < whole; i += LANES) {
        for (size_t j = 0; j < LANES; ++j) lane[j] = fma(values[i + j], weights[i + j], lane[j]);
    }
    double sum = ((lane[0] + lane[1]) + lane[2]) + lane[3];
    for (size_t i = whole; i < count; ++i) sum += values[i] * weights[i];
    return sum;
}
