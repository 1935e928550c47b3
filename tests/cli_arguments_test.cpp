// How the verbs read the text of their arguments: seeds, shards and paths, before any library
// takes their values.
#include <gtest/gtest.h>

#include <string>

#include "cli/arguments.h"
#include "common/error.h"

namespace {

using namespace shufadd;
using namespace shufadd::cli;

// Returns the message of the input_error f throws; fails the test if it throws none.
template <class F>
std::string refusal(F f) {
    try {
        f();
    } catch (const input_error& e) {
        return e.what();
    }
    // Reached when f returns normally. ADD_FAILURE records the failure without returning, so the
    // helper can still hand back a string; exceptions of other types pass through to the test.
    ADD_FAILURE() << "accepted";
    return "";
}

TEST(CliArguments, SeedsAreSignedDecimalIntegersOf32Bits) {
    struct seed_case {
        const char* text;
        std::int64_t seed;
    };
    // "+010" must give 10: a leading zero does not switch to octal, which would give 8.
    const seed_case accepted[] = {
        {"0", 0}, {"+010", 10}, {"-1", -1}, {"2147483647", 2147483647}, {"-2147483648", -2147483648LL},
    };
    for (const auto& c : accepted) EXPECT_EQ(seed_of("--from", c.text), c.seed) << c.text;
    // The last text exceeds even 64 bits, so the parser has to detect overflow while reading
    // rather than range-check a wrapped value.
    for (const char* text : {"", "+", "abc", "0x10", "1e3", "++1", "+-5", "-+5", "--5", " 1", "1 ", "2147483648",
                             "-2147483649", "99999999999999999999"}) {
        EXPECT_THROW(seed_of("--to", text), input_error) << text;
    }
    EXPECT_EQ(refusal([] { seed_of("--from", "x"); }), "--from: \"x\" is not a decimal integer");
    EXPECT_EQ(refusal([] { seed_of("--to", "2147483648"); }),
              "--to: 2147483648 is outside the seeds -2147483648 … 2147483647");
    // With an empty option name the message drops the prefix and its colon.
    EXPECT_EQ(refusal([] { seed_of("", "x"); }), "\"x\" is not a decimal integer");
}

TEST(CliArguments, ShardsAreKOfNParts) {
    struct shard_case {
        const char* text;
        std::uint64_t k, n;
    };
    // 4294967296 is 2^32, the largest count allowed; in a 32-bit field it would become 0, hence
    // the 64-bit k and n.
    const shard_case accepted[] = {{"1/3", 1, 3}, {"3/3", 3, 3}, {"4294967296/4294967296", 4294967296, 4294967296}};
    for (const auto& c : accepted) {
        const sweep::shard_part part = shard_of(c.text);
        EXPECT_EQ(part.k, c.k) << c.text;
        EXPECT_EQ(part.n, c.n) << c.text;
    }
    for (const char* text : {"0/3", "4/3", "1/0", "1/x", "1/", "/3", "", "1/4294967297"}) {
        EXPECT_THROW(shard_of(text), input_error) << text;
    }
    // The control bytes come back as the visible text \x1b and \x07, so quoting an argument in a
    // message cannot send control sequences to a terminal.
    EXPECT_EQ(refusal([] { shard_of("\x1b]0;x\x07"); }),
              "--shard: expected K/N with 1 <= K <= N <= 2^32, got \"\\x1b]0;x\\x07\"");
}

TEST(CliArguments, AGivenPathIsNotEmpty) {
    for (const char* option : {"--json", "--lines", "--resume"}) {
        EXPECT_EQ(refusal([&] { check_not_empty(option, std::string()); }), std::string(option) + ": an empty path");
    }
    // std::nullopt stands for an option that was not given, which passes; a given but empty string
    // is refused.
    EXPECT_NO_THROW(check_not_empty("--json", std::nullopt));
    EXPECT_NO_THROW(check_not_empty("--json", std::string("a.json")));
}

}  // namespace
