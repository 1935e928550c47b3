/* A dot product in index order, each product rounded before it is added:
 * ((0 + x0 w0) + x1 w1) + ... Built with -DSHUFADD_PRODUCTS and -ffp-contract=off, so that the
 * compiler does not fuse the multiply into the add. */
#include "serve.h"

double shufadd_dot(const double* values, const double* weights, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) sum += values[i] * weights[i];
    return sum;
}
