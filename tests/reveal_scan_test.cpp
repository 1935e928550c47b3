// shufadd reveal over many sizes, settings and offsets, as a process: the boundaries where a
// routine of known trees (scan_fixture.c) changes shape found exactly, where its tree depends on
// an environment variable or on its values' alignment, a scan that stops, and bad scans refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "tests/sweep_files.h"

namespace {

using shufadd::process::run;
using testing_support::expect_refused;
using testing_support::read;
using SweepFiles = testing_support::SweepFiles;

const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string fixture = std::string(SHUFADD_ADAPTERS_DIR) + "/serve_scan_fixture";
// The fixture's words for its two shapes under SCAN_SHAPE=threshold.
const std::string strict = "strict order: one running total, the values added in index order";
const std::string halving = "recursive halving: the first floor(m/2) values summed so, the rest so, the two added";

class RevealScan : public SweepFiles {
protected:
    // Returns `shufadd reveal ARGS --json scan.json -- env SETTINGS... fixture`.
    shufadd::process::outcome scan(std::vector<std::string> args, const std::vector<std::string>& settings) {
        args.insert(args.begin(), "reveal");
        args.insert(args.end(), {"--json", path("scan.json"), "--", "/usr/bin/env"});
        args.insert(args.end(), settings.begin(), settings.end());
        args.push_back(fixture);
        return run(shufadd, args);
    }
    nlohmann::json doc() const { return nlohmann::json::parse(read(path("scan.json"))); }
};

// Returns the sizes of a run's results, in order.
std::vector<int> sizes_of(const nlohmann::json& run) {
    std::vector<int> sizes;
    for (const auto& r : run["results"]) sizes.push_back(r["n"]);
    return sizes;
}

// Strict order up to a threshold, recursive halving above: a range finds the threshold exactly,
// wherever it falls among the samples (on one, between two, next to an end).
TEST_F(RevealScan, ARangeFindsTheSizeWhereTheShapeChangesExactly) {
    const struct {
        std::string range, threshold;
        int last_strict;
    } cases[] = {
        {"50..300", "100", 100}, {"50..300", "137", 137}, {"50..300", "128", 128},
        {"50..300", "50", 50},   {"50..300", "299", 299}, {"2..40", "20", 20},
    };
    for (const auto& c : cases) {
        const auto got = scan({"--n", c.range}, {"SCAN_THRESHOLD=" + c.threshold});
        ASSERT_EQ(got.status, 0) << c.threshold << ": " << got.err;
        const auto j = doc();
        ASSERT_EQ(j["runs"].size(), 1u);
        const auto& segments = j["runs"][0]["segments"];
        ASSERT_EQ(segments.size(), 2u) << c.threshold << ": " << got.out;
        EXPECT_EQ(segments[0]["last"], c.last_strict) << c.threshold;
        EXPECT_EQ(segments[0]["shape"], strict) << c.threshold;
        EXPECT_EQ(segments[1]["first"], c.last_strict + 1) << c.threshold;
        EXPECT_EQ(segments[1]["exact_start"], true) << c.threshold;
        EXPECT_EQ(segments[1]["shape"], halving) << c.threshold;
        const std::string last = std::to_string(c.last_strict);
        EXPECT_NE(got.out.find("N ≤ " + last + ": " + strict + "; N > " + last + ": " + halving), std::string::npos)
            << got.out;
        // Each size's line as it is revealed: the threshold and the size after it among them.
        EXPECT_NE(got.out.find("\nN = " + std::to_string(c.last_strict + 1) + " "), std::string::npos) << got.out;
        EXPECT_LE(j["runs"][0]["results"].size(), 24u) << c.threshold;  // samples and a bisection, no more
    }
}

// Blocks of 64 values summed in order: described as strict order up to 64 values, as no shape
// at 96, as 2, 3 or 4 chunks at multiples of 64, as blocks with a tail at 300, yet one shape
// over the whole range, the blocks' own: their additions make every one of these trees.
TEST_F(RevealScan, OneShapeHoldsWhereTheSizesWereDescribedDifferently) {
    const auto got = scan({"--n", "20..300"}, {"SCAN_SHAPE=blocks"});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto j = doc();
    const auto& results = j["runs"][0]["results"];
    EXPECT_EQ(results[0]["shape"], strict);
    EXPECT_EQ(results[5]["n"], 96);
    EXPECT_EQ(results[5]["description"].get<std::string>().rfind("a tree of no shape named here", 0), 0u);
    EXPECT_EQ(results[6]["description"].get<std::string>().rfind("2 chunks of 64 values", 0), 0u);
    EXPECT_EQ(sizes_of(j["runs"][0]), (std::vector<int>{20, 24, 32, 48, 64, 96, 128, 192, 256, 300}));
    EXPECT_EQ(j["runs"][0]["summary"],
              "N from 20 to 300: ⌊N / 64⌋ blocks of 64 values and a tail of the last N mod 64, each summed in "
              "order; their totals combined in order");
}

// A list is revealed as given, in order, and its summary names the sizes of each shape.
TEST_F(RevealScan, AListIsRevealedAsGiven) {
    const auto got = scan({"--n", "200,50,100"}, {});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto j = doc();
    EXPECT_EQ(sizes_of(j["runs"][0]), (std::vector<int>{50, 100, 200}));
    EXPECT_EQ(j["runs"][0]["summary"], "N = 50, 100: " + strict + "; N = 200: " + halving);
    EXPECT_EQ(j["runs"][0]["results"][2]["shape"], halving);
    EXPECT_FALSE(j["runs"][0]["results"][2].contains("additions"));
    EXPECT_EQ(j["stopped"], nullptr);
}

// Under each value of a variable the routine is run anew; the scan says at which sizes the
// tree depends on it, and which values share a tree there.
TEST_F(RevealScan, AnEnvironmentScanSaysWhereTheTreeDependsOnTheVariable) {
    auto got = scan({"--n", "8,50", "--env", "SCAN_THRESHOLD=10,100,20"}, {});
    ASSERT_EQ(got.status, 0) << got.err;
    auto j = doc();
    ASSERT_EQ(j["runs"].size(), 3u);
    EXPECT_EQ(j["runs"][1]["settings"], (nlohmann::json{{"SCAN_THRESHOLD", "100"}}));
    EXPECT_EQ(j["runs"][1]["summary"], "N = 8, 50: " + strict);
    EXPECT_EQ(j["depends"], (nlohmann::json::parse(R"([{"variable": "SCAN_THRESHOLD", "at": [50], "not_at": [8]}])")));
    EXPECT_NE(
        got.out.find("depends      SCAN_THRESHOLD: the tree depends on it at N = 50 (the same result under 10, 20; "
                     "one of its own under each of 100); not at N = 8\n"),
        std::string::npos)
        << got.out;
    EXPECT_NE(got.out.find("under        SCAN_THRESHOLD=20\nN = 8 "), std::string::npos) << got.out;

    got = scan({"--n", "16", "--env", "SCAN_LANES=1,2,4"}, {"SCAN_SHAPE=lanes"});
    ASSERT_EQ(got.status, 0) << got.err;
    j = doc();
    EXPECT_EQ(j["runs"][2]["results"][0]["members"][0], "div-v1x4");
    EXPECT_NE(got.out.find("at N = 16 (a result of its own under each of 1, 2, 4)"), std::string::npos) << got.out;

    // A value given replaces the one reveal inherits.
    got = run("/usr/bin/env", {"SCAN_THRESHOLD=10", shufadd, "reveal", "--n", "50", "--env", "SCAN_THRESHOLD=100,10",
                               "--json", path("scan.json"), "--", fixture});
    ASSERT_EQ(got.status, 0) << got.err;
    j = doc();
    EXPECT_EQ(j["runs"][0]["results"][0]["shape"], strict);
    EXPECT_EQ(j["runs"][1]["results"][0]["shape"], halving);
}

// The values at offsets 0 to 4 from a 64-byte boundary: a routine that adds the values before a
// 32-byte boundary first has one tree at offsets 0 and 4 (4 lanes) and another at each of 1, 2
// and 3; one that never looks at addresses has the same tree at every offset.
TEST_F(RevealScan, AnOffsetScanSaysWhereTheTreeDependsOnAlignment) {
    auto got = scan({"--n", "40", "--offsets", "0..4"}, {"SCAN_SHAPE=aligned"});
    ASSERT_EQ(got.status, 0) << got.err;
    auto j = doc();
    ASSERT_EQ(j["runs"].size(), 5u);
    EXPECT_EQ(j["runs"][0]["results"][0]["members"][0], "div-v1x4");
    EXPECT_EQ(j["runs"][4]["results"][0]["members"][0], "div-v1x4");
    EXPECT_TRUE(j["runs"][1]["results"][0]["name"].is_null());
    EXPECT_EQ(j["depends"][0]["variable"], "SHUFADD_OFFSET");
    EXPECT_NE(got.out.find("offset: the tree depends on it at N = 40 (the same result under 0, 4; one of its own under "
                           "each of 1, 2, 3)"),
              std::string::npos)
        << got.out;

    got = scan({"--n", "40,200", "--offsets", "0,1,3"}, {});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.out.find("offset: the tree does not depend on it at N = 40, 200\n"), std::string::npos) << got.out;
}

