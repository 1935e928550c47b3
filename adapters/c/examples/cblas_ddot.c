/* OpenBLAS's cblas_ddot of the values with a vector of ones: a product by 1.0 is exact, so the
 * answer shows the order in which the dot product adds. */
#include "serve.h"

#include <cblas.h>
#include <stdio.h>
#include <stdlib.h>

/* Returns a vector of at least count ones, kept and grown between calls; exits with status 1
 * after one line on standard error when memory runs out. */
static const double* ones(size_t count) {
    static double* vector;
    static size_t length;
    if (count > length) {
        double* grown = realloc(vector, count * sizeof *grown);
        if (grown == NULL) {
            fprintf(stderr, "cblas_ddot: cannot allocate %zu ones\n", count);
            exit(1);
        }
        for (size_t i = length; i < count; ++i) grown[i] = 1.0;
        vector = grown;
        length = count;
    }
    return vector;
}

double shufadd_routine(const double* values, size_t count) {
    /* Counts are at most 2^27 here (serve.c), well inside blasint. */
    return cblas_ddot((blasint)count, values, 1, ones(count), 1);
}
