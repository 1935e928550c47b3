// Prints the table of lines every build of the programs must print: "seed strict relaxed"
// per row, computed by the plain model in reference.h, not by the programs under test.
// Usage: expected_lines [SPREAD]   SPREAD seeds spread over the range (default 300, at least 100),
// after the seeds whose lines are fixed figures
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "golden/golden_lines.h"
#include "reference/reference.h"

namespace {

// Further seeds, spread evenly over the whole signed 32-bit range: how many by default, and
// the fewest a table may have.
constexpr std::uint32_t default_spread = 300, min_spread = 100;
// Offset of the first spread seed, so that the spread does not repeat the documented ones.
constexpr std::uint32_t spread_offset = 977;

}  // namespace

int main(int argc, char** argv) {
    const unsigned long spread_count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : default_spread;
    if (argc > 2 || spread_count < min_spread || spread_count > default_spread * 100) {
        std::fprintf(stderr, "usage: expected_lines [SPREAD]   (%u to %u seeds spread over the range)\n", min_spread,
                     default_spread * 100);
        return shufadd::exit_usage;
    }
    // Step between spread seeds: 2^32 / spread_count, rounded down.
    const auto spread_step = static_cast<std::uint32_t>(0xFFFFFFFFu / spread_count);
    // The seeds whose lines are fixed figures (tests/golden_lines.txt) head every table.
    std::vector<std::int32_t> seeds;
    for (const auto& golden : shufadd::golden::lines) seeds.push_back(golden.seed);
    for (std::uint32_t k = 0; k < spread_count; ++k) {
        seeds.push_back(static_cast<std::int32_t>(k * spread_step + spread_offset));
    }
    for (const std::int32_t seed : seeds) {
        const auto lines = reference::expected_lines(seed);
        std::printf("%" PRId32 " %016" PRIx64 " %016" PRIx64 "\n", seed, lines.strict, lines.relaxed);
    }
    return std::fflush(stdout) == 0 ? shufadd::exit_ok : shufadd::exit_failure;
}