// The adapter refuses an offset it cannot give, naming it.
TEST_F(RevealScan, TheAdapterRefusesABadOffset) {
    for (const std::string offset : {"512", "x", "", "-1"}) {
        const auto got = run("/usr/bin/env", {"SHUFADD_OFFSET=" + offset, fixture});
        EXPECT_EQ(got.status, 1) << offset;
        EXPECT_EQ(got.err,
                  "serve_scan_fixture: SHUFADD_OFFSET=" + offset + " is not an offset in values from 0 to 511\n");
    }
}

// A routine that fails at one size stops the scan there: the sizes before it are printed and
// kept in the JSON, which says where it stopped; status 1 with one line saying so.
TEST_F(RevealScan, AScanThatFailsKeepsTheSizesRevealedAndSaysWhereItStopped) {
    const auto got = scan({"--n", "50..300", "--env", "SCAN_FAIL_ABOVE=1000,150"}, {});
    EXPECT_EQ(got.status, 1);
    const auto j = doc();
    EXPECT_EQ(j["runs"][0]["segments"][0]["last"], 100);  // the first run, whole
    EXPECT_EQ(sizes_of(j["runs"][1]), (std::vector<int>{50, 64, 96, 128}));
    EXPECT_EQ(j["stopped"]["n"], 192);
    EXPECT_EQ(j["stopped"]["run"], 1);
    EXPECT_NE(j["stopped"]["message"].get<std::string>().find("refusing 192 values, more than 150"), std::string::npos);
    EXPECT_NE(got.out.find("under        SCAN_FAIL_ABOVE=150\nN = 50 "), std::string::npos) << got.out;
    EXPECT_NE(got.out.find("\nN = 128      tree: " + halving + "\n"), std::string::npos) << got.out;
    EXPECT_NE(got.out.find("\nstopped      at N = 192 (SCAN_FAIL_ABOVE=150): "), std::string::npos) << got.out;
    EXPECT_EQ(got.err.rfind("shufadd reveal: the scan stopped at N = 192 (SCAN_FAIL_ABOVE=150), the sizes before it "
                            "kept: ",
                            0),
              0u)
        << got.err;
    EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << got.err;
}

