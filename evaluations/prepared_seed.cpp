// A seed made ready for every member: the value tables in the seed's visiting order.
#include <array>
#include <numeric>
#include <utility>

#include "evaluations/evaluations.h"
#include "evaluations/extended.h"

namespace shufadd::evaluations {

namespace {

// The divisor of division scaling as the integer the x87 divides by; it is one exactly.
constexpr std::uint32_t integer_divisor = static_cast<std::uint32_t>(divisor);
static_assert(static_cast<double>(integer_divisor) == divisor, "the divisor must be an integer");

int index_of(scaling how) { return how == scaling::division ? 0 : 1; }

// The value tables in table order: the binary64 values as the strict programs compute them,
// and the x87's, rounded first to its 64-bit significand and then to binary64 when stored.
struct value_tables {
    std::vector<double> binary64[2];  // [scaling]
    std::vector<double> x87[2];
};

const value_tables& tables() {
    static const value_tables made = [] {
        value_tables t;
        for (int s = 0; s < 2; ++s) {
            t.binary64[s].resize(N);
            t.x87[s].resize(N);
        }
        std::uint32_t state = initial_state;
        for (int i = 0; i < N; ++i) {
            state = xorshift32(state);
            const std::int32_t k = numerator(state);
            t.binary64[0][i] = scale(k, scaling::division);
            t.binary64[1][i] = scale(k, scaling::reciprocal);
            t.x87[0][i] = extended::quotient(k, integer_divisor).to_double();
            t.x87[1][i] = extended::product(k, reciprocal).to_double();
        }
        return t;
    }();
    return made;
}

// For each n from 2 to N, 2^64 / n rounded up: x % n is then ((x * magic) mod 2^64 * n) / 2^64
// for every 32-bit x (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019),
// a multiplication where the shuffle's division would take ten times as long.
const std::vector<std::uint64_t>& remainder_magic() {
    static const std::vector<std::uint64_t> made = [] {
        std::vector<std::uint64_t> magic(N + 1, 0);
        for (std::uint32_t n = 2; n <= N; ++n) magic[n] = UINT64_MAX / n + 1;
        return magic;
    }();
    return made;
}

// Returns x % n, n from 2 to N, by its magic number.
std::uint32_t remainder(std::uint32_t x, std::uint32_t n, std::uint64_t magic) {
    constexpr std::uint64_t low_half = 0xffffffff;
    const std::uint64_t fraction = magic * x;  // the product's high 64 bits, in two halves
    return static_cast<std::uint32_t>((((fraction >> 32) * n) + (((fraction & low_half) * n) >> 32)) >> 32);
}

// Sets order to the visiting order for seed: 0 … N−1 shuffled as the programs shuffle it.
void visiting_order(std::int32_t seed, std::vector<std::int32_t>& order) {
    const std::vector<std::uint64_t>& magic = remainder_magic();
    order.resize(N);
    std::iota(order.begin(), order.end(), 0);
    std::uint32_t state = mixed_state(seed);
    for (std::uint32_t n = N; n >= 2; --n) {
        state = xorshift32(state);
        std::swap(order[n - 1], order[remainder(state, n, magic[n])]);
    }
}

}  // namespace

void prepared_seed::prepare(std::int32_t seed) {
    seed_ = seed;
    visiting_order(seed, order_);
    for (int s = 0; s < scalings; ++s) values_made_[s] = x87_values_made_[s] = false;
}

std::span<const double> prepared_seed::values(scaling how) const {
    const int s = index_of(how);
    if (!values_made_[s]) {
        const auto& table = tables().binary64[s];
        values_[s].resize(N);
        for (int i = 0; i < N; ++i) values_[s][i] = table[order_[i]];
        values_made_[s] = true;
    }
    return values_[s];
}

std::span<const extended> prepared_seed::x87_values(scaling how) const {
    const int s = index_of(how);
    if (!x87_values_made_[s]) {
        const auto& table = tables().x87[s];
        x87_values_[s].resize(N);
        for (int i = 0; i < N; ++i) x87_values_[s][i] = extended::from_double(table[order_[i]]);
        x87_values_made_[s] = true;
    }
    return x87_values_[s];
}

}  // namespace shufadd::evaluations
