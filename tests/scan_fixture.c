/* A routine of the C adapter whose tree the reveal tests know, chosen by SCAN_SHAPE:
 *   threshold (or unset): strict order up to SCAN_THRESHOLD values (100 by default), recursive
 *     halving above (the first floor(n/2) values summed so, the rest so, the two added);
 *   lanes: SCAN_LANES partial sums (value i into sum i mod L, 1 by default) added in order;
 *   blocks: blocks of SCAN_BLOCK values (64 by default), the last one shorter, each summed in
 *     order, their totals added in order;
 *   aligned: the values before the first 32-byte boundary in order, then 4 lanes over the
 *     whole groups of 4 after it, combined in order, then the rest in order: a tree that
 *     depends on where the adapter's buffer puts the values.
 * SCAN_FAIL_ABOVE=N makes it end with status 3 at its first sum of more than N values. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "serve.h"

/* Largest count of values summed in order under threshold, unless SCAN_THRESHOLD says. */
#define DEFAULT_THRESHOLD 100
/* The boundary of the aligned body, in bytes. */
#define BODY_ALIGNMENT 32
/* Lanes over the aligned body. */
#define BODY_LANES 4
/* Values in a block under blocks, unless SCAN_BLOCK says. */
#define DEFAULT_BLOCK 64
/* Most lanes under lanes. */
#define MAX_LANES 64

/* Returns the number the variable name holds, or fallback when it is unset. */
static long number_of(const char* name, long fallback) {
    const char* text = getenv(name);
    return text == NULL ? fallback : strtol(text, NULL, 10);
}

/* Returns the sum of values[0..count) in order, from total. */
static double in_order(double total, const double* values, size_t count) {
    for (size_t i = 0; i < count; ++i) total += values[i];
    return total;
}

/* Returns the recursive halving sum of values[0..count), count >= 1. */
static double halves(const double* values, size_t count) {
    if (count == 1) return values[0];
    const size_t half = count / 2;
    double first = halves(values, half);
    double second = halves(values + half, count - half);
    return first + second;
}

/* Returns the sum of L partial sums, value i into sum i mod L, added in order. */
static double lanes(const double* values, size_t count, size_t lane_count) {
    double sums[MAX_LANES] = {0};
    for (size_t i = 0; i < count; ++i) sums[i % lane_count] += values[i];
    double total = sums[0];
    for (size_t l = 1; l < lane_count; ++l) total += sums[l];
    return total;
}

/* Returns the head-in-order, aligned 4-lane body, tail-in-order sum of values[0..count). */
static double aligned(const double* values, size_t count) {
    size_t head = (size_t)((BODY_ALIGNMENT - (uintptr_t)values % BODY_ALIGNMENT) % BODY_ALIGNMENT / sizeof(double));
    if (head > count) head = count;
    const size_t body = (count - head) / BODY_LANES * BODY_LANES;
    double total = in_order(0.0, values, head);
    if (body > 0) total += lanes(values + head, body, BODY_LANES);
    return in_order(total, values + head + body, count - head - body);
}

double shufadd_routine(const double* values, size_t count) {
    const long fail_above = number_of("SCAN_FAIL_ABOVE", -1);
    if (fail_above >= 0 && count > (size_t)fail_above) {
        fprintf(stderr, "scan_fixture: refusing %zu values, more than %ld\n", count, fail_above);
        exit(3);
    }
    const char* shape = getenv("SCAN_SHAPE");
    if (count == 0) return 0.0;
    if (shape != NULL && strcmp(shape, "lanes") == 0) {
        long lane_count = number_of("SCAN_LANES", 1);
        if (lane_count < 1 || lane_count > MAX_LANES) lane_count = 1;
        return lanes(values, count, (size_t)lane_count);
    }
    if (shape != NULL && strcmp(shape, "aligned") == 0) return aligned(values, count);
    if (shape != NULL && strcmp(shape, "blocks") == 0) {
        long block = number_of("SCAN_BLOCK", DEFAULT_BLOCK);
        if (block < 1) block = DEFAULT_BLOCK;
        double total = in_order(0.0, values, count < (size_t)block ? count : (size_t)block);
        for (size_t first = (size_t)block; first < count; first += (size_t)block) {
            const size_t size = count - first < (size_t)block ? count - first : (size_t)block;
            total += in_order(0.0, values + first, size);
        }
        return total;
    }
    if (count <= (size_t)number_of("SCAN_THRESHOLD", DEFAULT_THRESHOLD)) return in_order(0.0, values, count);
    return halves(values, count);
}
