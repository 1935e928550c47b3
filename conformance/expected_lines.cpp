// Prints the table of lines every build of the programs must print: "seed strict relaxed"
// per row, computed by the plain model in reference.h, not by the programs under test.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "reference.h"

namespace {

// Seeds whose lines are documented, kept in every table.
constexpr std::int32_t documented_seeds[] = {
    0, 1, -1, 2, 7, 42, -42, 12345, 296369474, 2147483647, -2147483647 - 1};
// Further seeds, spread evenly over the whole signed 32-bit range.
constexpr std::uint32_t spread_count = 300;
// Step between spread seeds: 2^32 / spread_count, rounded down.
constexpr std::uint32_t spread_step = 0xFFFFFFFFu / spread_count;
// Offset of the first spread seed, so that the spread does not repeat the documented ones.
constexpr std::uint32_t spread_offset = 977;

}  // namespace

int main() {
    std::vector<std::int32_t> seeds(std::begin(documented_seeds), std::end(documented_seeds));
    for (std::uint32_t k = 0; k < spread_count; ++k) {
        seeds.push_back(static_cast<std::int32_t>(k * spread_step + spread_offset));
    }
    for (const std::int32_t seed : seeds) {
        const auto lines = reference::expected_lines(seed);
        std::printf("%" PRId32 " %016" PRIx64 " %016" PRIx64 "\n", seed, lines.strict, lines.relaxed);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
