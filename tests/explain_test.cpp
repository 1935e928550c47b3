// shufadd_sweep model and explain as processes: lines under a named evaluation, verdicts on real
// and made-up programs, and every way a program or a lines file can fail.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "reference/reference.h"
#include "tests/sweep_files.h"

namespace {

using shufadd::process::outcome;
using shufadd::process::run;
using testing_support::expect_refused;
using testing_support::read;
using SweepFiles = testing_support::SweepFiles;

const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string sweep_alias = SHUFADD_ALIAS_PATH;
using testing_support::with_verb;
const std::string plain = SHUFADD_PLAIN_PATH;
const std::string relaxed = SHUFADD_RELAXED_PATH;

// Returns a report line for bits: 16 lower-case hexadecimal digits and a newline.
std::string line(std::uint64_t bits) {
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIx64 "\n", bits);
    return text;
}

// Returns the seeds explain runs a program for, as it prints them.
std::vector<std::string> explain_seeds() {
    const auto got = run(shufadd, {"explain", "--print-seeds"});
    std::vector<std::string> seeds;
    std::istringstream in(got.out);
    for (std::string seed; std::getline(in, seed);) seeds.push_back(seed);
    return seeds;
}

TEST(Model, PrintsEachSeedsLineAsTheProgramsDo) {
    // Negative seeds are seeds, not options; the lines come from the plain model.
    const auto got = run(shufadd, {"model", "strict", "-5", "7", "-2147483648"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, line(reference::expected_lines(-5).strict) + line(reference::expected_lines(7).strict) +
                           line(reference::expected_lines(INT32_MIN).strict));
    EXPECT_EQ(got.err, "");

    const auto lanes = run(shufadd, {"model", "relaxed", "12345", "0"});
    EXPECT_EQ(lanes.out, "404034a3400b88b9\n404034a3400b88c2\n") << lanes.err;
}

TEST(Model, RefusesAMalformedSpecOrSeedNamingThePart) {
    struct bad_call {
        std::vector<std::string> args;
        std::vector<std::string> words;
    };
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
        expect_refused(got, 2, c.words, c.args[1]);
        EXPECT_EQ(got.out, "") << c.args[1];
    }
}

TEST(Explain, NamesTheStrictAndRelaxedPrograms) {
    const auto strict = run(shufadd, {"explain", plain});
    EXPECT_EQ(strict.status, 0) << strict.err;
    EXPECT_EQ(strict.out.rfind("verdict      strict\nevaluation   strict: ", 0), 0u) << strict.out;

    const auto lanes = run(shufadd, {"explain", relaxed});
    EXPECT_EQ(lanes.status, 0) << lanes.err;
    EXPECT_EQ(lanes.out.rfind("verdict      explained\nevaluation   relaxed: ", 0), 0u) << lanes.out;
}

class ExplainFiles : public SweepFiles {
protected:
    // Returns the path of an executable shell script with body, made in the test's folder.
    std::string script(const std::string& name, const std::string& body) {
        const std::string file = path(name);
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        chmod(file.c_str(), 0755);
        return file;
    }

    // Returns a lines file of the strict lines of every seed explain needs, with changed's line
    // one unit higher, and the header and a CR before each newline if asked.
    std::string strict_rows(const std::string& changed = "", bool header = false, bool crlf = false) {
        std::string rows = header ? "seed,line\n" : "";
        for (const auto& seed : explain_seeds()) {
            auto bits = reference::expected_lines(std::stoi(seed)).strict;
            if (seed == changed) ++bits;
            auto text = line(bits);
            text.pop_back();
            rows += seed + "," + text + (crlf ? "\r\n" : "\n");
        }
        return rows;
    }
};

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

