// Lines of the library methods and clang's a121 on every explain seed, generated once by
// ports/simulate.py (an independent Python simulation, one rounded addition at a time, or exact
// fractions for the correctly rounded sum) and by real programs of the survey; never by the code
// under test.
#pragma once

#include <cstdint>

namespace shufadd::method_golden {

// One expected result: an evaluation, a seed and the exact bits of the sum the two give. It is a
// plain aggregate with no constructor, so a row is just its three values in this order, and both
// tables can be constexpr. The tables overlap: each of the 25 measured rows has the evaluation and
// seed of a simulated row, and the same bits. For rcp-a121-v4 with seed -1000, for example, both
// hold 0x404034a3400b88da. That agreement ties the simulation to the real programs, so a row
// changed in one table has to be checked against its counterpart in the other.
struct line {
    // Points at a string literal, which keeps the type usable in constexpr tables and leaves
    // nothing to own or free. Because it is a bare pointer, == on it compares addresses; compare
    // the text instead, for instance through std::string. The prefixes div- and rcp- keep results
    // apart that differ even for an exact sum: with the same seed 0, div-exact expects bits ending
    // in cb and rcp-exact bits ending in ca. In the simulated table the rows are grouped by this
    // name, and the eight groups list the same 32 seeds in the same order.
    const char* evaluation;
    // Signed, and covering both ends of the 32-bit range. The lowest seed is written -2147483647 -
    // 1 because C++ has no negative literals: 2147483648 would be read first, and it does not fit
    // a 32-bit int. The seed matters only where rounding depends on the order of the additions.
    // The div-exact rows hold the same bits for all their seeds, while div-kahan moves between
    // endings ca and cb, and div-a121-v4 ranges from b2 (seed 167) to ec (seed -987654321). The
    // five seeds of each measured group are all negative.
    std::int32_t seed;
    // The IEEE 754 binary64 pattern of the sum, kept as an integer so that a comparison is exact.
    // In 0x404034a3400b88cb the top digits 404 give the exponent 1028 - 1023 = 5, so the value
    // lies between 32 and 64, at about 32.411. There, adding 1 to the pattern moves the value by
    // 2^-47, about 7.1e-15. A comparison with a tolerance would blur what the rows tell apart:
    // div-np8192 with seed 1000 ends in ce, only 3 steps above the exact cb, and gtest's
    // EXPECT_DOUBLE_EQ accepts up to 4. Decimal output needs 17 significant digits to keep such
    // neighbours distinct.
    std::uint64_t bits;
};

// simulate.py lines SHAPE SEED... (simulate.py's names: div-np-buf8192 is div-np8192).
constexpr line simulated[] = {
    {"div-exact", 92, 0x404034a3400b88cb}, {"div-exact", 222, 0x404034a3400b88cb}, {"div-exact", 22, 0x404034a3400b88cb},
    {"div-exact", 168, 0x404034a3400b88cb}, {"div-exact", 160, 0x404034a3400b88cb}, {"div-exact", 198, 0x404034a3400b88cb},
    {"div-exact", 167, 0x404034a3400b88cb}, {"div-exact", 109, 0x404034a3400b88cb}, {"div-exact", 170, 0x404034a3400b88cb},
    {"div-exact", 199, 0x404034a3400b88cb}, {"div-exact", 0, 0x404034a3400b88cb}, {"div-exact", 1, 0x404034a3400b88cb},
    {"div-exact", -1, 0x404034a3400b88cb}, {"div-exact", 7, 0x404034a3400b88cb}, {"div-exact", 42, 0x404034a3400b88cb},
    {"div-exact", -42, 0x404034a3400b88cb}, {"div-exact", 12345, 0x404034a3400b88cb}, {"div-exact", -5, 0x404034a3400b88cb},
    {"div-exact", 1000, 0x404034a3400b88cb}, {"div-exact", -1000, 0x404034a3400b88cb}, {"div-exact", 65535, 0x404034a3400b88cb},
    {"div-exact", -65536, 0x404034a3400b88cb}, {"div-exact", 296369474, 0x404034a3400b88cb}, {"div-exact", 2147483647, 0x404034a3400b88cb},
    {"div-exact", -2147483647 - 1, 0x404034a3400b88cb}, {"div-exact", 123456789, 0x404034a3400b88cb}, {"div-exact", -987654321, 0x404034a3400b88cb},
    {"div-exact", 1000000007, 0x404034a3400b88cb}, {"div-exact", -1234567890, 0x404034a3400b88cb}, {"div-exact", 2000000000, 0x404034a3400b88cb},
    {"div-exact", -31337, 0x404034a3400b88cb}, {"div-exact", 777777777, 0x404034a3400b88cb},
    {"rcp-exact", 92, 0x404034a3400b88ca}, {"rcp-exact", 222, 0x404034a3400b88ca}, {"rcp-exact", 22, 0x404034a3400b88ca},
    {"rcp-exact", 168, 0x404034a3400b88ca}, {"rcp-exact", 160, 0x404034a3400b88ca}, {"rcp-exact", 198, 0x404034a3400b88ca},
    {"rcp-exact", 167, 0x404034a3400b88ca}, {"rcp-exact", 109, 0x404034a3400b88ca}, {"rcp-exact", 170, 0x404034a3400b88ca},
    {"rcp-exact", 199, 0x404034a3400b88ca}, {"rcp-exact", 0, 0x404034a3400b88ca}, {"rcp-exact", 1, 0x404034a3400b88ca},
    {"rcp-exact", -1, 0x404034a3400b88ca}, {"rcp-exact", 7, 0x404034a3400b88ca}, {"rcp-exact", 42, 0x404034a3400b88ca},
    {"rcp-exact", -42, 0x404034a3400b88ca}, {"rcp-exact", 12345, 0x404034a3400b88ca}, {"rcp-exact", -5, 0x404034a3400b88ca},
    {"rcp-exact", 1000, 0x404034a3400b88ca}, {"rcp-exact", -1000, 0x404034a3400b88ca}, {"rcp-exact", 65535, 0x404034a3400b88ca},
    {"rcp-exact", -65536, 0x404034a3400b88ca}, {"rcp-exact", 296369474, 0x404034a3400b88ca}, {"rcp-exact", 2147483647, 0x404034a3400b88ca},
    {"rcp-exact", -2147483647 - 1, 0x404034a3400b88ca}, {"rcp-exact", 123456789, 0x404034a3400b88ca}, {"rcp-exact", -987654321, 0x404034a3400b88ca},
    {"rcp-exact", 1000000007, 0x404034a3400b88ca}, {"rcp-exact", -1234567890, 0x404034a3400b88ca}, {"rcp-exact", 2000000000, 0x404034a3400b88ca},
    {"rcp-exact", -31337, 0x404034a3400b88ca}, {"rcp-exact", 777777777, 0x404034a3400b88ca},
    {"div-kahan", 92, 0x404034a3400b88ca}, {"div-kahan", 222, 0x404034a3400b88cb}, {"div-kahan", 22, 0x404034a3400b88cb},
    {"div-kahan", 168, 0x404034a3400b88cb}, {"div-kahan", 160, 0x404034a3400b88cb}, {"div-kahan", 198, 0x404034a3400b88ca},
    {"div-kahan", 167, 0x404034a3400b88cb}, {"div-kahan", 109, 0x404034a3400b88ca}, {"div-kahan", 170, 0x404034a3400b88cb},
    {"div-kahan", 199, 0x404034a3400b88ca}, {"div-kahan", 0, 0x404034a3400b88ca}, {"div-kahan", 1, 0x404034a3400b88cb},
    {"div-kahan", -1, 0x404034a3400b88cb}, {"div-kahan", 7, 0x404034a3400b88cb}, {"div-kahan", 42, 0x404034a3400b88ca},
    {"div-kahan", -42, 0x404034a3400b88ca}, {"div-kahan", 12345, 0x404034a3400b88cb}, {"div-kahan", -5, 0x404034a3400b88cb},
    {"div-kahan", 1000, 0x404034a3400b88cb}, {"div-kahan", -1000, 0x404034a3400b88ca}, {"div-kahan", 65535, 0x404034a3400b88cb},
    {"div-kahan", -65536, 0x404034a3400b88cb}, {"div-kahan", 296369474, 0x404034a3400b88cb}, {"div-kahan", 2147483647, 0x404034a3400b88cb},
    {"div-kahan", -2147483647 - 1, 0x404034a3400b88cb}, {"div-kahan", 123456789, 0x404034a3400b88cb}, {"div-kahan", -987654321, 0x404034a3400b88cb},
    {"div-kahan", 1000000007, 0x404034a3400b88ca}, {"div-kahan", -1234567890, 0x404034a3400b88cb}, {"div-kahan", 2000000000, 0x404034a3400b88ca},
    {"div-kahan", -31337, 0x404034a3400b88cb}, {"div-kahan", 777777777, 0x404034a3400b88cb},
    {"rcp-kahan", 92, 0x404034a3400b88ca}, {"rcp-kahan", 222, 0x404034a3400b88ca}, {"rcp-kahan", 22, 0x404034a3400b88ca},
    {"rcp-kahan", 168, 0x404034a3400b88ca}, {"rcp-kahan", 160, 0x404034a3400b88c9}, {"rcp-kahan", 198, 0x404034a3400b88ca},
    {"rcp-kahan", 167, 0x404034a3400b88ca}, {"rcp-kahan", 109, 0x404034a3400b88ca}, {"rcp-kahan", 170, 0x404034a3400b88ca},
    {"rcp-kahan", 199, 0x404034a3400b88ca}, {"rcp-kahan", 0, 0x404034a3400b88ca}, {"rcp-kahan", 1, 0x404034a3400b88ca},
    {"rcp-kahan", -1, 0x404034a3400b88ca}, {"rcp-kahan", 7, 0x404034a3400b88ca}, {"rcp-kahan", 42, 0x404034a3400b88ca},
    {"rcp-kahan", -42, 0x404034a3400b88ca}, {"rcp-kahan", 12345, 0x404034a3400b88ca}, {"rcp-kahan", -5, 0x404034a3400b88ca},
    {"rcp-kahan", 1000, 0x404034a3400b88ca}, {"rcp-kahan", -1000, 0x404034a3400b88ca}, {"rcp-kahan", 65535, 0x404034a3400b88ca},
    {"rcp-kahan", -65536, 0x404034a3400b88ca}, {"rcp-kahan", 296369474, 0x404034a3400b88ca}, {"rcp-kahan", 2147483647, 0x404034a3400b88ca},
    {"rcp-kahan", -2147483647 - 1, 0x404034a3400b88ca}, {"rcp-kahan", 123456789, 0x404034a3400b88c9}, {"rcp-kahan", -987654321, 0x404034a3400b88ca},
    {"rcp-kahan", 1000000007, 0x404034a3400b88ca}, {"rcp-kahan", -1234567890, 0x404034a3400b88ca}, {"rcp-kahan", 2000000000, 0x404034a3400b88c9},
    {"rcp-kahan", -31337, 0x404034a3400b88ca}, {"rcp-kahan", 777777777, 0x404034a3400b88ca},
    {"div-np8192", 92, 0x404034a3400b88cc}, {"div-np8192", 222, 0x404034a3400b88ca}, {"div-np8192", 22, 0x404034a3400b88ca},
    {"div-np8192", 168, 0x404034a3400b88ca}, {"div-np8192", 160, 0x404034a3400b88ca}, {"div-np8192", 198, 0x404034a3400b88ca},
    {"div-np8192", 167, 0x404034a3400b88ca}, {"div-np8192", 109, 0x404034a3400b88cb}, {"div-np8192", 170, 0x404034a3400b88cb},
    {"div-np8192", 199, 0x404034a3400b88cc}, {"div-np8192", 0, 0x404034a3400b88cc}, {"div-np8192", 1, 0x404034a3400b88cb},
    {"div-np8192", -1, 0x404034a3400b88cc}, {"div-np8192", 7, 0x404034a3400b88cc}, {"div-np8192", 42, 0x404034a3400b88cc},
    {"div-np8192", -42, 0x404034a3400b88ca}, {"div-np8192", 12345, 0x404034a3400b88c9}, {"div-np8192", -5, 0x404034a3400b88c9},
    {"div-np8192", 1000, 0x404034a3400b88ce}, {"div-np8192", -1000, 0x404034a3400b88cc}, {"div-np8192", 65535, 0x404034a3400b88c7},
    {"div-np8192", -65536, 0x404034a3400b88cb}, {"div-np8192", 296369474, 0x404034a3400b88cd}, {"div-np8192", 2147483647, 0x404034a3400b88cc},
    {"div-np8192", -2147483647 - 1, 0x404034a3400b88c8}, {"div-np8192", 123456789, 0x404034a3400b88cc}, {"div-np8192", -987654321, 0x404034a3400b88cc},
    {"div-np8192", 1000000007, 0x404034a3400b88ca}, {"div-np8192", -1234567890, 0x404034a3400b88ca}, {"div-np8192", 2000000000, 0x404034a3400b88cc},
    {"div-np8192", -31337, 0x404034a3400b88cd}, {"div-np8192", 777777777, 0x404034a3400b88ca},
    {"rcp-np8192", 92, 0x404034a3400b88d0}, {"rcp-np8192", 222, 0x404034a3400b88cd}, {"rcp-np8192", 22, 0x404034a3400b88ca},
    {"rcp-np8192", 168, 0x404034a3400b88cc}, {"rcp-np8192", 160, 0x404034a3400b88ca}, {"rcp-np8192", 198, 0x404034a3400b88ca},
    {"rcp-np8192", 167, 0x404034a3400b88c9}, {"rcp-np8192", 109, 0x404034a3400b88cb}, {"rcp-np8192", 170, 0x404034a3400b88ca},
    {"rcp-np8192", 199, 0x404034a3400b88c7}, {"rcp-np8192", 0, 0x404034a3400b88cb}, {"rcp-np8192", 1, 0x404034a3400b88ca},
    {"rcp-np8192", -1, 0x404034a3400b88cc}, {"rcp-np8192", 7, 0x404034a3400b88cb}, {"rcp-np8192", 42, 0x404034a3400b88c8},
    {"rcp-np8192", -42, 0x404034a3400b88ca}, {"rcp-np8192", 12345, 0x404034a3400b88cc}, {"rcp-np8192", -5, 0x404034a3400b88ca},
    {"rcp-np8192", 1000, 0x404034a3400b88ca}, {"rcp-np8192", -1000, 0x404034a3400b88c9}, {"rcp-np8192", 65535, 0x404034a3400b88c9},
    {"rcp-np8192", -65536, 0x404034a3400b88ca}, {"rcp-np8192", 296369474, 0x404034a3400b88c8}, {"rcp-np8192", 2147483647, 0x404034a3400b88ca},
    {"rcp-np8192", -2147483647 - 1, 0x404034a3400b88c9}, {"rcp-np8192", 123456789, 0x404034a3400b88cb}, {"rcp-np8192", -987654321, 0x404034a3400b88c9},
    {"rcp-np8192", 1000000007, 0x404034a3400b88c9}, {"rcp-np8192", -1234567890, 0x404034a3400b88cb}, {"rcp-np8192", 2000000000, 0x404034a3400b88cc},
    {"rcp-np8192", -31337, 0x404034a3400b88cb}, {"rcp-np8192", 777777777, 0x404034a3400b88cc},
    {"div-a121-v4", 92, 0x404034a3400b88d8}, {"div-a121-v4", 222, 0x404034a3400b88ba}, {"div-a121-v4", 22, 0x404034a3400b88bc},
    {"div-a121-v4", 168, 0x404034a3400b88b5}, {"div-a121-v4", 160, 0x404034a3400b88ce}, {"div-a121-v4", 198, 0x404034a3400b88bd},
    {"div-a121-v4", 167, 0x404034a3400b88b2}, {"div-a121-v4", 109, 0x404034a3400b88cf}, {"div-a121-v4", 170, 0x404034a3400b88d3},
    {"div-a121-v4", 199, 0x404034a3400b88c2}, {"div-a121-v4", 0, 0x404034a3400b88c1}, {"div-a121-v4", 1, 0x404034a3400b88d6},
    {"div-a121-v4", -1, 0x404034a3400b88b3}, {"div-a121-v4", 7, 0x404034a3400b88b4}, {"div-a121-v4", 42, 0x404034a3400b88d6},
    {"div-a121-v4", -42, 0x404034a3400b88cb}, {"div-a121-v4", 12345, 0x404034a3400b88c4}, {"div-a121-v4", -5, 0x404034a3400b88c6},
    {"div-a121-v4", 1000, 0x404034a3400b88c4}, {"div-a121-v4", -1000, 0x404034a3400b88e2}, {"div-a121-v4", 65535, 0x404034a3400b88bb},
    {"div-a121-v4", -65536, 0x404034a3400b88d0}, {"div-a121-v4", 296369474, 0x404034a3400b88ca}, {"div-a121-v4", 2147483647, 0x404034a3400b88b8},
    {"div-a121-v4", -2147483647 - 1, 0x404034a3400b88cc}, {"div-a121-v4", 123456789, 0x404034a3400b88cd}, {"div-a121-v4", -987654321, 0x404034a3400b88ec},
    {"div-a121-v4", 1000000007, 0x404034a3400b88cd}, {"div-a121-v4", -1234567890, 0x404034a3400b88cc}, {"div-a121-v4", 2000000000, 0x404034a3400b88c8},
    {"div-a121-v4", -31337, 0x404034a3400b88de}, {"div-a121-v4", 777777777, 0x404034a3400b88c4},
    {"rcp-a121-v4", 92, 0x404034a3400b88d4}, {"rcp-a121-v4", 222, 0x404034a3400b88b4}, {"rcp-a121-v4", 22, 0x404034a3400b88b8},
    {"rcp-a121-v4", 168, 0x404034a3400b88b1}, {"rcp-a121-v4", 160, 0x404034a3400b88c8}, {"rcp-a121-v4", 198, 0x404034a3400b88be},
    {"rcp-a121-v4", 167, 0x404034a3400b88b2}, {"rcp-a121-v4", 109, 0x404034a3400b88cf}, {"rcp-a121-v4", 170, 0x404034a3400b88d4},
    {"rcp-a121-v4", 199, 0x404034a3400b88c1}, {"rcp-a121-v4", 0, 0x404034a3400b88bc}, {"rcp-a121-v4", 1, 0x404034a3400b88cc},
    {"rcp-a121-v4", -1, 0x404034a3400b88ae}, {"rcp-a121-v4", 7, 0x404034a3400b88ae}, {"rcp-a121-v4", 42, 0x404034a3400b88c6},
    {"rcp-a121-v4", -42, 0x404034a3400b88ca}, {"rcp-a121-v4", 12345, 0x404034a3400b88c4}, {"rcp-a121-v4", -5, 0x404034a3400b88c3},
    {"rcp-a121-v4", 1000, 0x404034a3400b88c6}, {"rcp-a121-v4", -1000, 0x404034a3400b88da}, {"rcp-a121-v4", 65535, 0x404034a3400b88bb},
    {"rcp-a121-v4", -65536, 0x404034a3400b88d0}, {"rcp-a121-v4", 296369474, 0x404034a3400b88c4}, {"rcp-a121-v4", 2147483647, 0x404034a3400b88b9},
    {"rcp-a121-v4", -2147483647 - 1, 0x404034a3400b88c5}, {"rcp-a121-v4", 123456789, 0x404034a3400b88cd}, {"rcp-a121-v4", -987654321, 0x404034a3400b88e6},
    {"rcp-a121-v4", 1000000007, 0x404034a3400b88c7}, {"rcp-a121-v4", -1234567890, 0x404034a3400b88c8}, {"rcp-a121-v4", 2000000000, 0x404034a3400b88c8},
    {"rcp-a121-v4", -31337, 0x404034a3400b88de}, {"rcp-a121-v4", 777777777, 0x404034a3400b88c3},
};

// Lines real programs printed (the survey's results.json), five seeds of each.
constexpr line measured[] = {
    // Python 3.11 math.fsum
    {"div-exact", -1, 0x404034a3400b88cb}, {"div-exact", -1000, 0x404034a3400b88cb}, {"div-exact", -1234567890, 0x404034a3400b88cb},
    {"div-exact", -2147483647 - 1, 0x404034a3400b88cb}, {"div-exact", -31337, 0x404034a3400b88cb},
    // OpenJDK 17 DoubleStream.sum, sequential
    {"div-kahan", -1, 0x404034a3400b88cb}, {"div-kahan", -1000, 0x404034a3400b88ca}, {"div-kahan", -1234567890, 0x404034a3400b88cb},
    {"div-kahan", -2147483647 - 1, 0x404034a3400b88cb}, {"div-kahan", -31337, 0x404034a3400b88cb},
    // numpy 1.24 numpy.sum
    {"div-np8192", -1, 0x404034a3400b88cc}, {"div-np8192", -1000, 0x404034a3400b88cc}, {"div-np8192", -1234567890, 0x404034a3400b88ca},
    {"div-np8192", -2147483647 - 1, 0x404034a3400b88c8}, {"div-np8192", -31337, 0x404034a3400b88cd},
    // clang 14 -Ofast, an index loop
    {"rcp-a121-v4", -1, 0x404034a3400b88ae}, {"rcp-a121-v4", -1000, 0x404034a3400b88da}, {"rcp-a121-v4", -1234567890, 0x404034a3400b88c8},
    {"rcp-a121-v4", -2147483647 - 1, 0x404034a3400b88c5}, {"rcp-a121-v4", -31337, 0x404034a3400b88de},
    // clang 14 -O2 -fassociative-math -fno-signed-zeros -fno-trapping-math
    {"div-a121-v4", -1, 0x404034a3400b88b3}, {"div-a121-v4", -1000, 0x404034a3400b88e2}, {"div-a121-v4", -1234567890, 0x404034a3400b88cc},
    {"div-a121-v4", -2147483647 - 1, 0x404034a3400b88cc}, {"div-a121-v4", -31337, 0x404034a3400b88de},
};

}  // namespace shufadd::method_golden
