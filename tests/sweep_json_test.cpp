// Reading the sweep's JSON files: whatever the text, one short message and never a crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "files/output_file.h"
#include "sweep/json_fields.h"
#include "sweep/lines_file.h"
#include "sweep/summary.h"
#include "tests/sweep_files.h"

namespace {

using namespace shufadd;
using namespace shufadd::sweep;
using namespace shufadd::files;
using SweepFiles = testing_support::SweepFiles;
using nlohmann::json;

// The longest message a refusal may have: one line, never the whole of a crafted value.
constexpr std::size_t short_message = 200;

// Returns the message of the work_error f throws; fails the test if it throws none.
template <class F>
std::string refusal(F f) {
    try {
        f();
    } catch (const work_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "accepted";
    return "";
}

TEST(SweepJson, CraftedTextIsRefusedInOneShortLine) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string long_string = "\"" + std::string(1 << 20, 'y') + "\"";
    struct text_case {
        std::string text;
        const char* message;
    };
    const text_case cases[] = {
        {deep, "nested deeper than 16"},
        {"{\"a\": " + deep + "}", "nested deeper than 16"},
        {"{\"done\": 1, \"x\": 2, \"done\": 3}", "the key \"done\" appears twice in one object"},
        {"{\"a\": {\"b\": 1, \"b\": 1}}", "the key \"b\" appears twice"},
        {"{ not json", "not JSON"},
    };
    for (const auto& c : cases) {
        const std::string message = refusal([&] { parse_json_text(c.text); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_LE(message.size(), short_message) << message.substr(0, short_message);
    }
    // The same key in two objects, and nesting a summary has, are fine.
    EXPECT_NO_THROW(parse_json_text("{\"a\": {\"k\": 1}, \"b\": {\"k\": [[[[1]]]]}}"));
}

TEST(SweepJson, FieldsOfTheWrongKindAreNamedAndQuotedShort) {
    const json j = json::parse(R"({"n": null, "s": "x", "a": [1, 2, 3], "o": {"k": 1}, "neg": -1, "half": 0.5,
                                   "big": 18446744073709551615})");
    json with_long = j;
    with_long["long"] = std::string(1 << 20, 'y');
    with_long["controls"] = json::parse("\"\\u001b[2K\\r\\u202e\\u0007\"").get<std::string>() + "\xff";
    struct field_case {
        std::function<void()> read;
        const char* message;
    };
    const field_case cases[] = {
        {[&] { number_field(j, "n"); }, "\"n\" is null, not a number"},
        {[&] { string_field(j, "a"); }, "\"a\" is an array of 3, not a string"},
        {[&] { array_field(j, "o"); }, "\"o\" is an object of 1, not an array"},
        {[&] { count_field(j, "neg"); }, "\"neg\" is -1, not a whole number from 0 to 2^64 - 1"},
        {[&] { count_field(j, "half"); }, "\"half\" is 0.5, not a whole number"},
        {[&] { count_field(j, "s"); }, "\"s\" is \"x\", not a whole number"},
        {[&] { field(j, "missing"); }, "no \"missing\" field"},
        {[&] { field(j["a"], "k"); }, "the object that holds \"k\" is an array of 3"},
        {[&] { count_field(with_long, "long"); },
         "\"long\" is \"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy…\", not a whole number"},
        {[&] { count_field(with_long, "controls"); },
         "\"controls\" is \"\\x1b[2K\\r\\u{202e}\\x07\\xff\", not a whole number"},
        {[&] { seed_value(j["big"]); }, "18446744073709551615 is not a seed"},
    };
    for (const auto& c : cases) {
        const std::string message = refusal(c.read);
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message);
        EXPECT_LE(message.size(), short_message);
    }
    EXPECT_EQ(count_field(j, "big"), 0xffffffffffffffffu);
}

TEST_F(SweepFiles, AFileTooLargeIsRefusedBeforeItIsReadNamingWhatItIs) {
    // A sparse file one byte past the limit: refused by its size, without reading it.
    const int fd = open(path("huge.json").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(max_json_file_bytes + 1)), 0);
    close(fd);
    struct read_case {
        std::function<std::string()> read;
        std::string message;
    };
    const read_case cases[] = {
        {[&] { return read_whole_file(path("huge.json"), "a summary", max_json_file_bytes); },
         path("huge.json") + ": cannot read: larger than a summary can be (67108864 bytes)"},
        {[&] { return read_whole_file(path("huge.json"), "a lines file", 1000); },
         "larger than a lines file can be (1000 bytes)"},
        {[&] { return read_whole_file(path("huge.json"), max_json_file_bytes); },  // a reader that does not say
         "larger than a file read here can be (67108864 bytes)"},
    };
    for (const auto& c : cases) {
        const std::string message = refusal(c.read);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Bytes counted as they are read, where the size is not known beforehand.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(write(pipe_ends[1], "0123456789", 10), 10);
    close(pipe_ends[1]);
    const std::string message = refusal([&] { read_stream(pipe_ends[0], "a pipe", "a checkpoint", 9); });
    close(pipe_ends[0]);
    EXPECT_EQ(message, "a pipe: cannot read: larger than a checkpoint can be (9 bytes)");
}

TEST(SweepJson, TheLinesFileBytesFollowFromTheSeeds) {
    // Each row is the seed in decimal and two 16-digit lines, with two commas and a newline,
    // after the header of 20 bytes; counted here one seed at a time.
    const auto counted = [](std::int64_t first, std::uint64_t seeds) {
        std::uint64_t bytes = 20;
        for (std::uint64_t k = 0; k < seeds; ++k)
            bytes += std::to_string(first + static_cast<std::int64_t>(k)).size() + 35;
        return bytes;
    };
    const std::pair<std::int64_t, std::uint64_t> ranges[] = {
        {0, 0},
        {0, 1},
        {-1, 1},
        {-12345, 24691},
        {-1000001, 2000003},
        {2147483600, 48},
        {-2147483648LL, 100},
        {999999990, 20},
        {-1000000010, 20},
    };
    for (const auto& [first, seeds] : ranges) {
        EXPECT_EQ(lines_file_bytes(first, seeds), counted(first, seeds)) << first << " + " << seeds;
    }
    // Every seed: 2^32 rows of 35 bytes beside their digits, counted by decade.
    std::uint64_t digits = 0;
    for (std::int64_t low = 1, d = 1; low <= 2147483648LL; low *= 10, ++d) {
        const std::int64_t high = std::min<std::int64_t>(low * 10 - 1, 2147483647);
        digits += static_cast<std::uint64_t>(high - low + 1) * d;  // the positive seeds
        digits += static_cast<std::uint64_t>(std::min<std::int64_t>(low * 10 - 1, 2147483648LL) - low + 1) * (d + 1);
    }
    digits += 1;  // the seed 0
    EXPECT_EQ(lines_file_bytes(-2147483648LL, 4294967296u), 20 + 4294967296u * 35 + digits);
}

TEST(SweepJson, MergedTimesBeyondTheLargestDoubleAreRefused) {
    summary a, b;
    a.ranges = {{0, 0}};
    b.ranges = {{1, 1}};
    a.seconds = b.seconds = 1.7e308;
    EXPECT_NE(refusal([&] { merge_into(a, b); }).find("add up beyond the largest number of seconds"),
              std::string::npos);
    b.seconds = 1;
    merge_into(a, b);
    EXPECT_EQ(a.seconds, 1.7e308 + 1);
}

}  // namespace
