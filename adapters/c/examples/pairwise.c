/* A pairwise sum shaped like numpy's: short runs in a loop, runs up to a block in eight strided
 * totals, longer runs split in two at half rounded down to a multiple of eight. */
#include "serve.h"

/* Below this many values, one running total. */
#define SHORT_RUN 8
/* Up to this many values, eight strided totals; more are split. */
#define BLOCK 128
/* Strided totals of a block, and the multiple the split point is rounded down to. */
#define STRIDE 8

/* Returns the pairwise sum of values[0..count). */
static double pairwise(const double* values, size_t count) {
    if (count < SHORT_RUN) {
        double sum = 0.0;
        for (size_t i = 0; i < count; ++i) sum += values[i];
        return sum;
    }
    if (count <= BLOCK) {
        double r[STRIDE];
        for (size_t k = 0; k < STRIDE; ++k) r[k] = values[k];
        size_t i = STRIDE;
        for (; i + STRIDE <= count; i += STRIDE)
            for (size_t k = 0; k < STRIDE; ++k) r[k] += values[i + k];
        double sum = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < count; ++i) sum += values[i];
        return sum;
    }
    size_t half = count / 2;
    half -= half % STRIDE;
    return pairwise(values, half) + pairwise(values + half, count - half);
}

double shufadd_routine(const double* values, size_t count) { return pairwise(values, count); }
