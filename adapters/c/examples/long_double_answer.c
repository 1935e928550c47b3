/* Binary64 values added in one long double running total in index order, the long double
 * itself the answer (20 digits on x86). Built with -DSHUFADD_ANSWER="long double". */
#include "serve.h"

long double shufadd_routine(const double* values, size_t count) {
    long double sum = 0.0L;
    for (size_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}
