// Each member's total for a seed, one rounded addition at a time, in the order its shape
// prescribes (evaluations/shape_coding.h, over binary64 or extended values).
#include <cstring>

#include "evaluations/compute.h"
#include "evaluations/evaluations.h"
#include "evaluations/extended.h"
#include "evaluations/shape_coding.h"

namespace shufadd::evaluations {

std::uint64_t bits_of(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double one_thread_total(const evaluation& e, std::span<const double> values) {
    if (e.algorithm != method::plain) return method_total(e, values);
    return *coding::evaluation_total(e, values);
}

double total(const evaluation& e, const prepared_seed& seed) {
    if (e.threads != 1) return team_total(e, seed.values(e.value_scaling));
    if (e.algorithm != method::plain) return method_total(e, seed.values(e.value_scaling));
    return e.accumulation == precision::x87 ? coding::evaluation_total(e, seed.x87_values(e.value_scaling))->to_double()
                                            : *coding::evaluation_total(e, seed.values(e.value_scaling));
}

std::uint64_t total_bits(const evaluation& e, const prepared_seed& seed) { return bits_of(total(e, seed)); }

}  // namespace shufadd::evaluations
