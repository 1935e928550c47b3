/* A chunked sum: the values split into four contiguous chunks as a static schedule of four
 * threads splits them (each n / 4 values, the first n mod 4 chunks one more), each chunk summed
 * in order, the chunk totals then added in order; all in one thread, so the tree is fixed. */
#include "serve.h"

/* Chunks the values are split into. */
#define CHUNKS 4

double shufadd_routine(const double* values, size_t count) {
    const size_t share = count / CHUNKS, longer = count % CHUNKS;
    double totals[CHUNKS];
    size_t first = 0;
    for (size_t c = 0; c < CHUNKS; ++c) {
        const size_t length = share + (c < longer ? 1 : 0);
        double sum = 0.0;
        for (size_t i = first; i < first + length; ++i) sum += values[i];
        totals[c] = sum;
        first += length;
    }
    double sum = 0.0;
    for (size_t c = 0; c < CHUNKS; ++c) sum += totals[c];
    return sum;
}
