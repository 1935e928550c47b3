/* BLIS's bli_ddotv of the values with a vector of ones: a product by 1.0 is exact, so the answer
 * shows the order in which the dot product adds. Built with -DSHUFADD_BLIS_ZEN_KERNEL, it calls
 * the kernel BLIS takes on Zen cores (bli_ddotv_zen_int10, in libblis.a) directly, whatever
 * processor BLIS finds: a BLIS built for several processors that does not know this one takes
 * its generic kernel instead. */
#include "serve.h"

#include <blis.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef SHUFADD_BLIS_ZEN_KERNEL
/* The Zen kernel, as BLIS declares it for its Zen configurations. */
void bli_ddotv_zen_int10(conj_t conjx, conj_t conjy, dim_t n, double* x, inc_t incx, double* y, inc_t incy, double* rho,
                         cntx_t* cntx);
#endif

/* Returns a vector of at least count ones, kept and grown between calls; exits with status 1
 * after one line on standard error when memory runs out. */
static double* ones(size_t count) {
    static double* vector;
    static size_t length;
    if (count > length) {
        double* grown = realloc(vector, count * sizeof *grown);
        if (grown == NULL) {
            fprintf(stderr, "bli_ddotv: cannot allocate %zu ones\n", count);
            exit(1);
        }
        for (size_t i = length; i < count; ++i) grown[i] = 1.0;
        vector = grown;
        length = count;
    }
    return vector;
}

double shufadd_routine(const double* values, size_t count) {
    double rho = 0.0;
    /* BLIS reads x through a pointer that is not const; it does not write to it. */
#ifdef SHUFADD_BLIS_ZEN_KERNEL
    bli_ddotv_zen_int10(BLIS_NO_CONJUGATE, BLIS_NO_CONJUGATE, (dim_t)count, (double*)values, 1, ones(count), 1, &rho,
                        bli_gks_query_cntx());
#else
    bli_ddotv(BLIS_NO_CONJUGATE, BLIS_NO_CONJUGATE, (dim_t)count, (double*)values, 1, ones(count), 1, &rho);
#endif
    return rho;
}
