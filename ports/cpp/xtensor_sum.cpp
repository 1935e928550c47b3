// xtensor: xt::sum of an xt::adapt view over the shuffled array.
#include <xtensor/xadapt.hpp>
#include <xtensor/xmath.hpp>

#include "port_workload.h"

int main(int argc, char** argv) {
    std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    const auto a = xt::adapt(v, {v.size()});
    const double s = xt::sum(a)();
    return port::print_line(s);
}
