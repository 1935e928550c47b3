// std::accumulate over the shuffled array.
#include <numeric>
#include "port_workload.h"

// Returns the sum of v, as std::accumulate computes it from 0.0.
double sum(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0);
}

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    return port::print_line(sum(v));
}
