// Eigen's sum of the values through a Map of the adapter's buffer, as a routine of the C
// adapter's main. Eigen sums vectorised from the buffer's first aligned value, so the tree
// depends on where the buffer lies. Build: g++ -O3 -march=native -I/usr/include/eigen3 ...
#include <cstddef>
#include <Eigen/Core>

extern "C" double shufadd_routine(const double* values, std::size_t count) {
    return Eigen::Map<const Eigen::VectorXd>(values, static_cast<Eigen::Index>(count)).sum();
}
