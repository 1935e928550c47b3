/*
 * Checks, without starting a program, the conversions from seed text to a 32-bit seed and from a
 * double to its printed line, and the signed distance between two bit patterns. Each test walks a
 * table of inputs and expected results and shares no state with the others. Doubles are built from
 * bit patterns and compared as text, so no rounding or decimal printing can hide a difference.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/ulp_distance.h"
#include "golden/golden_lines.h"
#include "programs/report.h"

namespace {

using shufadd::bits_line;
using shufadd::read_seed;

// Reading skips white space, takes at most one sign and stops at the first character that is no
// digit; with no digits the seed is 0.
TEST(SeedText, FollowsAtoiAndWraps) {
    struct seed_case {
        const char* text;
        std::int32_t seed;
    };
    // The lowest seed is spelled -2147483647 - 1 because the literal 2147483648 does not fit in a
    // 32-bit int.
    const seed_case cases[] = {
        {"7", 7},
        {"abc", 0},
        {"", 0},
        {"  17xyz", 17},
        {"-1", -1},
        {"+42", 42},
        {" \t\n\v\f\r9", 9},
        {"+-5", 0},
        {"- 5", 0},
        {"x12", 0},
        {"0012", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -2147483647 - 1},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967297", 1},
        {"-4294967297", -1},
        {"100000000000000000000", 1661992960},  // 10^20 mod 2^32
        {"12884901893", 5},                     // 3 * 2^32 + 5
    };
    for (const auto& c : cases) EXPECT_EQ(read_seed(c.text), c.seed) << '"' << c.text << '"';
}

TEST(ReportLine, SixteenLowerCaseHexDigitsAndNewline) {
    struct line_case {
        std::uint64_t bits;
        const char* line;
    };
    const line_case cases[] = {
        {0x0000000000000000ull, "0000000000000000\n"}, {0x8000000000000000ull, "8000000000000000\n"},
        {0x00000000000000ffull, "00000000000000ff\n"}, {0xFFFFFFFFFFFFFFFFull, "ffffffffffffffff\n"},
        {0xBFE64F1C3265ADD9ull, "bfe64f1c3265add9\n"},
    };
    for (const auto& c : cases) {
        // The cast keeps every bit, so negative zero and the all-ones NaN reach bits_line
        // unchanged.
        const auto line = bits_line(std::bit_cast<double>(c.bits));
        EXPECT_EQ(std::string(line.begin(), line.end()), c.line);
    }
}

TEST(ReportLine, WritesTheGoldenLinesBack) {
    for (const auto& g : shufadd::golden::lines) {
        for (const char* digits : {g.strict, g.relaxed}) {
            // An empty entry has no digits to convert and is skipped.
            if (*digits == '\0') continue;
            const auto line = bits_line(std::bit_cast<double>(std::strtoull(digits, nullptr, 16)));
            EXPECT_EQ(std::string(line.begin(), line.end()), std::string(digits) + "\n");
        }
    }
}

// Distances in units in the last place: adjacent patterns one apart, across zero too.
TEST(UlpDistance, CountsTheBinary64NumbersBetween) {
    struct distance_case {
        std::uint64_t line, reference;
        std::int64_t ulps;
    };
    // From -1.0 to 1.0 there are 0x3ff0000000000000 steps up to -0, one to +0, and as many again,
    // hence the last case.
    constexpr distance_case cases[] = {
        {0x404034a3400b88c7, 0x404034a3400b88c7, 0},
        {0x404034a3400b88c7, 0x404034a3400b88cb, -4},  // the strict line of seed 7 below the exact sum
        {0x404034a3400b88cb, 0x404034a3400b88c7, 4},
        {0x3ff0000000000000, 0x3fefffffffffffff, 1},   // 1.0 and the number below it
        {0x8000000000000000, 0x0000000000000000, -1},  // -0 one below +0
        {0x8000000000000001, 0x0000000000000001, -3},  // the smallest subnormals either side of zero
        {0xbff0000000000000, 0x3ff0000000000000, -2 * 0x3ff0000000000000 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shufadd::ulp_distance(c.line, c.reference), c.ulps) << std::hex << c.line << " " << c.reference;
    }
}
}  // namespace
