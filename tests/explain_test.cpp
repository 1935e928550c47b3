// shufadd explain as a process: verdicts on real and made-up programs and on lines gathered
// elsewhere, in words and as JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "reference/reference.h"
#include "tests/explain_files.h"

namespace {

using shufadd::process::run;
using testing_support::explain_seeds;
using testing_support::line;
using testing_support::read;
using ExplainFiles = testing_support::ExplainFiles;

const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string plain = SHUFADD_PLAIN_PATH;
const std::string relaxed = SHUFADD_RELAXED_PATH;

TEST(Explain, NamesTheStrictAndRelaxedPrograms) {
    const auto strict = run(shufadd, {"explain", plain});
    EXPECT_EQ(strict.status, 0) << strict.err;
    EXPECT_EQ(strict.out.rfind("verdict      strict\nevaluation   strict: ", 0), 0u) << strict.out;

    const auto lanes = run(shufadd, {"explain", relaxed});
    EXPECT_EQ(lanes.status, 0) << lanes.err;
    EXPECT_EQ(lanes.out.rfind("verdict      explained\nevaluation   relaxed: ", 0), 0u) << lanes.out;
}

TEST_F(ExplainFiles, WritesTheVerdictAsJson) {
    const auto got = run(shufadd, {"explain", "--json", path("v.json"), relaxed});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto doc = nlohmann::json::parse(read(path("v.json")));
    EXPECT_EQ(doc["verdict"], "explained");
    EXPECT_EQ(doc["models"], nlohmann::json::array({"relaxed"}));
    const auto seeds = explain_seeds();
    ASSERT_EQ(doc["lines"].size(), seeds.size());
    for (const auto& seed : seeds) {
        EXPECT_EQ(doc["lines"][seed].get<std::string>() + "\n",
                  line(reference::expected_lines(std::stoi(seed)).relaxed))
            << seed;
    }
}

TEST_F(ExplainFiles, MadeUpLinesAreUnexplainedWithTheNearestEvaluationAndItsFirstMiss) {
    // The strict program, but one seed's line is one unit off: strict reproduces every other
    // line and is the nearest, with how many it matched.
    const auto seeds = explain_seeds();
    const std::string off = seeds[3];
    const auto liar = script("liar", "out=$(" + plain +
                                         " \"$1\") || exit 1\n"
                                         "if [ \"$1\" = \"" +
                                         off +
                                         "\" ]; then\n"
                                         "  printf '%016x\\n' $((0x$out + 1))\nelse\n  echo \"$out\"\nfi");
    const auto got = run(shufadd, {"explain", "--json", path("v.json"), liar});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.out.find("verdict      unexplained"), std::string::npos) << got.out;
    EXPECT_NE(got.out.find("nearest      strict: "), std::string::npos) << got.out;
    EXPECT_NE(got.out.find("seed " + off + ": the program printed"), std::string::npos) << got.out;
    const std::string matched = std::to_string(seeds.size() - 1) + " of " + std::to_string(seeds.size()) + " seeds";
    EXPECT_NE(got.out.find("matched      " + matched + ": not an explanation"), std::string::npos) << got.out;
    const auto doc = nlohmann::json::parse(read(path("v.json")));
    EXPECT_EQ(doc["verdict"], "unexplained");
    EXPECT_EQ(doc["models"], nlohmann::json::array());
    EXPECT_EQ(doc["nearest"]["model"], "strict");
    EXPECT_EQ(doc["nearest"]["matched"], seeds.size() - 1);

    // The same lines gathered elsewhere give the same verdict.
    std::ofstream(path("rows.csv")) << strict_rows(off);
    const auto from_file = run(shufadd, {"explain", "--lines", path("rows.csv")});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out, got.out);
}

