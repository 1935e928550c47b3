// Armadillo: accu() of an arma::vec holding the shuffled values.
#include <armadillo>

#include "port_workload.h"

int main(int argc, char** argv) {
    const std::vector<double> v = port::shuffled_values(port::seed_argument(argc, argv));
    const arma::vec x(v);
    return port::print_line(arma::accu(x));
}