// Bad scans are refused before the routine starts, naming the option and the value.
TEST_F(RevealScan, RefusesABadScanNamingTheOptionAndTheValue) {
    std::string many = "2";
    for (int n = 3; n <= 66; ++n) many.append(",").append(std::to_string(n));
    std::string values = "1";
    for (int v = 2; v <= 17; ++v) values.append(",").append(std::to_string(v));
    const struct {
        std::vector<std::string> args;
        std::string words;
    } cases[] = {
        {{"--n", "10,1,20"}, "--n: 10,1,20: 1 is not a number of values from 2 to 67108864\n"},
        {{"--n", "10,67108865"}, "--n: 10,67108865: 67108865 is not a number of values from 2 to 67108864 (beyond"},
        {{"--n", "10,,20"}, "--n: 10,,20: an empty item is not a number of values"},
        {{"--n", "10,20,10"}, "--n: 10,20,10 lists 10 twice\n"},
        {{"--n", "1000..10"}, "--n: 1000..10 is a range whose ends are reversed: 1000 is above 10\n"},
        {{"--n", "10..x"}, "--n: 10..x: x is not a number of values"},
        {{"--n", "0..10"}, "--n: 0..10: 0 is not a number of values"},
        {{"--n", many}, "lists 65 sizes, more than the 64 a scan takes\n"},
        {{"--env", "OMP_NUM_THREADS"}, "--env: OMP_NUM_THREADS has no '=': give a variable and its values"},
        {{"--env", "OMP_NUM_THREADS="}, "--env: OMP_NUM_THREADS= lists no value after '='\n"},
        {{"--env", "=1,2"}, "--env: =1,2: no variable before '=' is not the name of an environment variable\n"},
        {{"--env", "2X=1"}, "--env: 2X=1: 2X before '='"},
        {{"--env", "A=1,,2"}, "--env: A=1,,2 lists an empty value\n"},
        {{"--env", "A=1,2,1"}, "--env: A=1,2,1 lists 1 twice\n"},
        {{"--env", "A=" + values}, "lists 17 values, more than the 16 a scan takes\n"},
        {{"--env", "SHUFADD_OFFSET=1"}, "--env: SHUFADD_OFFSET=1: SHUFADD_OFFSET is the offset --offsets sets\n"},
        {{"--offsets", "0,512"}, "--offsets: 0,512: 512 is not an offset in values from 0 to 511\n"},
        {{"--offsets", "3,3"}, "--offsets: 3,3 lists 3 twice\n"},
        {{"--offsets", "0..16"}, "--offsets: 0..16 spans 17 offsets, more than the 16 a scan takes\n"},
        {{"--offsets", "4..1"}, "--offsets: 4..1 is a range whose ends are reversed"},
        {{"--n", "8,16", "--svg", path("s.svg")}, "--svg: draws one tree, and a scan"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"reveal"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--json", path("scan.json"), "--", fixture});
        expect_refused(run(shufadd, args), 2, c.words, c.args.back());
        EXPECT_EQ(files(), std::vector<std::string>{}) << c.args.back();
    }
}

}  // namespace
