// Members' lines against lines measured from real builds, simulated independently, and the
// programs' own fixed lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <utility>

#include "evaluations/evaluations.h"
#include "golden/golden_lines.h"
#include "tests/evaluations_support.h"
#include "tests/method_golden_lines.h"
#include "tests/shape_golden_lines.h"
#include "tests/team_golden_lines.h"

namespace {

using namespace shufadd::evaluations;
using namespace testing_support;

// Lines printed by real builds of this workload: a plain loop, or the programs built with the
// compiler's flags acting. (The programs' own fixed lines are in golden_lines.txt.)
struct golden_line {
    const char* evaluation;
    std::int32_t seed;
    std::uint64_t bits;
};

constexpr golden_line golden_lines[] = {
    {"rcp-seq", 7, 0x404034a3400b88c6},   // clang 14 -Ofast, a plain loop of this workload
    {"rcp-v4x4", 7, 0x404034a3400b88c9},  // clang 14 -Ofast -mavx2, a plain loop
    {"rcp-v4b2", 7, 0x404034a3400b88d0},  // g++ 12 -Ofast -mavx2, a plain loop
    // The programs built with the flags acting: g++ 12 x86-64 -Ofast (plain, unrolled, relaxed)
    {"rcp-v2b2", 5, 0x404034a3400b88b0},
    {"rcp-v2b2", 7, 0x404034a3400b88c9},
    {"rcp-g4p-v4", 5, 0x404034a3400b88de},
    {"rcp-g4p-v4", 7, 0x404034a3400b88d9},
    {"rcp-v8b2", 5, 0x404034a3400b88c5},
    {"rcp-v8b2", 7, 0x404034a3400b88c8},
    // g++ 12 -Ofast -mavx2 (unrolled, relaxed), and -O3 -fassociative-math ... -mavx2 (unrolled)
    {"rcp-g4p-v8-te", 5, 0x404034a3400b88c8},
    {"rcp-g4p-v8-te", 7, 0x404034a3400b88cc},
    {"rcp-v16b2-th", 5, 0x404034a3400b88c4},
    {"rcp-v16b2-th", 7, 0x404034a3400b88ca},
    {"div-g4p-v8-te", 5, 0x404034a3400b88ca},
    {"div-g4p-v8-te", 7, 0x404034a3400b88cf},
    // g++ 12 -Ofast -mavx512f (unrolled, relaxed)
    {"rcp-g4p-v16-tr", 5, 0x404034a3400b88c7},
    {"rcp-g4p-v16-tr", 7, 0x404034a3400b88c9},
    {"rcp-l4h-v8b2-tp", 5, 0x404034a3400b88c9},
    {"rcp-l4h-v8b2-tp", 7, 0x404034a3400b88ca},
    // clang 14 -Ofast -mavx2 / -mavx512f (plain, unrolled, relaxed)
    {"rcp-v8x4", 5, 0x404034a3400b88c3},
    {"rcp-v8x4", 7, 0x404034a3400b88c5},
    {"rcp-g121-v4x4", 5, 0x404034a3400b88c6},
    {"rcp-g121-v4x4", 7, 0x404034a3400b88d0},
    {"rcp-l4p-v8", 5, 0x404034a3400b88c5},
    {"rcp-l4p-v8", 7, 0x404034a3400b88c4},
    {"rcp-l4p-v8x4", 5, 0x404034a3400b88c8},
    {"rcp-l4p-v8x4", 7, 0x404034a3400b88ca},
    // g++ 12 -Ofast on aarch64 (unrolled, relaxed), ppc64le (unrolled; plain at -O2 -ffast-math)
    {"rcp-g4c-seq", 5, 0x404034a3400b88d7},
    {"rcp-g4c-seq", 7, 0x404034a3400b88cf},
    {"rcp-v4", 5, 0x404034a3400b88b2},
    {"rcp-v4", 7, 0x404034a3400b88ba},
    {"rcp-g4p-seq", 5, 0x404034a3400b88d4},
    {"rcp-g4p-seq", 7, 0x404034a3400b88cb},
    {"rcp-v2", 5, 0x404034a3400b88cd},
    {"rcp-v2", 7, 0x404034a3400b88c2},
    // g++ 12 i686 with x87 -O2 (plain, unrolled), -Ofast (relaxed)
    {"div-x87", 5, 0x404034a3400b88cb},
    {"div-x87", 7, 0x404034a3400b88cb},
    {"rcp-l4c-x87", 5, 0x404034a3400b88c9},
    {"rcp-l4c-x87", 7, 0x404034a3400b88ca},
};

TEST(Evaluation, GivesTheMeasuredLines) {
    for (const auto& g : golden_lines) {
        EXPECT_EQ(total_bits(member(g.evaluation), prepared_seed(g.seed)), g.bits)
            << g.evaluation << " seed " << g.seed;
    }
}

// The library methods and a121 on every explain seed, as the independent simulation computes them,
// and on the seeds real programs (math.fsum, DoubleStream.sum, numpy.sum, clang loops) were run on.
TEST(Evaluation, LibraryMethodsAndA121GiveTheSimulatedAndMeasuredLines) {
    using shufadd::method_golden::line;
    for (const std::span<const line> table : {std::span<const line>(shufadd::method_golden::simulated),
                                              std::span<const line>(shufadd::method_golden::measured)}) {
        for (const line& g : table) {
            EXPECT_EQ(total_bits(member(g.evaluation), prepared_seed(g.seed)), g.bits)
                << g.evaluation << " seed " << g.seed;
        }
    }
}

// The shapes read from real builds since (clang's vectorised std::reduce and ordered omp simd,
// TBB's ranges, Java's parallel stream) on every explain seed, as the independent simulation
// computes them, and on the seeds the real programs were run on.
TEST(Evaluation, LaterShapesGiveTheSimulatedAndMeasuredLines) {
    using shufadd::shape_golden::line;
    for (const std::span<const line> table : {std::span<const line>(shufadd::shape_golden::simulated),
                                              std::span<const line>(shufadd::shape_golden::measured)}) {
        for (const line& g : table) {
            EXPECT_EQ(total_bits(member(g.evaluation), prepared_seed(g.seed)), g.bits)
                << g.evaluation << " seed " << g.seed;
        }
    }
}

// The OpenMP teams on every explain seed, as the independent simulation computes them, and on
// the seeds real OpenMP programs (libgomp and libomp teams) were run on.
TEST(Evaluation, TeamsGiveTheSimulatedAndMeasuredLines) {
    using namespace shufadd::team_golden;
    for (std::size_t s = 0; s < std::size(seeds); ++s) {
        const prepared_seed seed(seeds[s]);
        for (const row& r : simulated) {
            EXPECT_EQ(total_bits(member(r.evaluation), seed), r.bits[s]) << r.evaluation << " seed " << seeds[s];
        }
    }
    for (const line& g : measured) {
        EXPECT_EQ(total_bits(member(g.evaluation), prepared_seed(g.seed)), g.bits)
            << g.evaluation << " seed " << g.seed;
    }
}

TEST(Evaluation, StrictAndRelaxedGiveTheProgramsFixedLines) {
    for (const auto& g : shufadd::golden::lines) {
        const prepared_seed seed(g.seed);
        for (const auto& [name, digits] : {std::pair{"strict", g.strict}, std::pair{"relaxed", g.relaxed}}) {
            if (*digits == '\0') continue;
            EXPECT_EQ(total_bits(member(name), seed), std::strtoull(digits, nullptr, 16)) << name << " seed " << g.seed;
        }
    }
}

}  // namespace
