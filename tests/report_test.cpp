#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "golden_lines.h"
#include "report.h"

namespace {

using shufadd::bits_line;
using shufadd::read_seed;

TEST(SeedText, FollowsAtoiAndWraps) {
    struct seed_case {
        const char* text;
        std::int32_t seed;
    };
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
        {0x0000000000000000ull, "0000000000000000\n"},
        {0x8000000000000000ull, "8000000000000000\n"},
        {0x00000000000000ffull, "00000000000000ff\n"},
        {0xFFFFFFFFFFFFFFFFull, "ffffffffffffffff\n"},
        {0xBFE64F1C3265ADD9ull, "bfe64f1c3265add9\n"},
    };
    for (const auto& c : cases) {
        const auto line = bits_line(std::bit_cast<double>(c.bits));
        EXPECT_EQ(std::string(line.begin(), line.end()), c.line);
    }
}

TEST(ReportLine, WritesTheGoldenLinesBack) {
    for (const auto& g : shufadd::golden::lines) {
        for (const char* digits : {g.strict, g.relaxed}) {
            if (*digits == '\0') continue;
            const auto line = bits_line(std::bit_cast<double>(std::strtoull(digits, nullptr, 16)));
            EXPECT_EQ(std::string(line.begin(), line.end()), std::string(digits) + "\n");
        }
    }
}

}  // namespace
