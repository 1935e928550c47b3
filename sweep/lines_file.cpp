// The rows of the lines file, and the size they come to.
#include "sweep/lines_file.h"

#include <algorithm>
#include <cinttypes>

namespace shufadd::sweep {

namespace {

// Bytes of a row beside its seed: two lines of 16 hexadecimal digits, two commas and a newline.
constexpr std::uint64_t row_fixed_bytes = 2 * 16 + 3;
// Largest power of ten below 2^63, where counting digits ends.
constexpr std::int64_t largest_power_of_ten = 1000000000000000000;

// Returns the decimal digits of all the numbers low … high (0 <= low <= high).
std::uint64_t digits_of(std::int64_t low, std::int64_t high) {
    std::uint64_t digits = 0;
    std::int64_t from = 0;  // the smallest number of d digits (0 for d = 1)
    for (std::uint64_t d = 1; from <= high; ++d) {
        const std::int64_t to = from >= largest_power_of_ten ? INT64_MAX : (from == 0 ? 9 : from * 10 - 1);
        const std::int64_t a = std::max(low, from), b = std::min(high, to);
        if (a <= b) digits += static_cast<std::uint64_t>(b - a + 1) * d;
        if (to == INT64_MAX) break;
        from = to + 1;
    }
    return digits;
}

}  // namespace

std::uint64_t lines_file_bytes(std::int64_t first, std::uint64_t seeds) {
    std::uint64_t bytes = sizeof lines_header - 1 + seeds * row_fixed_bytes;
    if (seeds == 0) return bytes;
    const std::int64_t last = first + static_cast<std::int64_t>(seeds) - 1;
    if (last >= 0) bytes += digits_of(std::max<std::int64_t>(first, 0), last);
    if (first < 0) {
        const std::int64_t low = last < 0 ? -last : 1, high = -first;
        bytes += digits_of(low, high) + static_cast<std::uint64_t>(high - low + 1);  // and a minus sign each
    }
    return bytes;
}

long long write_rows(std::FILE* out, const std::vector<seed_row>& rows) {
    long long bytes = 0;
    for (const auto& row : rows) {
        const int n = std::fprintf(out, "%" PRId32 ",%016" PRIx64 ",%016" PRIx64 "\n", row.seed, row.lines.strict,
                                   row.lines.relaxed);
        if (n < 0) return -1;
        bytes += n;
    }
    return bytes;
}

}  // namespace shufadd::sweep
