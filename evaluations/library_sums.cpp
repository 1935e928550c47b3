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
    double s = 0.0, c = 0.0;
    for (const double x : values) {
        const double y = x - c;
        const double t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s - c;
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

double method_total(method how, std::span<const double> values) {
    switch (how) {
        case method::exact: return correctly_rounded_sum(values);
        case method::kahan: return kahan_sum(values);
        case method::numpy: return numpy_sum(values);
        case method::plain: break;
    }
    return correctly_rounded_sum(values);
}

}  // namespace shufadd::evaluations
