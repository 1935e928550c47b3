// Eigen: sum() of an Eigen::VectorXd holding a copy of the shuffled values (its own aligned storage).
#include <Eigen/Core>

#include "port_workload.h"

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    Eigen::VectorXd x(static_cast<Eigen::Index>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) x[static_cast<Eigen::Index>(i)] = v[i];
    return port::print_line(x.sum());
}
