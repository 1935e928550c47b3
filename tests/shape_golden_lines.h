// Lines of the shapes read from real builds since the first survey (clang's vectorised
// std::reduce, clang's ordered omp simd reduction, TBB's ranges on one CPU, Java's parallel
// stream) on every explain seed, generated once by ports/simulate.py (an independent Python
// simulation, one rounded addition at a time), and the lines the real programs printed (recorded
// in ports/survey-lines.json); never by the code under test. The simulation names a parallel
// stream by its parallelism: its fj7 and fj31 split the values as the family's fj5 and fj17.
#pragma once

#include <cstdint>

namespace shufadd::shape_golden {

// One expected result: an evaluation run on a seed must give exactly these bits. The rows below
// fill the fields by position, so reordering the members would break or silently change them. It
// stays a plain aggregate with a pointer to a literal so that whole tables can be constexpr. At
// namespace scope those tables have internal linkage, which lets several source files include the
// header without clashing definitions.
struct line {
    // The key that joins the two tables: a shape is spelled the same in both, and its rows stand
    // together. It is the family's name, not always the simulation's: the rows under the
    // simulation's fj7 are keyed fj5, and those under fj31 are keyed fj17. Rows generated anew
    // have to be renamed in the same way before they replace these, or a lookup by the family's
    // name would miss them.
    const char* evaluation;
    // Signed, and the rows use the full range from -2147483648 to 2147483647. The lowest is
    // written -2147483647 - 1 because a minus sign is applied after the number is read, and
    // 2147483648 does not fit a 32-bit int. Negative seeds matter as much as positive ones here:
    // the measured rows use nothing else.
    std::int32_t seed;
    // The binary64 sum as an integer, compared bit for bit. Every row begins 404034a3400b88 and
    // differs in the last two hex digits alone, so a tolerance or a short decimal print would make
    // all the shapes look alike. The values lie near 32.41, where one step of the last bit is
    // 2^-47, about 7.1e-15. For rcp-g121-v8-tx, seeds 92 and 222 end in c1 and cc: 11 steps, or
    // roughly 7.8e-14, and that is the kind of difference these rows exist to catch.
    std::uint64_t bits;
};

// Twelve shapes with 32 seeds each, 384 rows, and the seeds come in the same order in every block,
// so a missing row shows up when two blocks are laid side by side. The compensated shapes need the
// whole set of seeds: their sums fall within c9 to cc, so different shapes often agree. On seed
// 109 fj1, fj3, fj5 and fj63 all end in ca, while on seed 92 they end in ca, cb, c9 and c9, and
// fj5 and fj63 part on seed 222 with ca and cb. Dropping seeds could leave two shapes
// indistinguishable.
constexpr line simulated[] = {
    // simulate.py lines rcp-g121-v8-tx
    {"rcp-g121-v8-tx", 92, 0x404034a3400b88c1}, {"rcp-g121-v8-tx", 222, 0x404034a3400b88cc}, {"rcp-g121-v8-tx", 22, 0x404034a3400b88c4},
    {"rcp-g121-v8-tx", 168, 0x404034a3400b88c3}, {"rcp-g121-v8-tx", 160, 0x404034a3400b88c6}, {"rcp-g121-v8-tx", 198, 0x404034a3400b88ba},
    {"rcp-g121-v8-tx", 167, 0x404034a3400b88c1}, {"rcp-g121-v8-tx", 109, 0x404034a3400b88c4}, {"rcp-g121-v8-tx", 170, 0x404034a3400b88d1},
    {"rcp-g121-v8-tx", 199, 0x404034a3400b88be}, {"rcp-g121-v8-tx", 0, 0x404034a3400b88bc}, {"rcp-g121-v8-tx", 1, 0x404034a3400b88ca},
    {"rcp-g121-v8-tx", -1, 0x404034a3400b88c0}, {"rcp-g121-v8-tx", 7, 0x404034a3400b88c6}, {"rcp-g121-v8-tx", 42, 0x404034a3400b88cd},
    {"rcp-g121-v8-tx", -42, 0x404034a3400b88c7}, {"rcp-g121-v8-tx", 12345, 0x404034a3400b88c0}, {"rcp-g121-v8-tx", -5, 0x404034a3400b88be},
    {"rcp-g121-v8-tx", 1000, 0x404034a3400b88cf}, {"rcp-g121-v8-tx", -1000, 0x404034a3400b88c2}, {"rcp-g121-v8-tx", 65535, 0x404034a3400b88d6},
    {"rcp-g121-v8-tx", -65536, 0x404034a3400b88bc}, {"rcp-g121-v8-tx", 296369474, 0x404034a3400b88da}, {"rcp-g121-v8-tx", 2147483647, 0x404034a3400b88cf},
    {"rcp-g121-v8-tx", -2147483647 - 1, 0x404034a3400b88b0}, {"rcp-g121-v8-tx", 123456789, 0x404034a3400b88c3}, {"rcp-g121-v8-tx", -987654321, 0x404034a3400b88ce},
    {"rcp-g121-v8-tx", 1000000007, 0x404034a3400b88c0}, {"rcp-g121-v8-tx", -1234567890, 0x404034a3400b88c3}, {"rcp-g121-v8-tx", 2000000000, 0x404034a3400b88d4},
    {"rcp-g121-v8-tx", -31337, 0x404034a3400b88c1}, {"rcp-g121-v8-tx", 777777777, 0x404034a3400b88be},
    // simulate.py lines rcp-g121-v4x4-tx
    {"rcp-g121-v4x4-tx", 92, 0x404034a3400b88d0}, {"rcp-g121-v4x4-tx", 222, 0x404034a3400b88cc}, {"rcp-g121-v4x4-tx", 22, 0x404034a3400b88c6},
    {"rcp-g121-v4x4-tx", 168, 0x404034a3400b88cc}, {"rcp-g121-v4x4-tx", 160, 0x404034a3400b88c8}, {"rcp-g121-v4x4-tx", 198, 0x404034a3400b88c2},
    {"rcp-g121-v4x4-tx", 167, 0x404034a3400b88c9}, {"rcp-g121-v4x4-tx", 109, 0x404034a3400b88d3}, {"rcp-g121-v4x4-tx", 170, 0x404034a3400b88ca},
    {"rcp-g121-v4x4-tx", 199, 0x404034a3400b88d7}, {"rcp-g121-v4x4-tx", 0, 0x404034a3400b88c2}, {"rcp-g121-v4x4-tx", 1, 0x404034a3400b88c2},
    {"rcp-g121-v4x4-tx", -1, 0x404034a3400b88c1}, {"rcp-g121-v4x4-tx", 7, 0x404034a3400b88d0}, {"rcp-g121-v4x4-tx", 42, 0x404034a3400b88c9},
    {"rcp-g121-v4x4-tx", -42, 0x404034a3400b88bd}, {"rcp-g121-v4x4-tx", 12345, 0x404034a3400b88c4}, {"rcp-g121-v4x4-tx", -5, 0x404034a3400b88bd},
    {"rcp-g121-v4x4-tx", 1000, 0x404034a3400b88d0}, {"rcp-g121-v4x4-tx", -1000, 0x404034a3400b88c2}, {"rcp-g121-v4x4-tx", 65535, 0x404034a3400b88c9},
    {"rcp-g121-v4x4-tx", -65536, 0x404034a3400b88cc}, {"rcp-g121-v4x4-tx", 296369474, 0x404034a3400b88d1}, {"rcp-g121-v4x4-tx", 2147483647, 0x404034a3400b88cc},
    {"rcp-g121-v4x4-tx", -2147483647 - 1, 0x404034a3400b88c6}, {"rcp-g121-v4x4-tx", 123456789, 0x404034a3400b88d8}, {"rcp-g121-v4x4-tx", -987654321, 0x404034a3400b88cc},
    {"rcp-g121-v4x4-tx", 1000000007, 0x404034a3400b88c1}, {"rcp-g121-v4x4-tx", -1234567890, 0x404034a3400b88c5}, {"rcp-g121-v4x4-tx", 2000000000, 0x404034a3400b88be},
    {"rcp-g121-v4x4-tx", -31337, 0x404034a3400b88d5}, {"rcp-g121-v4x4-tx", 777777777, 0x404034a3400b88ca},
    // simulate.py lines div-g121-v1x3-tx
    {"div-g121-v1x3-tx", 92, 0x404034a3400b88e0}, {"div-g121-v1x3-tx", 222, 0x404034a3400b88b2}, {"div-g121-v1x3-tx", 22, 0x404034a3400b88bc},
    {"div-g121-v1x3-tx", 168, 0x404034a3400b88c9}, {"div-g121-v1x3-tx", 160, 0x404034a3400b88c9}, {"div-g121-v1x3-tx", 198, 0x404034a3400b88c8},
    {"div-g121-v1x3-tx", 167, 0x404034a3400b88bd}, {"div-g121-v1x3-tx", 109, 0x404034a3400b88c4}, {"div-g121-v1x3-tx", 170, 0x404034a3400b88d9},
    {"div-g121-v1x3-tx", 199, 0x404034a3400b88c5}, {"div-g121-v1x3-tx", 0, 0x404034a3400b88b0}, {"div-g121-v1x3-tx", 1, 0x404034a3400b88c2},
    {"div-g121-v1x3-tx", -1, 0x404034a3400b88c5}, {"div-g121-v1x3-tx", 7, 0x404034a3400b88c4}, {"div-g121-v1x3-tx", 42, 0x404034a3400b88cf},
    {"div-g121-v1x3-tx", -42, 0x404034a3400b88c5}, {"div-g121-v1x3-tx", 12345, 0x404034a3400b88c2}, {"div-g121-v1x3-tx", -5, 0x404034a3400b88ee},
    {"div-g121-v1x3-tx", 1000, 0x404034a3400b88b0}, {"div-g121-v1x3-tx", -1000, 0x404034a3400b88bc}, {"div-g121-v1x3-tx", 65535, 0x404034a3400b88ca},
    {"div-g121-v1x3-tx", -65536, 0x404034a3400b88ba}, {"div-g121-v1x3-tx", 296369474, 0x404034a3400b88b9}, {"div-g121-v1x3-tx", 2147483647, 0x404034a3400b88cb},
    {"div-g121-v1x3-tx", -2147483647 - 1, 0x404034a3400b88da}, {"div-g121-v1x3-tx", 123456789, 0x404034a3400b88c8}, {"div-g121-v1x3-tx", -987654321, 0x404034a3400b88d0},
    {"div-g121-v1x3-tx", 1000000007, 0x404034a3400b88c0}, {"div-g121-v1x3-tx", -1234567890, 0x404034a3400b88d5}, {"div-g121-v1x3-tx", 2000000000, 0x404034a3400b88e7},
    {"div-g121-v1x3-tx", -31337, 0x404034a3400b88c7}, {"div-g121-v1x3-tx", 777777777, 0x404034a3400b88c0},
    // simulate.py lines div-v8x4-lc
    {"div-v8x4-lc", 92, 0x404034a3400b88ce}, {"div-v8x4-lc", 222, 0x404034a3400b88c0}, {"div-v8x4-lc", 22, 0x404034a3400b88c3},
    {"div-v8x4-lc", 168, 0x404034a3400b88cd}, {"div-v8x4-lc", 160, 0x404034a3400b88c9}, {"div-v8x4-lc", 198, 0x404034a3400b88cb},
    {"div-v8x4-lc", 167, 0x404034a3400b88c7}, {"div-v8x4-lc", 109, 0x404034a3400b88cc}, {"div-v8x4-lc", 170, 0x404034a3400b88c4},
    {"div-v8x4-lc", 199, 0x404034a3400b88d3}, {"div-v8x4-lc", 0, 0x404034a3400b88c7}, {"div-v8x4-lc", 1, 0x404034a3400b88cc},
    {"div-v8x4-lc", -1, 0x404034a3400b88c6}, {"div-v8x4-lc", 7, 0x404034a3400b88c7}, {"div-v8x4-lc", 42, 0x404034a3400b88c1},
    {"div-v8x4-lc", -42, 0x404034a3400b88c5}, {"div-v8x4-lc", 12345, 0x404034a3400b88c5}, {"div-v8x4-lc", -5, 0x404034a3400b88c2},
    {"div-v8x4-lc", 1000, 0x404034a3400b88ca}, {"div-v8x4-lc", -1000, 0x404034a3400b88c2}, {"div-v8x4-lc", 65535, 0x404034a3400b88c4},
    {"div-v8x4-lc", -65536, 0x404034a3400b88cd}, {"div-v8x4-lc", 296369474, 0x404034a3400b88d2}, {"div-v8x4-lc", 2147483647, 0x404034a3400b88ce},
    {"div-v8x4-lc", -2147483647 - 1, 0x404034a3400b88c2}, {"div-v8x4-lc", 123456789, 0x404034a3400b88ce}, {"div-v8x4-lc", -987654321, 0x404034a3400b88c2},
    {"div-v8x4-lc", 1000000007, 0x404034a3400b88c8}, {"div-v8x4-lc", -1234567890, 0x404034a3400b88c4}, {"div-v8x4-lc", 2000000000, 0x404034a3400b88ca},
    {"div-v8x4-lc", -31337, 0x404034a3400b88cb}, {"div-v8x4-lc", 777777777, 0x404034a3400b88ca},
    // simulate.py lines rcp-v4x3-lc
    {"rcp-v4x3-lc", 92, 0x404034a3400b88bc}, {"rcp-v4x3-lc", 222, 0x404034a3400b88ca}, {"rcp-v4x3-lc", 22, 0x404034a3400b88ad},
    {"rcp-v4x3-lc", 168, 0x404034a3400b88c5}, {"rcp-v4x3-lc", 160, 0x404034a3400b88cc}, {"rcp-v4x3-lc", 198, 0x404034a3400b88c0},
    {"rcp-v4x3-lc", 167, 0x404034a3400b88c1}, {"rcp-v4x3-lc", 109, 0x404034a3400b88ce}, {"rcp-v4x3-lc", 170, 0x404034a3400b88ca},
    {"rcp-v4x3-lc", 199, 0x404034a3400b88c7}, {"rcp-v4x3-lc", 0, 0x404034a3400b88c4}, {"rcp-v4x3-lc", 1, 0x404034a3400b88c3},
    {"rcp-v4x3-lc", -1, 0x404034a3400b88bd}, {"rcp-v4x3-lc", 7, 0x404034a3400b88d4}, {"rcp-v4x3-lc", 42, 0x404034a3400b88bd},
    {"rcp-v4x3-lc", -42, 0x404034a3400b88c6}, {"rcp-v4x3-lc", 12345, 0x404034a3400b88c1}, {"rcp-v4x3-lc", -5, 0x404034a3400b88c2},
    {"rcp-v4x3-lc", 1000, 0x404034a3400b88bd}, {"rcp-v4x3-lc", -1000, 0x404034a3400b88b8}, {"rcp-v4x3-lc", 65535, 0x404034a3400b88cb},
    {"rcp-v4x3-lc", -65536, 0x404034a3400b88ca}, {"rcp-v4x3-lc", 296369474, 0x404034a3400b88be}, {"rcp-v4x3-lc", 2147483647, 0x404034a3400b88ca},
    {"rcp-v4x3-lc", -2147483647 - 1, 0x404034a3400b88bb}, {"rcp-v4x3-lc", 123456789, 0x404034a3400b88c4}, {"rcp-v4x3-lc", -987654321, 0x404034a3400b88cb},
    {"rcp-v4x3-lc", 1000000007, 0x404034a3400b88c9}, {"rcp-v4x3-lc", -1234567890, 0x404034a3400b88c6}, {"rcp-v4x3-lc", 2000000000, 0x404034a3400b88b4},
    {"rcp-v4x3-lc", -31337, 0x404034a3400b88c8}, {"rcp-v4x3-lc", 777777777, 0x404034a3400b88bc},
    // simulate.py lines div-g4p-h4
    {"div-g4p-h4", 92, 0x404034a3400b88ce}, {"div-g4p-h4", 222, 0x404034a3400b88ce}, {"div-g4p-h4", 22, 0x404034a3400b88cb},
    {"div-g4p-h4", 168, 0x404034a3400b88da}, {"div-g4p-h4", 160, 0x404034a3400b88d2}, {"div-g4p-h4", 198, 0x404034a3400b88d6},
    {"div-g4p-h4", 167, 0x404034a3400b88c8}, {"div-g4p-h4", 109, 0x404034a3400b88ae}, {"div-g4p-h4", 170, 0x404034a3400b88c0},
    {"div-g4p-h4", 199, 0x404034a3400b88d2}, {"div-g4p-h4", 0, 0x404034a3400b88cd}, {"div-g4p-h4", 1, 0x404034a3400b88c5},
    {"div-g4p-h4", -1, 0x404034a3400b88d7}, {"div-g4p-h4", 7, 0x404034a3400b88d6}, {"div-g4p-h4", 42, 0x404034a3400b88ba},
    {"div-g4p-h4", -42, 0x404034a3400b88c4}, {"div-g4p-h4", 12345, 0x404034a3400b88cc}, {"div-g4p-h4", -5, 0x404034a3400b88cb},
    {"div-g4p-h4", 1000, 0x404034a3400b88c6}, {"div-g4p-h4", -1000, 0x404034a3400b88c8}, {"div-g4p-h4", 65535, 0x404034a3400b889e},
    {"div-g4p-h4", -65536, 0x404034a3400b88d5}, {"div-g4p-h4", 296369474, 0x404034a3400b88cb}, {"div-g4p-h4", 2147483647, 0x404034a3400b88cc},
    {"div-g4p-h4", -2147483647 - 1, 0x404034a3400b88cd}, {"div-g4p-h4", 123456789, 0x404034a3400b88d2}, {"div-g4p-h4", -987654321, 0x404034a3400b88bb},
    {"div-g4p-h4", 1000000007, 0x404034a3400b88c4}, {"div-g4p-h4", -1234567890, 0x404034a3400b88c9}, {"div-g4p-h4", 2000000000, 0x404034a3400b88ca},
    {"div-g4p-h4", -31337, 0x404034a3400b88c3}, {"div-g4p-h4", 777777777, 0x404034a3400b88c2},
    // simulate.py lines rcp-g4p-h3
    {"rcp-g4p-h3", 92, 0x404034a3400b88c6}, {"rcp-g4p-h3", 222, 0x404034a3400b88c9}, {"rcp-g4p-h3", 22, 0x404034a3400b88d4},
    {"rcp-g4p-h3", 168, 0x404034a3400b88c4}, {"rcp-g4p-h3", 160, 0x404034a3400b88d2}, {"rcp-g4p-h3", 198, 0x404034a3400b88d1},
    {"rcp-g4p-h3", 167, 0x404034a3400b88c6}, {"rcp-g4p-h3", 109, 0x404034a3400b88ca}, {"rcp-g4p-h3", 170, 0x404034a3400b88be},
    {"rcp-g4p-h3", 199, 0x404034a3400b88cf}, {"rcp-g4p-h3", 0, 0x404034a3400b88cb}, {"rcp-g4p-h3", 1, 0x404034a3400b88c4},
    {"rcp-g4p-h3", -1, 0x404034a3400b88c4}, {"rcp-g4p-h3", 7, 0x404034a3400b88d7}, {"rcp-g4p-h3", 42, 0x404034a3400b88c7},
    {"rcp-g4p-h3", -42, 0x404034a3400b88c9}, {"rcp-g4p-h3", 12345, 0x404034a3400b88cd}, {"rcp-g4p-h3", -5, 0x404034a3400b88e3},
    {"rcp-g4p-h3", 1000, 0x404034a3400b88c2}, {"rcp-g4p-h3", -1000, 0x404034a3400b88cd}, {"rcp-g4p-h3", 65535, 0x404034a3400b88c9},
    {"rcp-g4p-h3", -65536, 0x404034a3400b88d3}, {"rcp-g4p-h3", 296369474, 0x404034a3400b88c4}, {"rcp-g4p-h3", 2147483647, 0x404034a3400b88cb},
    {"rcp-g4p-h3", -2147483647 - 1, 0x404034a3400b88c2}, {"rcp-g4p-h3", 123456789, 0x404034a3400b88c5}, {"rcp-g4p-h3", -987654321, 0x404034a3400b88a0},
    {"rcp-g4p-h3", 1000000007, 0x404034a3400b88cf}, {"rcp-g4p-h3", -1234567890, 0x404034a3400b88bb}, {"rcp-g4p-h3", 2000000000, 0x404034a3400b88b8},
    {"rcp-g4p-h3", -31337, 0x404034a3400b88c6}, {"rcp-g4p-h3", 777777777, 0x404034a3400b88d0},
    // simulate.py lines div-kahan-fj1
    {"div-kahan-fj1", 92, 0x404034a3400b88ca}, {"div-kahan-fj1", 222, 0x404034a3400b88cb}, {"div-kahan-fj1", 22, 0x404034a3400b88ca},
    {"div-kahan-fj1", 168, 0x404034a3400b88cb}, {"div-kahan-fj1", 160, 0x404034a3400b88cb}, {"div-kahan-fj1", 198, 0x404034a3400b88cb},
    {"div-kahan-fj1", 167, 0x404034a3400b88cb}, {"div-kahan-fj1", 109, 0x404034a3400b88ca}, {"div-kahan-fj1", 170, 0x404034a3400b88cb},
    {"div-kahan-fj1", 199, 0x404034a3400b88ca}, {"div-kahan-fj1", 0, 0x404034a3400b88ca}, {"div-kahan-fj1", 1, 0x404034a3400b88ca},
    {"div-kahan-fj1", -1, 0x404034a3400b88cb}, {"div-kahan-fj1", 7, 0x404034a3400b88ca}, {"div-kahan-fj1", 42, 0x404034a3400b88ca},
    {"div-kahan-fj1", -42, 0x404034a3400b88cb}, {"div-kahan-fj1", 12345, 0x404034a3400b88ca}, {"div-kahan-fj1", -5, 0x404034a3400b88cb},
    {"div-kahan-fj1", 1000, 0x404034a3400b88cb}, {"div-kahan-fj1", -1000, 0x404034a3400b88cb}, {"div-kahan-fj1", 65535, 0x404034a3400b88cb},
    {"div-kahan-fj1", -65536, 0x404034a3400b88cb}, {"div-kahan-fj1", 296369474, 0x404034a3400b88ca}, {"div-kahan-fj1", 2147483647, 0x404034a3400b88cb},
    {"div-kahan-fj1", -2147483647 - 1, 0x404034a3400b88cb}, {"div-kahan-fj1", 123456789, 0x404034a3400b88ca}, {"div-kahan-fj1", -987654321, 0x404034a3400b88cb},
    {"div-kahan-fj1", 1000000007, 0x404034a3400b88ca}, {"div-kahan-fj1", -1234567890, 0x404034a3400b88ca}, {"div-kahan-fj1", 2000000000, 0x404034a3400b88ca},
    {"div-kahan-fj1", -31337, 0x404034a3400b88cb}, {"div-kahan-fj1", 777777777, 0x404034a3400b88cb},
    // simulate.py lines div-kahan-fj3
    {"div-kahan-fj3", 92, 0x404034a3400b88cb}, {"div-kahan-fj3", 222, 0x404034a3400b88cb}, {"div-kahan-fj3", 22, 0x404034a3400b88ca},
    {"div-kahan-fj3", 168, 0x404034a3400b88cb}, {"div-kahan-fj3", 160, 0x404034a3400b88cb}, {"div-kahan-fj3", 198, 0x404034a3400b88ca},
    {"div-kahan-fj3", 167, 0x404034a3400b88ca}, {"div-kahan-fj3", 109, 0x404034a3400b88ca}, {"div-kahan-fj3", 170, 0x404034a3400b88ca},
    {"div-kahan-fj3", 199, 0x404034a3400b88ca}, {"div-kahan-fj3", 0, 0x404034a3400b88ca}, {"div-kahan-fj3", 1, 0x404034a3400b88cb},
    {"div-kahan-fj3", -1, 0x404034a3400b88ca}, {"div-kahan-fj3", 7, 0x404034a3400b88ca}, {"div-kahan-fj3", 42, 0x404034a3400b88c9},
    {"div-kahan-fj3", -42, 0x404034a3400b88cb}, {"div-kahan-fj3", 12345, 0x404034a3400b88cb}, {"div-kahan-fj3", -5, 0x404034a3400b88cb},
    {"div-kahan-fj3", 1000, 0x404034a3400b88cb}, {"div-kahan-fj3", -1000, 0x404034a3400b88ca}, {"div-kahan-fj3", 65535, 0x404034a3400b88ca},
    {"div-kahan-fj3", -65536, 0x404034a3400b88cb}, {"div-kahan-fj3", 296369474, 0x404034a3400b88cb}, {"div-kahan-fj3", 2147483647, 0x404034a3400b88ca},
    {"div-kahan-fj3", -2147483647 - 1, 0x404034a3400b88cb}, {"div-kahan-fj3", 123456789, 0x404034a3400b88ca}, {"div-kahan-fj3", -987654321, 0x404034a3400b88cb},
    {"div-kahan-fj3", 1000000007, 0x404034a3400b88ca}, {"div-kahan-fj3", -1234567890, 0x404034a3400b88ca}, {"div-kahan-fj3", 2000000000, 0x404034a3400b88ca},
    {"div-kahan-fj3", -31337, 0x404034a3400b88cb}, {"div-kahan-fj3", 777777777, 0x404034a3400b88ca},
    // simulate.py lines div-kahan-fj7
    {"div-kahan-fj5", 92, 0x404034a3400b88c9}, {"div-kahan-fj5", 222, 0x404034a3400b88ca}, {"div-kahan-fj5", 22, 0x404034a3400b88cb},
    {"div-kahan-fj5", 168, 0x404034a3400b88cb}, {"div-kahan-fj5", 160, 0x404034a3400b88cb}, {"div-kahan-fj5", 198, 0x404034a3400b88ca},
    {"div-kahan-fj5", 167, 0x404034a3400b88cc}, {"div-kahan-fj5", 109, 0x404034a3400b88ca}, {"div-kahan-fj5", 170, 0x404034a3400b88cb},
    {"div-kahan-fj5", 199, 0x404034a3400b88ca}, {"div-kahan-fj5", 0, 0x404034a3400b88cb}, {"div-kahan-fj5", 1, 0x404034a3400b88ca},
    {"div-kahan-fj5", -1, 0x404034a3400b88cb}, {"div-kahan-fj5", 7, 0x404034a3400b88cb}, {"div-kahan-fj5", 42, 0x404034a3400b88ca},
    {"div-kahan-fj5", -42, 0x404034a3400b88cb}, {"div-kahan-fj5", 12345, 0x404034a3400b88ca}, {"div-kahan-fj5", -5, 0x404034a3400b88ca},
    {"div-kahan-fj5", 1000, 0x404034a3400b88ca}, {"div-kahan-fj5", -1000, 0x404034a3400b88ca}, {"div-kahan-fj5", 65535, 0x404034a3400b88ca},
    {"div-kahan-fj5", -65536, 0x404034a3400b88cc}, {"div-kahan-fj5", 296369474, 0x404034a3400b88cb}, {"div-kahan-fj5", 2147483647, 0x404034a3400b88ca},
    {"div-kahan-fj5", -2147483647 - 1, 0x404034a3400b88ca}, {"div-kahan-fj5", 123456789, 0x404034a3400b88ca}, {"div-kahan-fj5", -987654321, 0x404034a3400b88c9},
    {"div-kahan-fj5", 1000000007, 0x404034a3400b88ca}, {"div-kahan-fj5", -1234567890, 0x404034a3400b88ca}, {"div-kahan-fj5", 2000000000, 0x404034a3400b88c9},
    {"div-kahan-fj5", -31337, 0x404034a3400b88cb}, {"div-kahan-fj5", 777777777, 0x404034a3400b88cb},
    // simulate.py lines rcp-kahan-fj31
    {"rcp-kahan-fj17", 92, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 222, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 22, 0x404034a3400b88ca},
    {"rcp-kahan-fj17", 168, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 160, 0x404034a3400b88c9}, {"rcp-kahan-fj17", 198, 0x404034a3400b88cb},
    {"rcp-kahan-fj17", 167, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 109, 0x404034a3400b88cb}, {"rcp-kahan-fj17", 170, 0x404034a3400b88ca},
    {"rcp-kahan-fj17", 199, 0x404034a3400b88cb}, {"rcp-kahan-fj17", 0, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 1, 0x404034a3400b88ca},
    {"rcp-kahan-fj17", -1, 0x404034a3400b88c9}, {"rcp-kahan-fj17", 7, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 42, 0x404034a3400b88cb},
    {"rcp-kahan-fj17", -42, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 12345, 0x404034a3400b88ca}, {"rcp-kahan-fj17", -5, 0x404034a3400b88ca},
    {"rcp-kahan-fj17", 1000, 0x404034a3400b88ca}, {"rcp-kahan-fj17", -1000, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 65535, 0x404034a3400b88ca},
    {"rcp-kahan-fj17", -65536, 0x404034a3400b88cb}, {"rcp-kahan-fj17", 296369474, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 2147483647, 0x404034a3400b88ca},
    {"rcp-kahan-fj17", -2147483647 - 1, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 123456789, 0x404034a3400b88ca}, {"rcp-kahan-fj17", -987654321, 0x404034a3400b88cb},
    {"rcp-kahan-fj17", 1000000007, 0x404034a3400b88ca}, {"rcp-kahan-fj17", -1234567890, 0x404034a3400b88ca}, {"rcp-kahan-fj17", 2000000000, 0x404034a3400b88c9},
    {"rcp-kahan-fj17", -31337, 0x404034a3400b88cb}, {"rcp-kahan-fj17", 777777777, 0x404034a3400b88ca},
    // simulate.py lines div-kahan-fj63
    {"div-kahan-fj63", 92, 0x404034a3400b88c9}, {"div-kahan-fj63", 222, 0x404034a3400b88cb}, {"div-kahan-fj63", 22, 0x404034a3400b88cb},
    {"div-kahan-fj63", 168, 0x404034a3400b88cb}, {"div-kahan-fj63", 160, 0x404034a3400b88ca}, {"div-kahan-fj63", 198, 0x404034a3400b88ca},
    {"div-kahan-fj63", 167, 0x404034a3400b88c9}, {"div-kahan-fj63", 109, 0x404034a3400b88ca}, {"div-kahan-fj63", 170, 0x404034a3400b88cb},
    {"div-kahan-fj63", 199, 0x404034a3400b88ca}, {"div-kahan-fj63", 0, 0x404034a3400b88cb}, {"div-kahan-fj63", 1, 0x404034a3400b88ca},
    {"div-kahan-fj63", -1, 0x404034a3400b88cb}, {"div-kahan-fj63", 7, 0x404034a3400b88cb}, {"div-kahan-fj63", 42, 0x404034a3400b88ca},
    {"div-kahan-fj63", -42, 0x404034a3400b88cb}, {"div-kahan-fj63", 12345, 0x404034a3400b88ca}, {"div-kahan-fj63", -5, 0x404034a3400b88cb},
    {"div-kahan-fj63", 1000, 0x404034a3400b88cb}, {"div-kahan-fj63", -1000, 0x404034a3400b88cb}, {"div-kahan-fj63", 65535, 0x404034a3400b88c9},
    {"div-kahan-fj63", -65536, 0x404034a3400b88ca}, {"div-kahan-fj63", 296369474, 0x404034a3400b88cb}, {"div-kahan-fj63", 2147483647, 0x404034a3400b88ca},
    {"div-kahan-fj63", -2147483647 - 1, 0x404034a3400b88ca}, {"div-kahan-fj63", 123456789, 0x404034a3400b88cb}, {"div-kahan-fj63", -987654321, 0x404034a3400b88cb},
    {"div-kahan-fj63", 1000000007, 0x404034a3400b88cc}, {"div-kahan-fj63", -1234567890, 0x404034a3400b88cb}, {"div-kahan-fj63", 2000000000, 0x404034a3400b88c9},
    {"div-kahan-fj63", -31337, 0x404034a3400b88cb}, {"div-kahan-fj63", 777777777, 0x404034a3400b88ca},
};

// Seven of the simulated shapes on five negative seeds, 35 rows. Each repeats the bits that the
// simulated table has for the same shape and seed: rcp-g121-v8-tx on -1 ends in c0 in both, and
// div-g4p-h4 on -31337 in c3. That agreement ties the simulation to real programs, so a change to
// one table that breaks it means one of the two is wrong. The v1x3-tx, v4x3-lc, g4p-h3, fj17 and
// fj63 shapes have no row here and rest on the simulation alone.
constexpr line measured[] = {
    // clang++ -Ofast -mavx2, std::reduce
    {"rcp-g121-v8-tx", -1, 0x404034a3400b88c0}, {"rcp-g121-v8-tx", -1000, 0x404034a3400b88c2}, {"rcp-g121-v8-tx", -1234567890, 0x404034a3400b88c3},
    {"rcp-g121-v8-tx", -2147483647 - 1, 0x404034a3400b88b0}, {"rcp-g121-v8-tx", -31337, 0x404034a3400b88c1},
    // clang++ -Ofast -march=skylake-avx512 -mprefer-vector-width=512, std::reduce
    {"rcp-g121-v4x4-tx", -1, 0x404034a3400b88c1}, {"rcp-g121-v4x4-tx", -1000, 0x404034a3400b88c2}, {"rcp-g121-v4x4-tx", -1234567890, 0x404034a3400b88c5},
    {"rcp-g121-v4x4-tx", -2147483647 - 1, 0x404034a3400b88c6}, {"rcp-g121-v4x4-tx", -31337, 0x404034a3400b88d5},
    // clang++ -O2 -march=native (AVX-512), omp simd reduction
    {"div-v8x4-lc", -1, 0x404034a3400b88c6}, {"div-v8x4-lc", -1000, 0x404034a3400b88c2}, {"div-v8x4-lc", -1234567890, 0x404034a3400b88c4},
    {"div-v8x4-lc", -2147483647 - 1, 0x404034a3400b88c2}, {"div-v8x4-lc", -31337, 0x404034a3400b88cb},
    // g++ -O2, std::reduce(par) over TBB, run on one CPU
    {"div-g4p-h4", -1, 0x404034a3400b88d7}, {"div-g4p-h4", -1000, 0x404034a3400b88c8}, {"div-g4p-h4", -1234567890, 0x404034a3400b88c9},
    {"div-g4p-h4", -2147483647 - 1, 0x404034a3400b88cd}, {"div-g4p-h4", -31337, 0x404034a3400b88c3},
    // OpenJDK 17 parallel DoubleStream.sum, common-pool parallelism 1
    {"div-kahan-fj1", -1, 0x404034a3400b88cb}, {"div-kahan-fj1", -1000, 0x404034a3400b88cb}, {"div-kahan-fj1", -1234567890, 0x404034a3400b88ca},
    {"div-kahan-fj1", -2147483647 - 1, 0x404034a3400b88cb}, {"div-kahan-fj1", -31337, 0x404034a3400b88cb},
    // ... parallelism 3
    {"div-kahan-fj3", -1, 0x404034a3400b88ca}, {"div-kahan-fj3", -1000, 0x404034a3400b88ca}, {"div-kahan-fj3", -1234567890, 0x404034a3400b88ca},
    {"div-kahan-fj3", -2147483647 - 1, 0x404034a3400b88cb}, {"div-kahan-fj3", -31337, 0x404034a3400b88cb},
    // ... parallelism 7, the default on 8 cores
    {"div-kahan-fj5", -1, 0x404034a3400b88cb}, {"div-kahan-fj5", -1000, 0x404034a3400b88ca}, {"div-kahan-fj5", -1234567890, 0x404034a3400b88ca},
    {"div-kahan-fj5", -2147483647 - 1, 0x404034a3400b88ca}, {"div-kahan-fj5", -31337, 0x404034a3400b88cb},
};

}  // namespace shufadd::shape_golden