TEST_F(ExplainFiles, AProgramThatGivesNoLineIsAFailureNamingTheSeed) {
    const std::string first = explain_seeds().front();
    struct bad_program {
        std::string name;
        std::string path;  // empty: a script of body
        std::string body;
        std::vector<std::string> words;
    };
    const std::vector<bad_program> cases{
        {"missing",
         path("no-such-program"),
         "",
         {"cannot run " + path("no-such-program") + ": No such file or directory"}},
        {"named with control characters", "\x1b]0;title\x07", "", {"cannot run \\x1b]0;title\\x07"}},
        {"not executable", path("plain.txt"), "", {"cannot run " + path("plain.txt") + ": Permission denied"}},
        {"crashing", "", "kill -SEGV $$", {" " + first + ": ended with status 139"}},
        {"failing", "", "echo 'out of luck' >&2; exit 3", {first + ": ended with status 3: \"out of luck\""}},
        {"hanging", "", "exec sleep 30", {first + ": no line within the time limit of 1 s"}},
        {"line, then hanging",
         "",
         "echo 404034a3400b88c7; exec sleep 30",
         {first + ": printed its line but did not exit within the time limit of 1 s"}},
        {"pouring out text", "", "exec yes 404034a3400b88c7", {first + ": printed more than 1024 bytes"}},
        {"silent", "", "exit 0", {first + ": printed \"\", not one line"}},
        {"garbage", "", "printf 'hello\\r\\n'", {first + ": printed \"hello\\r\\n\""}},
        {"two lines",
         "",
         "echo 404034a3400b88c7; echo 404034a3400b88c7",
         {"printed \"404034a3400b88c7\\n404034a3400b88c7\\n\""}},
        {"upper case", "", "echo 404034A3400B88C7", {"printed \"404034A3400B88C7\\n\""}},
    };
    std::ofstream(path("plain.txt")) << "not a program\n";
    for (const auto& c : cases) {
        const auto program = c.path.empty() ? script("bad", c.body) : c.path;
        const auto got = run(shufadd, {"explain", "--timeout", "1", program});
        expect_refused(got, 1, c.words, c.name);
        EXPECT_EQ(got.err.find('\x1b'), std::string::npos) << "a raw ESC in: " << got.err;
        EXPECT_EQ(got.out, "") << c.name;
    }
}

// What a run printed instead of its line is shown as it was, escaped: a byte-order mark, a line
// on standard error alone, and the end of its standard error, where its reason is.
TEST_F(ExplainFiles, WhatARunPrintedIsShownAsItWas) {
    const std::string first = explain_seeds().front();
    const struct {
        std::string name, body, reason;
    } cases[] = {
        {"its line on standard error", "echo 404034a3400b88c7 >&2",
         "wrote nothing on standard output; on standard error: \"404034a3400b88c7\""},
        {"its reason after other lines",
         "printf 'step 1\\nstep 2\\nstep 3\\nstep 4\\n' >&2; echo 'the reason' >&2; exit 3",
         "ended with status 3: \"step 3\\nstep 4\\nthe reason\""},
        {"a byte-order mark", "printf '\\357\\273\\277404034a3400b88c7\\n'",
         "printed \"\\u{feff}404034a3400b88c7\\n\", a byte-order mark before its digits"},
        {"hanging with a message", "echo 'waiting for a licence' >&2; exec sleep 30",
         "no line within the time limit of 1 s; the run was stopped; it wrote nothing on standard output; on standard "
         "error: \"waiting for a licence\""},
    };
    for (const auto& c : cases) {
        const auto program = script("bad", c.body);
        const auto got = run(shufadd, {"explain", "--timeout", "1", program});
        EXPECT_EQ(got.status, 1) << c.name;
        EXPECT_EQ(got.err, "shufadd explain: " + program + " " + first + ": " + c.reason + "\n") << c.name;
    }
}

// The options of a PROGRAM's runs are refused with --lines, naming both; an output that cannot be
// written names its option, and a FIFO nobody opens for reading is given up after 10 s.
TEST_F(ExplainFiles, RefusesWhatDoesNotApplyAndNamesTheOutputThatFails) {
    std::ofstream(path("rows.csv")) << strict_rows();
    const std::string rows = path("rows.csv");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;  // the whole of standard error, without its newline
    } cases[] = {
        {{"--lines", rows, "--timeout", "5"}, 2, "shufadd explain: --timeout limits a PROGRAM's runs, not --lines"},
        {{"--lines", rows, "--emulator", ""}, 2, "shufadd explain: --emulator runs a PROGRAM, not --lines"},
        {{"--lines", rows, "--repeat", "1"}, 2, "shufadd explain: --repeat runs a PROGRAM, not --lines"},
        {{"--lines", rows, "--json", "/dev/full"},
         1,
         "shufadd explain: --json /dev/full: cannot write: No space left on device"},
        {{"--lines", rows, "--json", path("fifo")},
         1,
         "shufadd explain: --json " + path("fifo") + ": no reader opened it within 10 s"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"explain"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto got = run(shufadd, args);
        EXPECT_EQ(got.status, c.status) << c.message;
        EXPECT_EQ(got.err, c.message + "\n");
        EXPECT_EQ(got.out, "") << c.message;
    }
}

