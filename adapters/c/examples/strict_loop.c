/* One running total, strictly in index order: ((0 + v0) + v1) + ... */
#include "serve.h"

double shufadd_routine(const double* values, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}