// How far the lines lie: the strict program's lines from the workload's correctly rounded sum
// (the census's exact sum of the divided values) and from the strict lines (not at all).
TEST_F(ExplainFiles, SaysHowFarTheLinesLieFromTheExactSum) {
    constexpr std::uint64_t exact_strict_sum = 0x404034a3400b88cb;
    const auto got = run(shufadd, {"explain", "--json", path("v.json"), plain});
    ASSERT_EQ(got.status, 0) << got.err;
    double total = 0;
    std::int64_t largest = 0;
    const auto seeds = explain_seeds();
    for (const auto& seed : seeds) {
        const auto apart = std::llabs(static_cast<std::int64_t>(reference::expected_lines(std::stoi(seed)).strict) -
                                      static_cast<std::int64_t>(exact_strict_sum));
        total += static_cast<double>(apart);
        largest = std::max<std::int64_t>(largest, apart);
    }
    const auto doc = nlohmann::json::parse(read(path("v.json")));
    EXPECT_DOUBLE_EQ(doc["distance"]["exact"]["mean"].get<double>(), total / static_cast<double>(seeds.size()));
    EXPECT_EQ(doc["distance"]["exact"]["largest"], largest);
    EXPECT_EQ(doc["distance"]["strict"]["largest"], 0);
    EXPECT_EQ(doc["runs"], 3 * seeds.size());
    EXPECT_NE(got.out.find("from strict  mean 0.00, largest 0 units"), std::string::npos) << got.out;
}

// A program whose line changes from run to run is never explained: nondeterministic, with the
// seeds and the lines seen, and which evaluations those lines are.
TEST_F(ExplainFiles, LinesThatChangeFromRunToRunAreNondeterministic) {
    const std::string first = explain_seeds().front();
    // Every other run of each seed prints the relaxed line instead of the strict one.
    const auto flipper = script("flipper", "n=$(cat " + path("count-$1") +
                                               " 2>/dev/null || echo 0)\n"
                                               "echo $((n + 1)) > " +
                                               path("count-$1") +
                                               "\n"
                                               "if [ $((n % 2)) = 1 ]; then exec " +
                                               relaxed +
                                               " \"$1\"; fi\n"
                                               "exec " +
                                               plain + " \"$1\"");
    const auto got = run(shufadd, {"explain", "--repeat", "2", "--json", path("v.json"), flipper});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out.rfind("verdict      nondeterministic", 0), 0u) << got.out;
    const auto expected = reference::expected_lines(std::stoi(first));
    EXPECT_NE(got.out.find("seed         " + first + ": " + line(expected.strict).substr(0, 16) + " " +
                           line(expected.relaxed).substr(0, 16)),
              std::string::npos)
        << got.out;
    const auto doc = nlohmann::json::parse(read(path("v.json")));
    EXPECT_EQ(doc["verdict"], "nondeterministic");
    EXPECT_EQ(doc["models"], nlohmann::json::array());
    EXPECT_TRUE(doc["every_varying_line_a_model"].get<bool>());
    const auto models = doc["varying_models"];
    EXPECT_NE(std::find(models.begin(), models.end(), "strict"), models.end()) << models;
    EXPECT_NE(std::find(models.begin(), models.end(), "relaxed"), models.end()) << models;
    EXPECT_EQ(doc["arrival_models"], nlohmann::json::array());  // one running total is no team's
    EXPECT_EQ(doc["covering_models"], nlohmann::json::parse(R"(["strict", "relaxed"])"));
    EXPECT_NE(got.out.find("together     2 evaluations give every line seen between them: strict relaxed\n"),
              std::string::npos)
        << got.out;

    // The same runs recorded in a lines file: a seed with two rows of different lines.
    std::ofstream(path("rows.csv")) << strict_rows() << first << "," << line(expected.relaxed);
    const auto from_file = run(shufadd, {"explain", "--lines", path("rows.csv")});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out.rfind("verdict      nondeterministic", 0), 0u) << from_file.out;
}

// Returns the totals of 3 contiguous chunks of the seed's values (3334, 3333 and 3333 values),
// each summed in order from 0.0: what 3 threads of a static schedule hold before they join.
std::vector<double> three_chunk_totals(std::int32_t seed) {
    const auto& values = reference::value_tables().divided;
    const auto order = reference::shuffled(seed);
    constexpr std::size_t chunk_ends[] = {3334, 3334 + 3333};  // the first two chunks' ends
    std::vector<double> totals(3, 0.0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t chunk = i < chunk_ends[0] ? 0 : i < chunk_ends[1] ? 1 : 2;
        totals[chunk] += values[order[i]];
    }
    return totals;
}

