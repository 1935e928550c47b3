// Index loop over the shuffled array.
#include "port_workload.h"

// Returns the sum of v, an index loop adding each element to one total.
double sum(const std::vector<double>& v) {
    double s = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) s += v[i];
    return s;
}

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    return port::print_line(sum(v));
}
