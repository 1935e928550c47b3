// Eigen's dot product of the values with the request's weights, both through Maps of the
// adapter's buffers, as a routine of the C adapter's main in its products form (-DSHUFADD_PRODUCTS
// on serve.c and here), for `shufadd reveal --products`: with every weight 1.0 the answers show
// the order in which .dot() adds, with others whether it fuses each product into its addition.
// Float values with -DSHUFADD_BINARY32. Build: g++ -O3 -march=native -I/usr/include/eigen3
// -I adapters/c -DSHUFADD_PRODUCTS ...
#include <cstddef>
#include <Eigen/Core>

#include "serve.h"

extern "C" shufadd_value shufadd_dot(const shufadd_value* values, const shufadd_value* weights, std::size_t count) {
    using mapped = Eigen::Map<const Eigen::Matrix<shufadd_value, Eigen::Dynamic, 1>>;
    const auto size = static_cast<Eigen::Index>(count);
    return mapped(values, size).dot(mapped(weights, size));
}
