// A deliberately plain model of the probe, written apart from the code under test, that
// tests use to compute the lines they expect.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace reference {

// Returns the bits of from as a To of the same size: std::bit_cast where the library has it,
// else the bytes copied (Emscripten's libc++ 13 has no std::bit_cast).
template <typename To, typename From>
To bits_as(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
#endif
}

// Both value tables, drawn once from the generator's starting state 0x92D68CA2.
struct tables {
    std::vector<double> divided;     // numerator / 1000000.0
    std::vector<double> reciprocal;  // numerator * (binary64 nearest to one millionth)
};

inline const tables& value_tables() {
    static const tables t = [] {
        tables made;
        const double one_millionth = bits_as<double>(0x3EB0C6F7A0B5ED8Dull);
        std::uint32_t x = 2463534242u;
        for (int i = 0; i < 10000; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const int k = static_cast<int>(x % 2000001u) - 1000000;
            made.divided.push_back(k / 1000000.0);
            made.reciprocal.push_back(k * one_millionth);
        }
        return made;
    }();
    return t;
}

// The visiting order for seed.
inline std::vector<int> shuffled(std::int32_t seed) {
    std::vector<int> order(10000);
    for (int i = 0; i < 10000; ++i) order[i] = i;
    std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u ^ 2463534242u;
    for (std::uint32_t n = 10000; n >= 2; --n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::swap(order[n - 1], order[x % n]);
    }
    return order;
}

inline std::array<double, 4> lanes(const std::vector<double>& v, const std::vector<int>& order) {
    std::array<double, 4> t{0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 10000; ++i) t[i % 4] += v[order[i]];
    return t;
}

// The bit patterns the strict programs and the relaxed program print for seed.
struct lines {
    std::uint64_t strict;
    std::uint64_t relaxed;
};

inline lines expected_lines(std::int32_t seed) {
    const auto& t = value_tables();
    const auto order = shuffled(seed);
    double strict = 0.0;
    for (int i : order) strict += t.divided[i];
    const auto l = lanes(t.reciprocal, order);
    const double relaxed = ((l[0] + l[1]) + l[2]) + l[3];
    return {bits_as<std::uint64_t>(strict), bits_as<std::uint64_t>(relaxed)};
}

}  // namespace reference
