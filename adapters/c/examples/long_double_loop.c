/* Binary64 values added in one long double running total in index order, the total rounded to
 * binary64 at the end: R's sum() on x86, whose long double is the x87's 64-bit significand. */
#include "serve.h"

double shufadd_routine(const double* values, size_t count) {
    long double sum = 0.0L;
    for (size_t i = 0; i < count; ++i) sum += values[i];
    return (double)sum;
}
