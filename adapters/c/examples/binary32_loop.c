/* One running total of binary32 values in binary32, in index order: a float loop. Built with
 * -DSHUFADD_BINARY32. */
#include "serve.h"

float shufadd_routine(const float* values, size_t count) {
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}
