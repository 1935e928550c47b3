/* OpenBLAS's cblas_ddot of the values with a vector of ones: a product by 1.0 is exact, so the
 * answer shows the order in which the dot product adds. With -DSHUFADD_BINARY32, cblas_sdot of
 * float values. With -DSHUFADD_PRODUCTS (on serve.c too), the dot product of the values with
 * the request's weights, for `shufadd reveal --products`. */
#include "serve.h"

#include <cblas.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef SHUFADD_BINARY32
#define DOT cblas_sdot
#else
#define DOT cblas_ddot
#endif

#ifdef SHUFADD_PRODUCTS
shufadd_answer shufadd_dot(const shufadd_value* values, const shufadd_value* weights, size_t count) {
    /* Counts are at most 2^27 here (serve.c), well inside blasint. */
    return DOT((blasint)count, values, 1, weights, 1);
}
#else
/* Returns a vector of at least count ones, kept and grown between calls; exits with status 1
 * after one line on standard error when memory runs out. */
static const shufadd_value* ones(size_t count) {
    static shufadd_value* vector;
    static size_t length;
    if (count > length) {
        shufadd_value* grown = realloc(vector, count * sizeof *grown);
        if (grown == NULL) {
            fprintf(stderr, "cblas_dot: cannot allocate %zu ones\n", count);
            exit(1);
        }
        for (size_t i = length; i < count; ++i) grown[i] = 1;
        vector = grown;
        length = count;
    }
    return vector;
}

shufadd_answer shufadd_routine(const shufadd_value* values, size_t count) {
    /* Counts are at most 2^27 here (serve.c), well inside blasint. */
    return DOT((blasint)count, values, 1, ones(count), 1);
}
#endif
