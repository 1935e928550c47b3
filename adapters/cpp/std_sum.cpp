// The standard library's sums as routines of the C adapter's main: std::accumulate, or
// std::reduce with no policy or the policy SHUFADD_POLICY names (seq, unseq, par, par_unseq;
// the parallel ones run on TBB with libstdc++). Build: g++ -std=c++20 -DSHUFADD_POLICY=par ...
#include <cstddef>
#include <execution>
#include <numeric>

extern "C" double shufadd_routine(const double* values, std::size_t count) {
#if defined(SHUFADD_ACCUMULATE)
    return std::accumulate(values, values + count, 0.0);
#elif defined(SHUFADD_POLICY)
    return std::reduce(std::execution::SHUFADD_POLICY, values, values + count, 0.0);
#else
    return std::reduce(values, values + count, 0.0);
#endif
}
