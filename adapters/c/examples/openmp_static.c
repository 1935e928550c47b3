/* An OpenMP reduction over a static schedule: each thread adds its contiguous share in order
 * from 0, and the threads' totals are added into the result in whatever order they finish. */
#include "serve.h"

double shufadd_routine(const double* values, size_t count) {
    double sum = 0.0;
#pragma omp parallel for reduction(+ : sum) schedule(static)
    for (size_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}
