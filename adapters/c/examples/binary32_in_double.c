/* Binary32 values added in a binary64 running total in index order, the total rounded to
 * binary32 at the end. Built with -DSHUFADD_BINARY32. */
#include "serve.h"

float shufadd_routine(const float* values, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) sum += values[i];
    return (float)sum;
}
