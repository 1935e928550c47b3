/* C port: a for loop over an array, in a function of its own. */
#include "port_workload.h"

/* Returns the sum of the n values at v, one running total. */
double sum(const double* v, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += v[i];
    return s;
}

int main(int argc, char** argv) {
    static double v[N];
    shuffled_values(seed_argument(argc, argv), v);
    return print_line(sum(v, N));
}
