#include "workload.h"

#include <utility>

namespace shufadd {

std::uint32_t xs = initial_state;

std::uint32_t xorshift32() {
    xs = xorshift_step(xs);
    return xs;
}

void fill_tables(double* values, std::int32_t* order, scaling how) {
    for (int i = 0; i < N; ++i) {
        values[i] = scale(numerator(xorshift32()), how);
        order[i] = i;
    }
}

void reseed(std::int32_t seed) { xs = mixed_state(seed); }

void shuffle_order(std::int32_t* order) {
    for (std::uint32_t n = N; n >= 2; --n) {
        const std::uint32_t j = xorshift32() % n;
        std::swap(order[n - 1], order[j]);
    }
}

}  // namespace shufadd
