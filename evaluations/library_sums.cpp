// Libraries' own summation algorithms, one rounded binary64 addition at a time.
#include "library_sums.h"

#include <array>
#include <cstddef>

#include "compute.h"
#include "exact_sum.h"

namespace shufadd::evaluations {

namespace {

// numpy's pairwise sum adds at most this many values without splitting them in two.
constexpr std::size_t numpy_block = 128;
// ... in this many interleaved partial sums.
constexpr std::size_t numpy_unroll = 8;
// numpy's default ufunc buffer, in elements: add.reduce is called once per buffer.
constexpr std::size_t numpy_buffer = 8192;

// A parallel DoubleStream.sum's leaves: the values it takes per leaf for each unit of parallelism.
constexpr std::size_t java_leaves_per_thread = 4;

// Kahan's compensated sum's state: the sum and the compensation.
struct compensated {
    double s = 0.0;
    double c = 0.0;
};

// Returns the state after one compensated step with x: y = x − c, t = s + y, c = (t − s) − y, s = t.
compensated compensated_step(compensated state, double x) {
    const double y = x - state.c;
    const double t = state.s + y;
    return {t, (t - state.s) - y};
}

// Returns the compensated state of values[lo, hi), split as a parallel stream splits it while
// longer than threshold.
compensated java_reduce(std::span<const double> values, std::size_t lo, std::size_t hi, std::size_t threshold) {
    if (hi - lo <= threshold) {
        compensated state;
        for (std::size_t i = lo; i < hi; ++i) state = compensated_step(state, values[i]);
        return state;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    const compensated left = java_reduce(values, lo, mid, threshold);
    const compensated right = java_reduce(values, mid, hi, threshold);
    return compensated_step(compensated_step(left, right.s), -right.c);
}

// Returns the length below which a parallel stream of n values with the given parallelism stops splitting.
std::size_t java_threshold(std::size_t n, int parallelism) {
    const std::size_t target = static_cast<std::size_t>(parallelism) * java_leaves_per_thread;
    return n / target > 0 ? n / target : 1;
}

// Appends the lengths of the leaves of [lo, hi) to leaves.
void java_leaves(std::size_t lo, std::size_t hi, std::size_t threshold, std::vector<std::size_t>& leaves) {
    if (hi - lo <= threshold) {
        leaves.push_back(hi - lo);
        return;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    java_leaves(lo, mid, threshold, leaves);
    java_leaves(mid, hi, threshold, leaves);
}

// Returns total + v[0] + v[1] + …, added strictly in order.
double running(std::span<const double> v, double total) {
    for (const double x : v) total = total + x;
    return total;
}

// Returns numpy's sum of a block of 8 … 128 values in eight partial sums.
double numpy_block_sum(std::span<const double> v) {
    std::array<double, numpy_unroll> r;
    for (std::size_t k = 0; k < numpy_unroll; ++k) r[k] = v[k];
    const std::size_t whole = v.size() - v.size() % numpy_unroll;
    for (std::size_t i = numpy_unroll; i < whole; i += numpy_unroll) {
        for (std::size_t k = 0; k < numpy_unroll; ++k) r[k] = r[k] + v[i + k];
    }
    const double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
    return running(v.subspan(whole), res);
}

}  // namespace

double kahan_sum(std::span<const double> values) {
    compensated state;
    for (const double x : values) state = compensated_step(state, x);
    return state.s - state.c;
}

double kahan_parallel_sum(std::span<const double> values, int parallelism) {
    const compensated state = java_reduce(values, 0, values.size(), java_threshold(values.size(), parallelism));
    return state.s - state.c;
}

std::vector<std::size_t> kahan_parallel_leaves(std::size_t n, int parallelism) {
    std::vector<std::size_t> leaves;
    java_leaves(0, n, java_threshold(n, parallelism), leaves);
    return leaves;
}

double numpy_pairwise_sum(std::span<const double> values) {
    const std::size_t n = values.size();
    if (n < numpy_unroll) return running(values, 0.0);
    if (n <= numpy_block) return numpy_block_sum(values);
    std::size_t half = n / 2;
    half -= half % numpy_unroll;
    return numpy_pairwise_sum(values.first(half)) + numpy_pairwise_sum(values.subspan(half));
}

double numpy_sum(std::span<const double> values) {
    double total = 0.0;
    for (std::size_t i = 0; i < values.size(); i += numpy_buffer) {
        const std::size_t count = values.size() - i < numpy_buffer ? values.size() - i : numpy_buffer;
        total = total + numpy_pairwise_sum(values.subspan(i, count));
    }
    return total;
}

double method_total(const evaluation& e, std::span<const double> values) {
    switch (e.algorithm) {
        case method::exact: return correctly_rounded_sum(values);
        case method::kahan: return e.parallelism == 0 ? kahan_sum(values) : kahan_parallel_sum(values, e.parallelism);
        case method::numpy: return numpy_sum(values);
        case method::plain: break;
    }
    return correctly_rounded_sum(values);
}

}  // namespace shufadd::evaluations
