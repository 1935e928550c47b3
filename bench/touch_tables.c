/* The floor of a run that owns the programs' two tables: a static C program that allocates
   80000 + 40000 bytes, writes every entry once, reads them back in one pass and prints one line. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { entries = 10000 }; /* entries per table, as in the probe programs */

int main(int argc, char** argv) {
    (void)argv;
    double* values = malloc(entries * sizeof *values);
    int32_t* order = malloc(entries * sizeof *order);
    if (values == NULL || order == NULL) return 1;
    for (int i = 0; i < entries; ++i) {
        values[i] = (double)(i * argc);
        order[i] = i;
    }
    double total = 0.0;
    for (int i = 0; i < entries; ++i) total += values[order[i]];
    uint64_t bits;
    memcpy(&bits, &total, sizeof bits);
    return printf("%016llx\n", (unsigned long long)bits) < 0;
}
