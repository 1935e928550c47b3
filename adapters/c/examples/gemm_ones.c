/* A matrix product C = A·B served as a routine of several totals: the request's N values are A,
 * ROWS × K row by row (K = N / ROWS), B is a K × COLUMNS matrix of ones, and each answer gives
 * C's ROWS × COLUMNS elements row by row. A product by 1.0 is exact, so every element's answer
 * shows the order in which the product adds its row of A. Built with -DSHUFADD_BINARY32 it calls
 * the float routine (sgemm), else the double one (dgemm); with -DSHUFADD_GEMM_BLIS BLIS's
 * bli_sgemm or bli_dgemm, else OpenBLAS's cblas_sgemm or cblas_dgemm. serve.c is built with
 * -DSHUFADD_SERVE_NO_MAIN: the main is here.
 *
 * Usage: serve_gemm [ROWS [COLUMNS]] (defaults 10 and 18: past the register blocks of OpenBLAS's
 * Haswell kernels, 4 × 8 and 16 × 4, and BLIS's generic ones, so that their edge code runs).
 *
 * With -DSHUFADD_PRODUCTS (on serve.c too) the request's weights are a second ROWS × K matrix W,
 * B is W transposed (K × ROWS, copied, so that the same product without transposes runs), and
 * each answer gives the ROWS elements of C's diagonal: element i is row i of A times row i of W,
 * the sum of its values times their weights, as `shufadd reveal --products` asks. The diagonal
 * crosses every block of the product's ROWS × ROWS tiles, its edges among them. */
#include "serve.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef SHUFADD_GEMM_BLIS
#include <blis.h>
#else
#include <cblas.h>
#endif

/* The product's shape by default, and the most rows or columns taken. */
#define DEFAULT_ROWS 10
#define DEFAULT_COLUMNS 18
#define MAX_SIDE 4096

static size_t rows = DEFAULT_ROWS, columns = DEFAULT_COLUMNS;

/* Returns room for count values, kept and grown between calls, the values not kept set to fill;
 * NULL when memory runs out. */
static shufadd_value* kept(shufadd_value** matrix, size_t* length, size_t count, shufadd_value fill) {
    if (count > *length) {
        shufadd_value* grown = realloc(*matrix, count * sizeof *grown);
        if (grown == NULL) return NULL;
        for (size_t i = *length; i < count; ++i) grown[i] = fill;
        *matrix = grown;
        *length = count;
    }
    return *matrix;
}

/* Multiplies the rows × k matrix values by the k × columns matrix b into c (row by row). */
static void multiply(const shufadd_value* values, shufadd_value* b, size_t k, shufadd_answer* c) {
#ifdef SHUFADD_GEMM_BLIS
    shufadd_value one = 1, zero = 0;
    /* BLIS reads A through a pointer that is not const; it does not write to it. Row-major:
     * row stride the row's length, column stride 1. */
#ifdef SHUFADD_BINARY32
    bli_sgemm(BLIS_NO_TRANSPOSE, BLIS_NO_TRANSPOSE, (dim_t)rows, (dim_t)columns, (dim_t)k, &one, (float*)values,
              (inc_t)k, 1, b, (inc_t)columns, 1, &zero, c, (inc_t)columns, 1);
#else
    bli_dgemm(BLIS_NO_TRANSPOSE, BLIS_NO_TRANSPOSE, (dim_t)rows, (dim_t)columns, (dim_t)k, &one, (double*)values,
              (inc_t)k, 1, b, (inc_t)columns, 1, &zero, c, (inc_t)columns, 1);
#endif
#else
    /* Counts are at most 2^27 here (serve.c), well inside blasint. */
#ifdef SHUFADD_BINARY32
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, (blasint)rows, (blasint)columns, (blasint)k, 1.0f, values,
                (blasint)k, b, (blasint)columns, 0.0f, c, (blasint)columns);
#else
    cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, (blasint)rows, (blasint)columns, (blasint)k, 1.0, values,
                (blasint)k, b, (blasint)columns, 0.0, c, (blasint)columns);
#endif
#endif
}

#ifdef SHUFADD_PRODUCTS
/* Writes the rows elements of the diagonal of A·W^T to totals; returns NULL, or why it cannot. */
static const char* product(const shufadd_value* values, const shufadd_value* weights, size_t count,
                           shufadd_answer* totals) {
    static shufadd_value *b, *c;
    static size_t b_length, c_length;
    if (count % rows != 0) return "the values are no matrix of the product's rows (N is not a multiple of them)";
    const size_t k = count / rows;
    memset(totals, 0, rows * sizeof *totals);
    if (k == 0) return NULL; /* no values: every element 0 (a BLAS refuses a row of length 0) */
    if (kept(&b, &b_length, k * rows, 0) == NULL || kept(&c, &c_length, rows * rows, 0) == NULL) {
        return "cannot allocate the product's matrices";
    }
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < k; ++j) b[j * rows + i] = weights[i * k + j];
    }
    multiply(values, b, k, c);
    for (size_t i = 0; i < rows; ++i) totals[i] = c[i * rows + i];
    return NULL;
}
#else
/* Writes the rows × columns elements of A·ones to totals; returns NULL, or why it cannot. */
static const char* product(const shufadd_value* values, size_t count, shufadd_answer* totals) {
    static shufadd_value* ones;
    static size_t length;
    if (count % rows != 0) return "the values are no matrix of the product's rows (N is not a multiple of them)";
    const size_t k = count / rows;
    memset(totals, 0, rows * columns * sizeof *totals);
    if (k == 0) return NULL; /* no values: every element 0 (a BLAS refuses a row of length 0) */
    if (kept(&ones, &length, k * columns, 1) == NULL) return "cannot allocate the matrix of ones";
    multiply(values, ones, k, totals);
    return NULL;
}
#endif

/* Returns the side argument text gives, or 0 when it is not a number from 1 to MAX_SIDE. */
static size_t side(const char* text) {
    char* end = NULL;
    const unsigned long value = strtoul(text, &end, 10);
    return text[0] >= '0' && text[0] <= '9' && *end == '\0' && value >= 1 && value <= MAX_SIDE ? (size_t)value : 0;
}

int main(int argc, char** argv) {
    const char* slash = argc > 0 ? strrchr(argv[0], '/') : NULL;
    const char* program = argc > 0 && argv[0][0] != '\0' ? (slash ? slash + 1 : argv[0]) : "serve_gemm";
    if (argc > 1) rows = side(argv[1]);
    if (argc > 2) columns = side(argv[2]);
    if (argc > 3 || rows == 0 || columns == 0) {
        fprintf(stderr, "usage: %s [ROWS [COLUMNS]] (each from 1 to %d; requests on standard input)\n", program,
                MAX_SIDE);
        return 2;
    }
#ifdef SHUFADD_PRODUCTS
    columns = rows; /* A·W^T is square */
    if (argc > 2) {
        fprintf(stderr, "usage: %s [ROWS] (products: the diagonal of a square product)\n", program);
        return 2;
    }
    return shufadd_serve_dot_totals(product, rows, program);
#else
    return shufadd_serve_totals(product, rows * columns, program);
#endif
}
