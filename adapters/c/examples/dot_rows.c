/* Three dot products of one request (a 3-row block of a matrix-vector product): row r takes the
 * values and weights i with i mod 3 = r, in index order; rows 0 and 1 fuse each product by
 * fma(), the last row (an edge handled by other code) rounds each product first. Built with
 * -DSHUFADD_PRODUCTS, -ffp-contract=off (and -lm). */
#include <math.h>

#include "serve.h"

/* The rows of the block, the totals of each answer. */
#define ROWS 3

static const char* rows(const double* values, const double* weights, size_t count, double* totals) {
    for (size_t r = 0; r < ROWS; ++r) {
        double sum = 0.0;
        for (size_t i = r; i < count; i += ROWS) {
            sum = r + 1 < ROWS ? fma(values[i], weights[i], sum) : sum + values[i] * weights[i];
        }
        totals[r] = sum;
    }
    return NULL;
}

int main(void) { return shufadd_serve_dot_totals(rows, ROWS, "serve_dot_rows"); }
