// Range-for over the shuffled array.
#include "port_workload.h"

// Returns the sum of v, a range-for adding each element to one total.
double sum(const std::vector<double>& v) {
    double s = 0.0;
    for (const double x : v) s += x;
    return s;
}

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    return port::print_line(sum(v));
}