// Lines that change from run to run because threads add their chunks as they finish: each
// seed's runs add the three chunks in two orders of arrival.
TEST_F(ExplainFiles, ThreadsAddingTheirChunksAsTheyFinishAreNamed) {
    std::ostringstream rows;
    for (const std::string& seed : explain_seeds()) {
        const std::vector<double> p = three_chunk_totals(std::stoi(seed));
        rows << seed << "," << line(std::bit_cast<std::uint64_t>(((0.0 + p[0]) + p[1]) + p[2]));
        rows << seed << "," << line(std::bit_cast<std::uint64_t>(((0.0 + p[2]) + p[0]) + p[1]));
    }
    std::ofstream(path("rows.csv")) << rows.str();
    const auto got = run(shufadd, {"explain", "--lines", path("rows.csv"), "--json", path("v.json")});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out.rfind("verdict      nondeterministic", 0), 0u) << got.out;
    EXPECT_NE(got.out.find("arrivals     every line seen is a total of div-omp3-c-seq's 3 chunks added in some order"),
              std::string::npos)
        << got.out;
    const auto doc = nlohmann::json::parse(read(path("v.json")));
    ASSERT_FALSE(doc["arrival_models"].empty());
    EXPECT_EQ(doc["arrival_models"][0], "div-omp3-c-seq");
}

// Lines that change between a few ways of adding are named by those ways, each of which gives
// the lines of at least half the varying seeds; a way seen on fewer seeds could be chance, so
// then none are named. Each seed prints the strict line and either the relaxed line or the
// total of three contiguous chunks added in order.
TEST_F(ExplainFiles, NamesTheFewWaysThatGiveEveryVaryingLine) {
    const struct {
        std::size_t relaxed_seeds;  // the first seeds, whose second line is the relaxed one
        std::set<std::string> named;
    } cases[] = {
        {16, {"strict", "relaxed", "div-omp3-c-seq"}},
        {6, {}},
    };
    const auto seeds = explain_seeds();
    for (const auto& c : cases) {
        std::ostringstream rows;
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            const std::int32_t seed = std::stoi(seeds[i]);
            const std::vector<double> p = three_chunk_totals(seed);
            const std::uint64_t chunks = std::bit_cast<std::uint64_t>(((0.0 + p[0]) + p[1]) + p[2]);
            rows << seed << "," << line(reference::expected_lines(seed).strict);
            rows << seed << "," << line(i < c.relaxed_seeds ? reference::expected_lines(seed).relaxed : chunks);
        }
        std::ofstream(path("rows.csv")) << rows.str();
        const auto got = run(shufadd, {"explain", "--lines", path("rows.csv"), "--json", path("v.json")});
        ASSERT_EQ(got.status, 0) << got.err;
        const auto doc = nlohmann::json::parse(read(path("v.json")));
        EXPECT_TRUE(doc["every_varying_line_a_model"].get<bool>()) << c.relaxed_seeds;
        const auto named = doc["covering_models"].get<std::set<std::string>>();
        EXPECT_EQ(named, c.named) << c.relaxed_seeds << " seeds: " << got.out;
        EXPECT_EQ(got.out.find("together") != std::string::npos, !c.named.empty()) << got.out;
    }
}

