// Libraries' own summation algorithms, one rounded binary64 addition at a time.
#include "evaluations/library_sums.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "evaluations/compute.h"
#include "evaluations/exact_sum.h"
#include "evaluations/extended.h"
#include "evaluations/pairwise_coding.h"

namespace shufadd::evaluations {

namespace {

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

// Returns pw of the values (see pairwise_sum).
double pairwise_tree(std::span<const double> values, pairwise_rule rule) {
    return coding::pairwise_tree(values, static_cast<std::size_t>(rule.block), static_cast<std::size_t>(rule.unroll));
}

}  // namespace

double kahan_sum(std::span<const double> values) {
    compensated state;
    for (const double x : values) state = compensated_step(state, x);
    return state.s - state.c;
}

double neumaier_sum(std::span<const double> values) {
    double s = 0.0, c = 0.0;
    for (const double x : values) {
        const double t = s + x;
        c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
        s = t;
    }
    return s + c;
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

double pairwise_sum(std::span<const double> values, pairwise_rule rule) {
    const std::size_t chunk = rule.chunk == 0 ? values.size() : static_cast<std::size_t>(rule.chunk);
    double total = 0.0;
    for (std::size_t i = 0; i < values.size(); i += chunk) {
        total = total + pairwise_tree(values.subspan(i, std::min(chunk, values.size() - i)), rule);
    }
    return total;
}

double numpy_pairwise_sum(std::span<const double> values) {
    return pairwise_tree(values, {numpy_rule.block, numpy_rule.unroll, 0});
}

double numpy_sum(std::span<const double> values) { return pairwise_sum(values, numpy_rule); }

namespace {

// The counter pairwise sum's blocks and stack ends (evaluation::counter_block, counter_stack).
constexpr int chained_fours = 1, running_block = 2;
constexpr int top_in_lane = 1, top_after = 2;
// The balanced fours gcc's fast-math leaves of a block.
constexpr int block_fours = 4;

// Returns the block of 16 values from v summed as the shape says.
double counter_block_sum(const double* v, int shape) {
    if (shape == running_block) {
        double t = v[0];
        for (int i = 1; i < counter_block; ++i) t = t + v[i];
        return t;
    }
    std::array<double, counter_block> level;
    std::copy_n(v, counter_block, level.begin());
    const int down_to = shape == chained_fours ? block_fours : 1;
    for (int width = counter_block; width > down_to; width /= 2) {
        for (int i = 0; i < width / 2; ++i) level[i] = level[2 * i] + level[2 * i + 1];
    }
    double t = level[0];
    for (int i = 1; i < down_to; ++i) t = t + level[i];
    return t;
}

}  // namespace

double counter_pairwise_sum(std::span<const double> values, int block_shape, int stack_end) {
    std::vector<double> stack;
    // Pushes x, the k-th sum of its run, and merges the top entries as k + 1's trailing zeros say.
    const auto push = [&stack](double x, std::size_t k) {
        stack.push_back(x);
        for (std::size_t c = k + 1; c % 2 == 0; c /= 2) {
            const double upper = stack.back();
            stack.pop_back();
            stack.back() = stack.back() + upper;
        }
    };
    const std::size_t blocks = values.size() / counter_block;
    for (std::size_t k = 0; k < blocks; ++k) push(counter_block_sum(values.data() + k * counter_block, block_shape), k);
    for (std::size_t i = blocks * counter_block; i < values.size(); ++i) push(values[i], i - blocks * counter_block);
    if (stack.empty()) return 0.0;
    const double top = stack.back();
    // The entries below the top, from the top down.
    const std::vector<double> below(stack.rbegin() + 1, stack.rend());
    if (stack_end != top_in_lane && stack_end != top_after) {
        double s = top;
        for (const double x : below) s = s + x;
        return 0.0 + s;
    }
    double lane0 = stack_end == top_in_lane ? top : 0.0, lane1 = 0.0;
    const std::size_t pairs = below.size() / 2 * 2;
    for (std::size_t i = 0; i < pairs; i += 2) {
        lane0 = lane0 + below[i];
        lane1 = lane1 + below[i + 1];
    }
    double s = lane0 + lane1;
    if (stack_end == top_after) s = s + top;
    for (std::size_t i = pairs; i < below.size(); ++i) s = s + below[i];
    return 0.0 + s;
}

double long_double_sum(std::span<const double> values) {
    extended s = extended::from_double(0.0);
    for (const double x : values) s = s + extended::from_double(x);
    return s.to_double();
}

namespace {

// torch's cascade: accumulators side by side in a row, levels, the fewest rows between flushes
// (as a power of two), and the most lanes of a vector (AVX-512's 8; AVX2's 4).
constexpr int cascade_accumulators = 4;
constexpr int cascade_levels = 4;
constexpr int cascade_min_power = 4;
constexpr int cascade_max_lanes = 8;
constexpr int cascade_avx2_lanes = 4;

using cascade_vector = std::array<double, cascade_max_lanes>;
using cascade_level = std::array<cascade_vector, cascade_accumulators>;

// Returns the bits needed to write x (0 for 0).
int bit_length(std::size_t x) {
    int bits = 0;
    for (; x != 0; x >>= 1) ++bits;
    return bits;
}

}  // namespace

double cascade_sum(std::span<const double> values, int lanes) {
    const std::size_t L = static_cast<std::size_t>(lanes), vectors = values.size() / L;
    const std::size_t rows = vectors / cascade_accumulators;
    const int power = std::max(cascade_min_power, bit_length(rows == 0 ? 0 : rows - 1) / cascade_levels);
    const std::size_t step = std::size_t{1} << power, mask = step - 1;
    std::array<cascade_level, cascade_levels> acc{};
    // Adds vector m of the values lane by lane into a.
    const auto add_vector = [&](cascade_vector& a, std::size_t m) {
        for (std::size_t l = 0; l < L; ++l) a[l] = a[l] + values[m * L + l];
    };
    const auto add_row = [&](std::size_t row) {
        for (std::size_t k = 0; k < cascade_accumulators; ++k) add_vector(acc[0][k], row * cascade_accumulators + k);
    };
    const auto add_level = [&](cascade_level& into, const cascade_level& from) {
        for (std::size_t k = 0; k < cascade_accumulators; ++k) {
            for (std::size_t l = 0; l < L; ++l) into[k][l] = into[k][l] + from[k][l];
        }
    };
    std::size_t i = 0;
    while (i + step <= rows) {
        for (std::size_t r = 0; r < step; ++r) add_row(i++);
        for (int j = 1; j < cascade_levels; ++j) {
            add_level(acc[j], acc[j - 1]);
            acc[j - 1] = cascade_level{};
            if ((i & (mask << (j * power))) != 0) break;
        }
    }
    for (; i < rows; ++i) add_row(i);
    for (int j = 1; j < cascade_levels; ++j) add_level(acc[0], acc[j]);
    for (std::size_t m = rows * cascade_accumulators; m < vectors; ++m) add_vector(acc[0][0], m);
    cascade_vector s = acc[0][0];
    for (std::size_t k = 1; k < cascade_accumulators; ++k) {
        for (std::size_t l = 0; l < L; ++l) s[l] = s[l] + acc[0][k][l];
    }
    double total = 0.0;
    for (std::size_t v = vectors * L; v < values.size(); ++v) total = total + values[v];
    for (std::size_t l = 0; l < L; ++l) total = total + s[l];
    return total;
}

double method_total(const evaluation& e, std::span<const double> values) {
    switch (e.algorithm) {
        case method::exact:
            return correctly_rounded_sum(values);
        case method::kahan:
            return e.parallelism == 0 ? kahan_sum(values) : kahan_parallel_sum(values, e.parallelism);
        case method::neumaier:
            return neumaier_sum(values);
        case method::numpy:
            return numpy_sum(values);
        case method::pairwise:
            return pairwise_sum(values, {e.pairwise_block, e.pairwise_unroll, e.pairwise_chunk});
        case method::counter:
            return counter_pairwise_sum(values, e.counter_block, e.counter_stack);
        case method::long_double:
            return long_double_sum(values);
        case method::cascade4:
            return cascade_sum(values, cascade_avx2_lanes);
        case method::cascade8:
            return cascade_sum(values, cascade_max_lanes);
        case method::plain:
            break;
    }
    return correctly_rounded_sum(values);
}

}  // namespace shufadd::evaluations
