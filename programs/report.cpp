#include "programs/report.h"

#include <bit>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace shufadd {

namespace {

// Decimal base of the seed text.
constexpr std::uint32_t decimal_base = 10;

// Returns whether c is white space in the C locale, as atoi skips it.
constexpr bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns the binary64 bit pattern of x: std::bit_cast where the library has it, else the
// same bytes copied (older libraries, such as the libc++ of some WebAssembly toolchains).
std::uint64_t bits_of(double x) {
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<std::uint64_t>(x);
#else
    static_assert(sizeof(std::uint64_t) == sizeof(double));
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
#endif
}

}  // namespace

std::int32_t read_seed(const char* text) {
    while (is_c_space(*text)) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    std::uint32_t magnitude = 0;  // unsigned, so every digit count wraps modulo 2^32
    for (; is_digit(*text); ++text) {
        magnitude = magnitude * decimal_base + static_cast<std::uint32_t>(*text - '0');
    }
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

std::array<char, line_length> bits_line(double total) { return report_line(bits_of(total)); }

void use_binary_standard_streams() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

bool report_bits(double total) {
    const auto line = bits_line(total);
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    return std::fflush(stdout) == 0 && written;
}

}  // namespace shufadd
