/* A dot product in index order, each product fused into its addition by fma(): one rounding of
 * x_i w_i + sum. Built with -DSHUFADD_PRODUCTS (and -lm). */
#include <math.h>

#include "serve.h"

double shufadd_dot(const double* values, const double* weights, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) sum = fma(values[i], weights[i], sum);
    return sum;
}
