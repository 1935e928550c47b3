/* One running total from the last value to the first: ((0 + v[n-1]) + v[n-2]) + ... */
#include "serve.h"

double shufadd_routine(const double* values, size_t count) {
    double sum = 0.0;
    for (size_t i = count; i > 0; --i) sum += values[i - 1];
    return sum;
}
