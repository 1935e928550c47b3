// Eigen's dot product of the values, through a Map of the adapter's buffer, with a vector of ones,
// as a routine of the C adapter's main: a product by 1.0 is exact, so the answer shows the order
// in which .dot() adds. Float values with -DSHUFADD_BINARY32 (on serve.c too). Build:
// g++ -O3 -march=native -I/usr/include/eigen3 -I adapters/c ...
#include <cstddef>
#include <Eigen/Core>

#include "serve.h"

namespace {

using vector = Eigen::Matrix<shufadd_value, Eigen::Dynamic, 1>;

// Returns count ones, kept between calls (Eigen's own allocation, aligned).
const vector& ones(std::size_t count) {
    static vector kept;
    if (static_cast<std::size_t>(kept.size()) != count) kept = vector::Ones(static_cast<Eigen::Index>(count));
    return kept;
}

}  // namespace

extern "C" shufadd_value shufadd_routine(const shufadd_value* values, std::size_t count) {
    return Eigen::Map<const vector>(values, static_cast<Eigen::Index>(count)).dot(ones(count));
}