// More different lines than can be matched one by one in a moment are counted, not matched,
// and a seed's lines are listed only in part.
TEST_F(ExplainFiles, TooManyDifferentLinesAreNotMatchedOneByOne) {
    constexpr int rows_of_seed_7 = 300;  // beyond the 256 lines matched
    std::ostringstream rows;
    for (int i = 0; i < rows_of_seed_7; ++i) rows << "7," << line(0x404034a3400b8000 + i);
    std::ofstream(path("rows.csv")) << strict_rows() << rows.str();
    const auto got = run(shufadd, {"explain", "--lines", path("rows.csv"), "--json", path("v.json")});
    ASSERT_EQ(got.status, 0) << got.err;
    const std::size_t different = explain_seeds().size() + rows_of_seed_7;  // each seed's strict line, and seed 7's
    EXPECT_NE(got.out.find("each line    not matched: " + std::to_string(different) + " different lines"),
              std::string::npos)
        << got.out;
    EXPECT_NE(got.out.find(" … (" + std::to_string(rows_of_seed_7 + 1) + " lines)\n"), std::string::npos) << got.out;
    const auto doc = nlohmann::json::parse(read(path("v.json")));
    EXPECT_EQ(doc["verdict"], "nondeterministic");
    EXPECT_TRUE(doc["every_varying_line_a_model"].is_null());
    EXPECT_EQ(doc["varying"]["7"].size(), rows_of_seed_7 + 1u);
}

TEST_F(ExplainFiles, TakesLinesGatheredElsewhere) {
    std::ofstream(path("rows.csv")) << strict_rows("", true, true) << "\n99,"
                                    << line(reference::expected_lines(99).strict).substr(0, 16) << "\n";
    const auto got = run(shufadd, {"explain", "--lines", path("rows.csv")});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out.rfind("verdict      strict\n", 0), 0u) << got.out;
}

// A lines file of many seeds (far more than the nearest is ranked on): the strict lines are
// strict; with the last bit of every third seed's line flipped (explain's seeds' kept) they are
// unexplained, the nearest being strict with its lines matched counted on every seed and its
// first miss the first flipped line. With --progress always, the steps show on one line of
// standard error.
TEST_F(ExplainFiles, JudgesAFileOfManySeedsAsAFewWouldBe) {
    constexpr int last_seed = 700;
    const auto ours = explain_seeds();
    std::string strict_file = strict_rows(), flipped_file = strict_file;
    std::size_t rows = ours.size(), kept = ours.size();
    for (int seed = 1; seed <= last_seed; ++seed) {
        if (std::find(ours.begin(), ours.end(), std::to_string(seed)) != ours.end()) continue;
        const std::uint64_t bits = reference::expected_lines(seed).strict;
        const bool flip = seed % 3 == 0;
        ++rows;
        kept += flip ? 0 : 1;
        strict_file += std::to_string(seed) + "," + line(bits).substr(0, 16) + "\n";
        flipped_file += std::to_string(seed) + "," + line(flip ? bits ^ 1 : bits).substr(0, 16) + "\n";
    }
    std::ofstream(path("strict.csv")) << strict_file;
    std::ofstream(path("flipped.csv")) << flipped_file;
    const auto strict = run(shufadd, {"explain", "--lines", path("strict.csv")});
    EXPECT_EQ(strict.status, 0) << strict.err;
    EXPECT_EQ(strict.out.rfind("verdict      strict\n", 0), 0u) << strict.out;
    EXPECT_EQ(strict.err, "");
    const auto flipped = run(shufadd, {"explain", "--progress", "always", "--lines", path("flipped.csv")});
    EXPECT_EQ(flipped.status, 0) << flipped.err;
    EXPECT_EQ(flipped.out.rfind("verdict      unexplained", 0), 0u) << flipped.out;
    EXPECT_NE(flipped.out.find("\nnearest      strict: "), std::string::npos) << flipped.out;
    EXPECT_NE(flipped.out.find("\nmatched      " + std::to_string(kept) + " of " + std::to_string(rows) + " seeds"),
              std::string::npos)
        << flipped.out;
    EXPECT_NE(flipped.out.find("\nfirst miss   seed 3: "), std::string::npos) << flipped.out;
    EXPECT_EQ(flipped.err.rfind("\rshufadd: checking every seed", 0), 0u) << flipped.err;
    EXPECT_NE(flipped.err.find("\rshufadd: ranking the family"), std::string::npos) << flipped.err;
    EXPECT_EQ(flipped.err.find('\n'), flipped.err.size() - 1) << flipped.err;
}

}  // namespace