TEST_F(ExplainFiles, RefusesAMalformedLinesFileNamingTheLine) {
    const auto rows = strict_rows();
    const std::string first_seed = rows.substr(0, rows.find(','));
    struct bad_file {
        std::string name;
        std::string text;
        std::vector<std::string> words;
    };
    const std::vector<bad_file> cases{
        {"no comma", rows + "12 404034a3400b88c7\n", {"rows.csv:33: \"12 404034a3400b88c7\" is not SEED,LINE"}},
        {"bad seed", rows + "x1,404034a3400b88c7\n", {"rows.csv:33: \"x1\" is not a seed"}},
        {"seed out of range", rows + "2147483648,404034a3400b88c7\n", {"rows.csv:33: \"2147483648\" is not a seed"}},
        {"short line", rows + "5,404034a3400b88c\n", {"rows.csv:33: \"404034a3400b88c\" is not a report line: not 16"}},
        {"upper case", rows + "5,404034A3400B88C7\n", {"rows.csv:33:", "upper-case hexadecimal digits"}},
        {"a needed seed missing", rows.substr(rows.find('\n') + 1), {"no line for seed " + first_seed}},
        {"empty", "", {"rows.csv"}},
        {"a byte-order mark",
         "\xEF\xBB\xBF" + rows,
         {"rows.csv:1: \"\\u{feff}" + rows.substr(0, rows.find('\n')) +
          "\" starts with a byte-order mark, not SEED,LINE"}},
    };
    for (const auto& c : cases) {
        std::ofstream(path("rows.csv"), std::ios::trunc) << c.text;
        expect_refused(run(shufadd, {"explain", "--lines", path("rows.csv")}), 1, c.words, c.name);
    }
}

TEST_F(ExplainFiles, RefusesAMalformedCommandLine) {
    std::ofstream(path("rows.csv")) << strict_rows();
    struct bad_call {
        std::vector<std::string> args;
        std::string words;
    };
    const std::vector<bad_call> cases{
        {{"explain"}, "give a PROGRAM"},
        {{"explain", "--lines", path("rows.csv"), plain}, "not both"},
        {{"explain", "--lines", path("rows.csv"), "--emulator", "qemu-aarch64"}, "--emulator"},
        {{"explain", "--timeout", "0", plain}, "--timeout"},
        {{"explain", "--timeout", "nan", plain}, "--timeout"},
        {{"explain", "--json", "", plain}, "--json: an empty path"},
        {{"explain", "--lines", path("rows.csv"), "--json", path("rows.csv")}, "is the --lines file"},
        {{"explain", "--lines", path("rows.csv"), "--json", path("link.csv")}, "is the --lines file"},
        {{"explain", "--json", path("prog"), path("prog")}, "is the program under test"},
        {{"explain", "--json", path("./prog"), path("prog")}, "is the program under test"},
        {{"explain", "--json", path("hard"), path("prog")}, "is the program under test"},
        {{"explain", "--json", path("emu"), "--emulator", path("emu") + " -q", path("prog")}, "is the emulator"},
        {{"explain", "--json", "/bin/sh", "--emulator", "sh", path("prog")}, "is the emulator"},
        {{"explain", "--repeat", "0", plain}, "--repeat: 0 is not a number of runs"},
        {{"explain", "--repeat", "-2", plain}, "--repeat: -2 is not a number of runs"},
        {{"explain", "--repeat", "1001", plain}, "--repeat: 1001"},
        {{"explain", "--repeat", "99999999999999999999", plain}, "--repeat: 99999999999999999999 is not"},
        {{"explain", "--repeat", "two", plain}, "--repeat: two is not a number of runs"},
        {{"explain", "--repeat", "", plain}, "--repeat:  is not a number of runs"},
        {{"explain", "--repeat", "2", "--lines", path("rows.csv")}, "--repeat runs a PROGRAM"},
        {{"explain", "--timeout", "1e999", plain}, "--timeout"},
        {{"model", "\x1b[2Kfake"}, "\\x1b[2Kfake"},
        {{"explain", "--json", path("p\r\x1b[2K"), path("p\r\x1b[2K")}, "p\\r\\x1b[2K: is the program under test"},
    };
    std::ofstream(path("prog")) << "#!/bin/sh\n";
    std::ofstream(path("emu")) << "#!/bin/sh\n";
    std::ofstream(path("p\r\x1b[2K")) << "#!/bin/sh\n";
    std::filesystem::create_symlink(path("rows.csv"), path("link.csv"));
    std::filesystem::create_hard_link(path("prog"), path("hard"));
    for (const auto& c : cases) {
        const auto got = run(shufadd, c.args);
        expect_refused(got, 2, {c.words}, c.args.back());
        EXPECT_EQ(got.err.find('\x1b'), std::string::npos) << "a raw ESC in: " << got.err;
    }
    EXPECT_EQ(read(path("rows.csv")), strict_rows());
    EXPECT_EQ(read(path("prog")), "#!/bin/sh\n");
    EXPECT_EQ(read(path("emu")), "#!/bin/sh\n");
}

}  // namespace
