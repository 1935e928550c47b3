// OpenMP SIMD reduction loop (built with -fopenmp).
#include "port_workload.h"

// Returns the sum of v, a loop the compiler is told to vectorise with a + reduction.
double sum(const std::vector<double>& v) {
    double s = 0.0;
    const std::size_t n = v.size();
#pragma omp simd reduction(+ : s)
    for (std::size_t i = 0; i < n; ++i) s += v[i];
    return s;
}

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    return port::print_line(sum(v));
}
