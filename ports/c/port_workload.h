/* The probe workload for the C ports: the fixed table of values, the seed's visiting order,
   the shuffled array a port sums, and the report line. Compiled with the port's own flags. */
#ifndef PORT_WORKLOAD_H
#define PORT_WORKLOAD_H

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { N = 10000 }; /* entries in the table */
#define INITIAL_STATE 0x92D68CA2u  /* generator state at start; also mixed into every seed */
#define SEED_MULTIPLIER 0x9E3779B1u /* spreads a seed over 32 bits before mixing */
#define DRAW_MODULUS 2000001u       /* a reduced draw lies in 0 … 2000000 */
#define DRAW_OFFSET 1000000         /* centres numerators on zero */
#define DIVISOR 1000000.0           /* division scaling */

/* Returns the xorshift (13, 17, 5) successor of state. */
static uint32_t xorshift32(uint32_t state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

/* Fills v with the N values in the seed's visiting order. */
static void shuffled_values(uint32_t seed, double* v) {
    static double values[N];
    static int32_t order[N];
    uint32_t state = INITIAL_STATE;
    for (int i = 0; i < N; ++i) {
        state = xorshift32(state);
        values[i] = ((int32_t)(state % DRAW_MODULUS) - DRAW_OFFSET) / DIVISOR;
        order[i] = i;
    }
    state = (seed * SEED_MULTIPLIER) ^ INITIAL_STATE;
    for (uint32_t m = N; m >= 2; --m) {
        state = xorshift32(state);
        const uint32_t j = state % m;
        const int32_t t = order[m - 1];
        order[m - 1] = order[j];
        order[j] = t;
    }
    for (int k = 0; k < N; ++k) v[k] = values[order[k]];
}

/* Returns the seed in argv[1] wrapped into 32 bits, or exits 2 with a usage line. */
static uint32_t seed_argument(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s SEED\n", argc > 0 ? argv[0] : "port");
        exit(2);
    }
    return (uint32_t)strtoll(argv[1], NULL, 10);
}

/* Prints the total's bits as 16 hex digits; returns the exit status (1 if not written). */
static int print_line(double total) {
    uint64_t bits;
    memcpy(&bits, &total, sizeof bits);
    if (printf("%016" PRIx64 "\n", bits) < 0 || fflush(stdout) != 0) return 1;
    return 0;
}

#endif
