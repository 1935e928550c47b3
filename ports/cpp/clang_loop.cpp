// Loop with a clang vectorisation hint (clang only).
#include "port_workload.h"

// Returns the sum of v, a loop clang is told to vectorise four wide, interleaved four times.
double sum(const std::vector<double>& v) {
    double s = 0.0;
    const std::size_t n = v.size();
#pragma clang loop vectorize_width(4) interleave_count(4)
    for (std::size_t i = 0; i < n; ++i) s += v[i];
    return s;
}

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    return port::print_line(sum(v));
}
