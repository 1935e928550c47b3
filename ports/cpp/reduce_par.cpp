// std::reduce with the std::execution::par policy.
#include <execution>
#include <numeric>
#include "port_workload.h"

// Returns the sum of v, as std::reduce under std::execution::par computes it from 0.0.
double sum(const std::vector<double>& v) {
    return std::reduce(std::execution::par, v.begin(), v.end(), 0.0);
}

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    return port::print_line(sum(v));
}
