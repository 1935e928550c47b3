/* A binary32 dot product in a double running total, in index order, each product rounded to
 * float before it is added, the total rounded to float once. Built with -DSHUFADD_PRODUCTS
 * -DSHUFADD_BINARY32 and -ffp-contract=off. */
#include "serve.h"

float shufadd_dot(const float* values, const float* weights, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) sum += values[i] * weights[i];
    return (float)sum;
}
