// shufadd model as a process: each seed's line under a named evaluation, and its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "process/process.h"
#include "reference/reference.h"
#include "tests/explain_files.h"

namespace {

using shufadd::process::run;
using testing_support::expect_refused;
using testing_support::line;

// The macro must expand to a string when this file is compiled. The variable can share its name
// with the namespace because lookup before :: ignores variables.
const std::string shufadd = SHUFADD_COMMAND_PATH;

// Compares whole outputs, so the count and order of the lines and the final newline matter as well
// as the digits.
TEST(Model, PrintsEachSeedsLineAsTheProgramsDo) {
    // Negative seeds are seeds, not options; the lines come from the plain model.
    const auto got = run(shufadd, {"model", "strict", "-5", "7", "-2147483648"});
    EXPECT_EQ(got.status, 0) << got.err;
    // One line per seed in argument order, ending with the lowest 32-bit seed, whose magnitude has
    // no positive int32 counterpart.
    EXPECT_EQ(got.out, line(reference::expected_lines(-5).strict) + line(reference::expected_lines(7).strict) +
                           line(reference::expected_lines(INT32_MIN).strict));
    EXPECT_EQ(got.err, "");

    const auto lanes = run(shufadd, {"model", "relaxed", "12345", "0"});
    // Fixed lines rather than ones taken from the plain model. The two seeds differ by 9 in the
    // last digits (b9 to c2), so swapped or repeated lines would show.
    EXPECT_EQ(lanes.out, "404034a3400b88b9\n404034a3400b88c2\n") << lanes.err;
}

// A refusal must leave standard output empty, so that no caller takes a partial result for an
// answer.
TEST(Model, RefusesAMalformedSpecOrSeedNamingThePart) {
    struct bad_call {
        std::vector<std::string> args;
        std::vector<std::string> words;
    };
    // Each case breaks one part of the call. 2147483648 is one above the largest 32-bit seed, so
    // it is well-formed decimal but out of range, unlike 7x.
    const std::vector<bad_call> cases{
        {{"model", "rcp-v3x9q", "7"}, {"model", "\"rcp-v3x9q\"", "\"q\""}},
        {{"model", "fast", "7"}, {"model", "\"fast\""}},
        {{"model", "", "7"}, {"model"}},
        {{"model", "strict"}, {"no seed"}},
        {{"model", "strict", "7x"}, {"\"7x\"", "decimal"}},
        {{"model", "strict", "2147483648"}, {"2147483648", "outside"}},
        {{"model", "--describe", "strict", "7"}, {"--describe"}},
    };
    for (const auto& c : cases) {
        const auto got = run(shufadd, c.args);
        // The second argument labels the case, so every case needs at least two, even the one
        // without a seed. Three cases share the label "strict".
        expect_refused(got, 2, c.words, c.args[1]);
        EXPECT_EQ(got.out, "") << c.args[1];
    }
}

}  // namespace
