// Eigen: sum() of an Eigen::Map over the shuffled array.
#include <Eigen/Core>

#include "port_workload.h"

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    const Eigen::Map<const Eigen::VectorXd> m(v.data(), static_cast<Eigen::Index>(v.size()));
    return port::print_line(m.sum());
}
