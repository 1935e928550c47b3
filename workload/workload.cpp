#include "workload/workload.h"

#include <utility>

namespace shufadd {

std::uint32_t xs = initial_state;

// Both phases advance a local copy of xs and store it back once: a table store may alias
// the global, so stepping xs itself would reload and store it on every pass.

void fill_tables(double* values, std::int32_t* order, scaling how) {
    std::uint32_t state = xs;
    for (int i = 0; i < N; ++i) {
        state = xorshift32(state);
        values[i] = scale(numerator(state), how);
        order[i] = i;
    }
    xs = state;
}

void reseed(std::int32_t seed) { xs = mixed_state(seed); }

void shuffle_order(std::int32_t* order) {
    std::uint32_t state = xs;
    for (std::uint32_t n = N; n >= 2; --n) {
        state = xorshift32(state);
        std::swap(order[n - 1], order[state % n]);
    }
    xs = state;
}

}  // namespace shufadd
