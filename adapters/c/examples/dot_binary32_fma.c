/* A binary32 dot product in index order, each product fused into its addition by fmaf(). Built
 * with -DSHUFADD_PRODUCTS -DSHUFADD_BINARY32 (and -lm). */
#include <math.h>

#include "serve.h"

float shufadd_dot(const float* values, const float* weights, size_t count) {
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i) sum = fmaf(values[i], weights[i], sum);
    return sum;
}
