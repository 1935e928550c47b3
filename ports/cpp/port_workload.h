// The probe workload as a user would write it in one header: the fixed table of values, the
// seed's visiting order, the shuffled copy a port sums, and the report line. Each port only
// adds its own way of summing. Compiled with whatever flags the port is built with, so a
// fast-math build may change the scaling too (that is part of what the ports measure).
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace port {

// Entries in the table.
constexpr int N = 10000;
// Generator state at process start; also the constant a seed is mixed with.
constexpr std::uint32_t initial_state = 0x92D68CA2u;
// Golden-ratio multiplier that spreads a seed over 32 bits before mixing.
constexpr std::uint32_t seed_multiplier = 0x9E3779B1u;
// A draw reduced modulo this lies in 0 … 2000000.
constexpr std::uint32_t draw_modulus = 2000001u;
// Subtracted from a reduced draw to centre numerators on zero.
constexpr std::int32_t draw_offset = 1000000;
// A numerator divided by this is a value in [−1, 1].
constexpr double divisor = 1000000.0;

// Returns the xorshift (13, 17, 5) successor of state.
inline std::uint32_t xorshift32(std::uint32_t state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Returns the N values, drawn from the fixed initial state.
inline std::vector<double> make_values() {
    std::vector<double> values(N);
    std::uint32_t state = initial_state;
    for (int i = 0; i < N; ++i) {
        state = xorshift32(state);
        const std::int32_t k = static_cast<std::int32_t>(state % draw_modulus) - draw_offset;
        values[i] = k / divisor;
    }
    return values;
}

// Returns the visiting order for seed: 0 … N−1 shuffled by Fisher–Yates from the top.
inline std::vector<std::int32_t> make_order(std::int32_t seed) {
    std::vector<std::int32_t> order(N);
    for (int i = 0; i < N; ++i) order[i] = i;
    std::uint32_t state = (static_cast<std::uint32_t>(seed) * seed_multiplier) ^ initial_state;
    for (std::uint32_t n = N; n >= 2; --n) {
        state = xorshift32(state);
        std::swap(order[n - 1], order[state % n]);
    }
    return order;
}

// Returns the values in the seed's visiting order, as one contiguous array.
inline std::vector<double> shuffled_values(std::int32_t seed) {
    const std::vector<double> values = make_values();
    const std::vector<std::int32_t> order = make_order(seed);
    std::vector<double> v(N);
    for (int k = 0; k < N; ++k) v[k] = values[order[k]];
    return v;
}

// Returns the seed in argv[1] (decimal, wrapped into 32 bits as atoi would), or exits with
// status 2 and a usage line when it is missing.
inline std::int32_t seed_argument(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED\n", argc > 0 ? argv[0] : "port");
        std::exit(2);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::strtoll(argv[1], nullptr, 10)));
}

// Prints the total's bit pattern as 16 lower-case hexadecimal digits and a newline; returns
// the process's exit status (1 if the line could not be written).
inline int print_line(double total) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &total, sizeof bits);
    if (std::printf("%016" PRIx64 "\n", bits) < 0 || std::fflush(stdout) != 0) return 1;
    return 0;
}

}  // namespace port
