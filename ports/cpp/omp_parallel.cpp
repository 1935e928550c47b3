// OpenMP parallel reduction loop, static schedule (built with -fopenmp; OMP_NUM_THREADS sets the team).
#include "port_workload.h"

// Returns the sum of v, threads each adding a static share into a private total, the totals reduced by the runtime.
double sum(const std::vector<double>& v) {
    double s = 0.0;
    const long n = static_cast<long>(v.size());
#pragma omp parallel for reduction(+ : s) schedule(static)
    for (long i = 0; i < n; ++i) s += v[i];
    return s;
}

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    return port::print_line(sum(v));
}
