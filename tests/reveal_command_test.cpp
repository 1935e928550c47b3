// shufadd reveal as a process: the trees of the shipped adapters' routines, the files it
// writes, and every way a command line or a routine can be wrong.
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "tests/sweep_files.h"

namespace {

using shufadd::process::outcome;
using shufadd::process::run;
using testing_support::expect_refused;
using testing_support::read;
using SweepFiles = testing_support::SweepFiles;

const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string adapters = SHUFADD_ADAPTERS_DIR;
const std::string hostile = SHUFADD_HOSTILE_ROUTINE;
// A Python with numpy, and the Python adapter; empty where the adapters' build found none.
#ifndef SHUFADD_NUMPY_PYTHON
#define SHUFADD_NUMPY_PYTHON ""
#define SHUFADD_PYTHON_ADAPTER ""
#endif

// A fresh folder for one test's routines and outputs.
class RevealCommand : public SweepFiles {};

// The routines whose trees are known: each shipped C adapter, revealed at two sizes.
TEST_F(RevealCommand, RevealsTheAdaptersRoutines) {
    const struct {
        std::string adapter, n, name, words;
    } cases[] = {
        {"serve_strict_loop", "10000", "strict", "strict order"},
        {"serve_strict_loop", "2", "strict, ", ""},  // every shape is strict order on two values
        {"serve_reverse_loop", "10000", "", "reverse order"},
        {"serve_interleaved4", "10000", "div-v1x4", "4 interleaved partial sums"},
        {"serve_pairwise", "10000", "", "pairwise summation as numpy's"},
        {"serve_pairwise", "1001", "", "pairwise summation as numpy's"},
    };
    for (const auto& c : cases) {
        const auto got = run(shufadd, {"reveal", "--n", c.n, "--json", path("r.json"), "--svg", path("r.svg"), "--",
                                       adapters + "/" + c.adapter});
        ASSERT_EQ(got.status, 0) << c.adapter << ": " << got.err;
        const auto doc = nlohmann::json::parse(read(path("r.json")));
        EXPECT_EQ(doc["verdict"], "tree") << c.adapter;
        EXPECT_EQ(doc["n"], std::stoll(c.n)) << c.adapter;
        if (c.name.empty()) {
            EXPECT_TRUE(doc["name"].is_null()) << c.adapter;
        } else if (c.name.back() == ' ') {
            EXPECT_EQ(doc["name"].get<std::string>().rfind(c.name, 0), 0u) << c.adapter;
        } else {
            EXPECT_EQ(doc["name"], c.name) << c.adapter;
        }
        EXPECT_NE(doc["description"].get<std::string>().find(c.words), std::string::npos) << c.adapter;
        EXPECT_EQ(doc["additions"].size(), std::stoull(c.n) - 1) << c.adapter;
        EXPECT_NE(got.out.find("verdict      tree\n"), std::string::npos) << got.out;
        EXPECT_EQ(read(path("r.svg")).rfind("<svg", 0) == 0 || read(path("r.svg")).rfind("<?xml", 0) == 0, true);
    }
}

// A routine of two totals per request, the values added in order and in reverse order: one
// reveal gives each output's tree, its text and JSON by group.
TEST_F(RevealCommand, RevealsEveryOutputOfARoutineOfSeveralTotals) {
    const std::string python = R"(exec python3 -c '
import struct, sys
for line in sys.stdin:
    words = line.split()
    values = [1.0] * int(words[0])
    for item in words[1:]:
        index, bits = item.split("=")
        values[int(index)] = struct.unpack(">d", bytes.fromhex(bits))[0]
    forward = backward = 0.0
    for x in values:
        forward += x
    for x in reversed(values):
        backward += x
    sys.stdout.write(struct.pack(">d", forward).hex() + " " + struct.pack(">d", backward).hex() + "\n")
    sys.stdout.flush()
')";
    const auto got = run(shufadd, {"reveal", "--n", "40", "--json", path("r.json"), "--svg", path("r.svg"), "--",
                                   script("routine", python)});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto doc = nlohmann::json::parse(read(path("r.json")));
    EXPECT_EQ(doc["outputs"], 2);
    ASSERT_EQ(doc["groups"].size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& group = doc["groups"][k];
        EXPECT_EQ(group["outputs"], nlohmann::json::array({k}));
        EXPECT_EQ(group["support"].size(), 40u);
        EXPECT_EQ(group["verdict"], "tree");
        ASSERT_EQ(group["additions"].size(), 39u);
        // In order, the first addition is 0 + 1; in reverse, 39 + 38 (operands in either order).
        auto first = group["additions"][0].get<std::vector<int>>();
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first, (k == 0 ? std::vector<int>{0, 1} : std::vector<int>{38, 39}));
    }
    EXPECT_NE(got.out.find("outputs      2 totals per request, 2 groups revealed alike\n"
                           "outputs 0, over every value:\n  verdict      tree\n"),
              std::string::npos)
        << got.out;
    EXPECT_NE(got.out.find("reverse order"), std::string::npos) << got.out;
    EXPECT_EQ(read(path("r.svg")).rfind("<svg", 0), 0u);
}

// A tree as the signatures of its sums: for each addition, the count of values under it and the
// sum of a random key per value (mod 2^64), sorted. Two trees of the same sums have the same.
using sum_signatures = std::vector<std::pair<std::int64_t, std::uint64_t>>;

// Returns the key of value v: a splitmix64 step of v.
std::uint64_t value_key(std::uint64_t v) {
    std::uint64_t z = v * 0x9e3779b97f4a7c15 + 0x9e3779b97f4a7c15;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

// Collects the sums a routine's rule makes, each operand a (count, key sum) pair.
struct sums_made {
    sum_signatures sums;
    std::pair<std::int64_t, std::uint64_t> add(std::pair<std::int64_t, std::uint64_t> a,
                                               std::pair<std::int64_t, std::uint64_t> b) {
        sums.emplace_back(a.first + b.first, a.second + b.second);
        return sums.back();
    }
    sum_signatures sorted() {
        std::sort(sums.begin(), sums.end());
        return sums;
    }
};

// Returns value v as an operand.
std::pair<std::int64_t, std::uint64_t> leaf(std::int64_t v) { return {1, value_key(static_cast<std::uint64_t>(v))}; }

// Returns the sums of one running total over values first … last − 1 (step ±1).
sum_signatures chain(std::int64_t n, bool reverse) {
    sums_made made;
    auto total = leaf(reverse ? n - 1 : 0);
    for (std::int64_t k = 1; k < n; ++k) total = made.add(total, leaf(reverse ? n - 1 - k : k));
    return made.sorted();
}

// Returns the sums of four interleaved totals (value i into total i mod 4) combined in order.
sum_signatures four_lanes(std::int64_t n) {
    sums_made made;
    std::vector<std::pair<std::int64_t, std::uint64_t>> lane;
    for (std::int64_t i = 0; i < n; ++i) {
        if (i < 4) {
            lane.push_back(leaf(i));
        } else {
            lane[i % 4] = made.add(lane[i % 4], leaf(i));
        }
    }
    auto total = lane[0];
    for (std::size_t k = 1; k < lane.size(); ++k) total = made.add(total, lane[k]);
    return made.sorted();
}

// Adds values first … first + count − 1 as numpy's pairwise sum does; returns the total.
std::pair<std::int64_t, std::uint64_t> pairwise(sums_made& made, std::int64_t first, std::int64_t count) {
    constexpr std::int64_t unroll = 8, block = 128;  // numpy's eight accumulators and its block
    if (count < unroll) {
        auto total = leaf(first);
        for (std::int64_t k = 1; k < count; ++k) total = made.add(total, leaf(first + k));
        return total;
    }
    if (count <= block) {
        std::vector<std::pair<std::int64_t, std::uint64_t>> r;
        for (std::int64_t j = 0; j < unroll; ++j) r.push_back(leaf(first + j));
        const std::int64_t whole = count - count % unroll;
        for (std::int64_t i = unroll; i < whole; i += unroll) {
            for (std::int64_t j = 0; j < unroll; ++j) r[j] = made.add(r[j], leaf(first + i + j));
        }
        auto total = made.add(made.add(made.add(r[0], r[1]), made.add(r[2], r[3])),
                              made.add(made.add(r[4], r[5]), made.add(r[6], r[7])));
        for (std::int64_t i = whole; i < count; ++i) total = made.add(total, leaf(first + i));
        return total;
    }
    std::int64_t half = count / 2;
    half -= half % unroll;
    return made.add(pairwise(made, first, half), pairwise(made, first + half, count - half));
}

// Returns the sums of numpy's pairwise sum of n values.
sum_signatures numpy_pairwise(std::int64_t n) {
    sums_made made;
    pairwise(made, 0, n);
    return made.sorted();
}

// Returns the signatures of the additions of a revealed tree of n values (JSON operand pairs).
sum_signatures revealed_sums(const nlohmann::json& additions, std::int64_t n) {
    std::vector<std::pair<std::int64_t, std::uint64_t>> node;
    for (std::int64_t v = 0; v < n; ++v) node.push_back(leaf(v));
    sums_made made;
    for (const auto& pair : additions) {
        const auto a = pair[0].get<std::int64_t>(), b = pair[1].get<std::int64_t>();
        node.push_back(made.add(node[static_cast<std::size_t>(a)], node[static_cast<std::size_t>(b)]));
    }
    return made.sorted();
}

// Returns whether python can import module.
bool python_has(const std::string& python, const std::string& module) {
    return !python.empty() && run(python, {"-c", "import " + module}).status == 0;
}

// Routines in every values' format, through the C and the Python adapters: each revealed as a
// tree with the accumulator its additions round to, the tree (where the routine's rule is known)
// the one its rule makes, built here. Python rows are left out where numpy or torch is missing.
TEST_F(RevealCommand, RevealsRoutinesInEachFormatWithTheirAccumulators) {
    const std::string python = SHUFADD_NUMPY_PYTHON, serve_py = SHUFADD_PYTHON_ADAPTER;
    const struct {
        std::vector<std::string> command;
        std::string format, n, accumulator;
        std::function<sum_signatures(std::int64_t)> rule;  // none: not modelled, only the verdict asserted
        std::string module = "";                           // the Python module needed, if any
    } cases[] = {
        {{adapters + "/serve_binary32_loop"}, "binary32", "3000", "binary32", [](auto n) { return chain(n, false); }},
        {{adapters + "/serve_binary32_in_double"},
         "binary32",
         "3000",
         "binary64",
         [](auto n) { return chain(n, false); }},
        {{adapters + "/serve_bfloat16_loop"}, "bfloat16", "258", "bfloat16", [](auto n) { return chain(n, false); }},
        {{adapters + "/serve_bfloat16_reverse_in_float"},
         "bfloat16",
         "200",
         "binary32",
         [](auto n) { return chain(n, true); }},
        {{adapters + "/serve_binary16_loop"}, "binary16", "2050", "binary16", [](auto n) { return chain(n, false); }},
        {{adapters + "/serve_binary16_lanes_in_float"}, "binary16", "1001", "binary32", four_lanes},
        {{adapters + "/serve_long_double_loop"},
         "binary64",
         "5000",
         "x87-extended",
         [](auto n) { return chain(n, false); }},
        {{adapters + "/serve_long_double_answer"},
         "binary64",
         "1000",
         "x87-extended",
         [](auto n) { return chain(n, false); }},
        {{python, serve_py, "--dtype", "float32", "numpy.sum"},
         "binary32",
         "3000",
         "binary32",
         numpy_pairwise,
         "numpy"},
        {{python, serve_py, "--dtype", "float16", "numpy.sum"},
         "binary16",
         "2050",
         "binary32",
         numpy_pairwise,
         "numpy"},
        {{python, serve_py, "--dtype", "float32", "sum"},
         "binary32",
         "1000",
         "binary64",
         [](auto n) { return chain(n, false); },
         "numpy"},
        {{python, serve_py, "--dtype", "float32", "torch.sum"}, "binary32", "10000", "binary32", {}, "torch"},
        {{python, serve_py, "--dtype", "bfloat16", "torch.sum"}, "bfloat16", "258", "binary32", {}, "torch"},
    };
    const bool have_numpy = python_has(python, "numpy"), have_torch = have_numpy && python_has(python, "torch");
    setenv("OPENBLAS_NUM_THREADS", "1", 1);  // one thread's tree, the same from run to run
    for (const auto& c : cases) {
        const std::string name = c.command.back() + " (" + c.format + ")";
        if ((c.module == "numpy" && !have_numpy) || (c.module == "torch" && !have_torch)) continue;
        if (c.module.empty() && access(c.command.front().c_str(), X_OK) != 0) continue;  // not built here
        std::vector<std::string> args = {"reveal", "--format", c.format, "--n", c.n, "--json", path("r.json"), "--"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const auto got = run(shufadd, args);
        ASSERT_EQ(got.status, 0) << name << ": " << got.err;
        const auto doc = nlohmann::json::parse(read(path("r.json")));
        EXPECT_EQ(doc["verdict"], "tree") << name << ": " << doc["description"];
        EXPECT_EQ(doc["format"], c.format) << name;
        EXPECT_EQ(doc["accumulator"], c.accumulator) << name;
        EXPECT_NE(got.out.find("accumulator  " + c.accumulator + "\n"), std::string::npos) << name << ": " << got.out;
        const std::int64_t n = std::stoll(c.n);
        if (c.rule) {
            EXPECT_TRUE(revealed_sums(doc["additions"], n) == c.rule(n)) << name;
        }
    }
}

// Returns the value indices among the operands of an addition of a revealed tree's JSON (the
// operands below n are values).
std::vector<std::int64_t> values_added(const nlohmann::json& addition, std::int64_t n) {
    std::vector<std::int64_t> values;
    for (const auto& operand : addition) {
        if (operand.get<std::int64_t>() < n) values.push_back(operand.get<std::int64_t>());
    }
    return values;
}

// Dot products whose way of adding products is known from their source: the strict loop rounds
// each product, fma() fuses each, four fma() lanes with a tail of rounded products mix both; a
// row block of three dot products fuses in two rows and rounds in the last. Each addition said
// to fuse (or round) is checked against the values it adds: a lane's fused, the tail's rounded.
TEST_F(RevealCommand, RevealsHowADotProductAddsItsProducts) {
    const struct {
        std::string adapter, format, n;
        nlohmann::json fused;        // fused_multiply_add of the one output
        std::int64_t tail_from = 0;  // "mixed": values from here on are the rounded tail's
        nlohmann::json rounded_to = nullptr;
        std::string words = "strict order";  // in the description of the tree revealed
    } cases[] = {
        {"serve_dot_strict", "binary64", "1000", false, 0, "binary64"},
        {"serve_dot_fma", "binary64", "1000", true},
        {"serve_dot_fma", "binary64", "2", true},
        {"serve_dot_binary32_fma", "binary32", "500", true},
        {"serve_dot_fma_lanes", "binary64", "103", "mixed", 100, "binary64", "value i to sum i mod 4"},
        {"serve_dot_fma_lanes", "binary64", "64", true, 0, nullptr, "value i to sum i mod 4"},  // no tail: all fused
        // From 65536 values on a sample is probed: the first and last 256 additions of a
        // product (the tail's among them) and 2048 drawn at random.
        {"serve_dot_fma_lanes", "binary64", "65539", "mixed", 65536, "binary64", "value i to sum i mod 4"},
        // Binary32 products in a binary64 total: exact there, so fused or not is one total; or
        // rounded to binary32 first.
        {"serve_dot_binary32_in_double", "binary32", "500", nullptr},
        {"serve_dot_binary32_rounded_in_double", "binary32", "500", false, 0, "binary32"},
    };
    for (const auto& c : cases) {
        const std::string name = c.adapter + " at " + c.n;
        const auto got = run(shufadd, {"reveal", "--products", "--format", c.format, "--n", c.n, "--json",
                                       path("r.json"), "--", adapters + "/" + c.adapter});
        ASSERT_EQ(got.status, 0) << name << ": " << got.err;
        const auto doc = nlohmann::json::parse(read(path("r.json")));
        const std::int64_t n = std::stoll(c.n);
        ASSERT_EQ(doc["verdict"], "tree") << name;
        if (n > 2) {
            EXPECT_NE(doc["description"].get<std::string>().find(c.words), std::string::npos)
                << name << ": " << doc["description"];
        }
        EXPECT_EQ(doc["fused_multiply_add"], c.fused) << name;
        const auto& p = doc["products"];
        EXPECT_EQ(p["mismatched"], 0) << name;
        EXPECT_GT(p["weighted_requests"].get<int>(), 0) << name;
        EXPECT_TRUE(p["unexplained"].is_null()) << name;
        EXPECT_EQ(p["rounded_to"], c.rounded_to) << name;
        // Every addition of a value's product is either fused or rounded first, unless no total tells.
        std::size_t with_value = 0;
        for (const auto& addition : doc["additions"]) with_value += values_added(addition, n).empty() ? 0 : 1;
        const std::size_t probed = p["sampled"] ? 256 + 256 + 2048 : with_value;
        EXPECT_EQ(p["additions_of_products"], with_value) << name;
        EXPECT_EQ(p["fused_additions"].size() + p["rounded_additions"].size(), c.fused.is_null() ? 0 : probed) << name;
        for (const auto& [kind, fused] : {std::pair{"fused_additions", true}, std::pair{"rounded_additions", false}}) {
            for (const auto& k : p[kind]) {
                const auto values = values_added(doc["additions"][k.get<std::size_t>()], n);
                ASSERT_FALSE(values.empty()) << name << ": addition " << k;
                const bool tail = c.tail_from > 0 && values.back() >= c.tail_from;
                const bool expected = c.fused == "mixed" ? !tail : c.fused == true;
                EXPECT_EQ(fused, expected)
                    << name << ": addition " << k << " " << doc["additions"][k.get<std::size_t>()];
            }
        }
        const std::string line =
            "products     " + (c.fused.is_null()            ? std::string("undetermined: ")
                               : c.fused == "mixed"         ? std::string("mixed: fused at additions ")
                               : c.fused == true            ? std::string("fused into the addition")
                               : c.rounded_to == "binary32" ? std::string("rounded to binary32 before each addition")
                                                            : std::string("rounded before each addition"));
        EXPECT_NE(got.out.find(line), std::string::npos) << name << ": " << got.out;
    }
    // Three rows of products over every third value: two fuse, the last rounds.
    const auto got = run(
        shufadd, {"reveal", "--products", "--n", "30", "--json", path("r.json"), "--", adapters + "/serve_dot_rows"});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto doc = nlohmann::json::parse(read(path("r.json")));
    ASSERT_EQ(doc["groups"].size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& group = doc["groups"][k];
        EXPECT_EQ(group["outputs"], nlohmann::json::array({k}));
        EXPECT_EQ(group["support"].front(), k);
        EXPECT_EQ(group["fused_multiply_add"], k < 2) << k;
    }
}

// A routine that reads a weighted item but drops the weight adds no product either way: the probes
// and the random weights say so, and no answer is given for fused_multiply_add.
TEST_F(RevealCommand, ARoutineThatDropsTheWeightsIsNeitherFusedNorRounded) {
    const std::string python = R"(exec python3 -c '
import struct, sys
for line in sys.stdin:
    words = line.split()
    values, fill = {}, 1.0
    for item in words[1:]:
        index, text = item.split("=")
        value = struct.unpack(">d", bytes.fromhex(text.split("*")[0]))[0]
        if index == "*":
            fill = value
        else:
            values[int(index)] = value
    total = 0.0
    for i in range(int(words[0])):
        total += values.get(i, fill)
    sys.stdout.write(struct.pack(">d", total).hex() + "\n")
    sys.stdout.flush()
')";
    const auto got =
        run(shufadd, {"reveal", "--products", "--n", "20", "--json", path("r.json"), "--", script("routine", python)});
    ASSERT_EQ(got.status, 0) << got.err;
    const auto doc = nlohmann::json::parse(read(path("r.json")));
    EXPECT_EQ(doc["verdict"], "tree");
    EXPECT_TRUE(doc["fused_multiply_add"].is_null());
    EXPECT_FALSE(doc["products"]["unexplained"].is_null());
    EXPECT_EQ(doc["products"]["mismatched"], doc["products"]["weighted_requests"]);
    EXPECT_NE(got.out.find("products     neither fused nor rounded first: "), std::string::npos) << got.out;
}

// Without --products nothing asks for weights, and the verdict says nothing of products; with it,
// a routine that takes no weights refuses the first weighted request, and reveal says so.
TEST_F(RevealCommand, AWeightTheRoutineCannotTakeIsItsRefusal) {
    const std::string strict = adapters + "/serve_strict_loop";
    const auto plain = run(shufadd, {"reveal", "--n", "50", "--json", path("r.json"), "--", strict});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto doc = nlohmann::json::parse(read(path("r.json")));
    EXPECT_FALSE(doc.contains("fused_multiply_add"));
    EXPECT_FALSE(doc.contains("products"));
    EXPECT_EQ(plain.out.find("products"), std::string::npos) << plain.out;
    const auto got = run(shufadd, {"reveal", "--products", "--n", "50", "--", strict});
    expect_refused(got, 1, "before answering request 1;", "weights refused at once");
    EXPECT_NE(got.err.find("serve_strict_loop: request 1: index 0 has a weight"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("has a weight (INDEX=HEX*HEX), and this routine takes none"), std::string::npos) << got.err;
    EXPECT_NE(got.err.find("ended with status 1"), std::string::npos) << got.err;
    // A scan reveals many routines' trees: --products is refused before any work.
    const auto scan = run(shufadd, {"reveal", "--products", "--n", "10,20", "--", strict});
    expect_refused(scan, 2, "--products", "--products in a scan");
}

// A routine that cannot take a request's "*=" item (an adapter older than the item) refuses it,
// and reveal reports that refusal as the routine's.
TEST_F(RevealCommand, AnItemTheRoutineCannotTakeIsItsRefusal) {
    const std::string old = script("routine",
                                   "while read line; do case \"$line\" in *'*='*) echo \"old: request: cannot read "
                                   "'*=' in $line\" >&2; exit 1;; esac; echo 3c00; done");
    const auto got = run(shufadd, {"reveal", "--format", "binary16", "--n", "100", "--", old});
    expect_refused(got, 1, "old: request: cannot read '*=' in 100 *=0001", "*= refused");
    EXPECT_NE(got.err.find("ended with status 1"), std::string::npos) << got.err;
}

TEST_F(RevealCommand, RefusesABadCommandLineBeforeAnyWork) {
    const std::string strict = adapters + "/serve_strict_loop";
    std::ofstream(path("data.txt")) << "not a program\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string words;
    } cases[] = {
        {{"reveal"}, 2, "shufadd reveal: no COMMAND given\n"},
        {{"reveal", "--bogus", "--", strict}, 2, "shufadd reveal: unknown option --bogus\n"},
        {{"reveal", "--n", "1", "--", strict}, 2, "--n: 1 is not a number of values from 2 to 67108864"},
        {{"reveal", "--n", "ten", "--", strict}, 2, "--n: ten is not"},
        {{"reveal", "--n", "-5", "--", strict}, 2, "--n: -5 is not"},
        {{"reveal", "--n", "67108865", "--", strict}, 2, "absorbed"},
        {{"reveal", "--n", "99999999999999999999999", "--", strict}, 2, "--n"},
        {{"reveal", "--timeout", "0", "--", strict}, 2, "--timeout"},
        {{"reveal", "--format", "binary128", "--", strict},
         2,
         "--format: binary128 is not a format of values: binary64, binary32, binary16 or bfloat16"},
        {{"reveal", "--format", "x87-extended", "--", strict}, 2, "--format: x87-extended is not a format of values"},
        {{"reveal", "--format", "binary16", "--n", "16387", "--", strict},
         2,
         "--n: 16387 is not a number of binary16 values from 2 to 16386 (beyond it, counts of the unit 2^-24 above "
         "2^14 are no longer absorbed beside ±2^15 in binary32; 2050 when added in binary16)"},
        {{"reveal", "--format", "bfloat16", "--n", "16777219", "--", strict}, 2, "from 2 to 16777218"},
        {{"reveal", "--json", path("missing/r.json"), "--", strict}, 1, "missing/r.json"},
        {{"reveal", "--svg", path("missing/r.svg"), "--", strict}, 1, "missing/r.svg"},
        {{"reveal", "--json", strict, "--", strict}, 2, "is the routine's program"},
        {{"reveal", "--json", path("same"), "--svg", path("same"), "--", strict}, 2, "name the same file"},
        {{"reveal", "--", path("no-such-program")},
         1,
         "cannot run " + path("no-such-program") + ": No such file or directory"},
        {{"reveal", "--", path("data.txt")}, 1, "cannot run"},
        {{"reveal", "--", "no-such-command-anywhere"}, 1, "not found in PATH"},
    };
    for (const auto& c : cases) {
        expect_refused(run(shufadd, c.args), c.status, c.words, c.args.size() > 1 ? c.args[1] : "reveal");
        EXPECT_EQ(files(), std::vector<std::string>{"data.txt"}) << "left behind by " << c.args.back();
    }
}

// An output that is a file the routine's command names among its arguments (a script, a data
// file), in any spelling, is refused before any work and left as it was, byte for byte.
TEST_F(RevealCommand, RefusesAnOutputThatTheCommandNamesAmongItsArguments) {
    const std::string script_text = "while read x; do echo 40c3880000000000; done\n";
    std::ofstream(path("serve.sh")) << script_text;
    std::ofstream(path("data.txt")) << "kept\n";
    ASSERT_EQ(link(path("serve.sh").c_str(), path("hard").c_str()), 0);
    const std::vector<std::string> before = files();
    const struct {
        std::vector<std::string> args;
        std::string words;
    } cases[] = {
        {{"--json", path("serve.sh"), "--", "/bin/sh", path("serve.sh")},
         "--json " + path("serve.sh") + ": is the routine's argument 1 (" + path("serve.sh") + ")"},
        {{"--svg", path("hard"), "--", "/bin/sh", path("serve.sh")},
         "--svg " + path("hard") + ": is the routine's argument 1"},
        {{"--json", path("r.json"), "--svg", path("data.txt"), "--", "/bin/sh", "-c", "exec sh \"$1\"", "sh",
          path("serve.sh"), path("data.txt")},
         "--svg " + path("data.txt") + ": is the routine's argument 5"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"reveal", "--n", "8"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expect_refused(run(shufadd, args), 2, c.words, c.args[1]);
        EXPECT_EQ(read(path("serve.sh")), script_text) << c.args[1];
        EXPECT_EQ(read(path("data.txt")), "kept\n") << c.args[1];
        EXPECT_EQ(files(), before) << c.args[1];
    }
}

// When one output cannot be written, neither replaces its file, and the verdict reached is still
// printed, the output's failure after it on one line and status 1.
TEST_F(RevealCommand, AnOutputThatCannotBeWrittenReplacesNeitherYetTheVerdictIsPrinted) {
    const std::string full = "/dev/full";  // a device whose every write fails: no space left
    struct stat st {};
    if (stat(full.c_str(), &st) != 0) GTEST_SKIP() << full << " is not on this system";
    const struct {
        std::string failing, kept;  // the option given /dev/full, the one given a regular file
    } cases[] = {{"--svg", "--json"}, {"--json", "--svg"}};
    for (const auto& c : cases) {
        std::ofstream(path("kept")) << "old\n";
        const auto got = run(shufadd, {"reveal", "--n", "8", c.failing, full, c.kept, path("kept"), "--",
                                       adapters + "/serve_strict_loop"});
        EXPECT_EQ(got.status, 1) << c.failing << ": " << got.err;
        EXPECT_NE(got.out.find("verdict      tree\n"), std::string::npos) << c.failing << ": " << got.out;
        EXPECT_EQ(got.err, "shufadd reveal: " + c.failing + " " + full + ": cannot write: No space left on device\n");
        EXPECT_EQ(read(path("kept")), "old\n") << c.failing;
        EXPECT_EQ(files(), std::vector<std::string>{"kept"}) << c.failing;
    }
}

// The SVG is renamed into place before the JSON: when the JSON's rename fails (its file made a
// folder while the routine ran), the message says the SVG was already replaced.
TEST_F(RevealCommand, ARenameFailingAfterAnotherSaysWhatWasReplaced) {
    std::ofstream(path("r.json")) << "old\n";
    std::ofstream(path("r.svg")) << "old\n";
    const std::string routine = script("routine", "rm \"" + path("r.json") + "\" && mkdir \"" + path("r.json") +
                                                      "\" && exec \"" + adapters + "/serve_strict_loop\"");
    const auto got =
        run(shufadd, {"reveal", "--n", "8", "--json", path("r.json"), "--svg", path("r.svg"), "--", routine});
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_NE(got.out.find("verdict      tree\n"), std::string::npos) << got.out;
    EXPECT_EQ(got.err, "shufadd reveal: --json " + path("r.json") +
                           ": cannot rename into place: Is a directory; --svg " + path("r.svg") +
                           " was already replaced by this run\n");
    EXPECT_EQ(read(path("r.svg")).rfind("<svg", 0), 0u);
    EXPECT_EQ(files(), (std::vector<std::string>{"r.json", "r.svg", "routine"}));
}

// Hostile routines (tests/hostile_routine.c): none is reported a tree but the honest ones. Each
// verdict is the one its misbehaviour deserves: a routine whose answers change, however rarely,
// is nondeterministic; one whose answers fit no tree, or whose totals its tree does not give,
// is not a tree; one that answers out of order breaks the protocol (status 1, the request named).
TEST_F(RevealCommand, HostileRoutinesGetTheVerdictTheyDeserve) {
    const struct {
        std::vector<std::string> mode;
        std::string n, verdict, words;
    } cases[] = {
        {{"strict"}, "3", "tree", ""},  // described as any order of its tree may be
        {{"strict"}, "1000", "tree", "strict order"},
        // Its first answers, strict order, contradict the reverse order the later ones show.
        {{"switch", "40"}, "1000", "nondeterministic", "at two moments of the run"},
        {{"switch", "40"}, "100", "nondeterministic", ""},
        // On three values most masked and random sums are strict order's; not all.
        {{"kahan"}, "3", "not-a-tree", "other totals"},
        // The masked answers with value 0 at −M are reverse order's: both ways round disagree.
        {{"sign"}, "3", "not-a-tree: contradicting", "disagree with that tree, and asked again they did not change"},
        {{"sign"}, "4", "not-a-tree: contradicting", "asked again they did not change"},
        // Reverse order on one ordinary value in 16 (its lowest bits): the requests of like
        // magnitude added on few values show it; two values have one tree whatever the order.
        {{"lowbits"}, "3", "not-a-tree", "other totals"},
        {{"lowbits"}, "5", "not-a-tree", "other totals"},
        {{"lowbits"}, "2", "tree", ""},
        // One call in 1000 in reverse order: the answer it spoiled, asked again, is another.
        {{"rare", "1000"}, "1000", "nondeterministic", "gave 2 different answers"},
        // −0.0 is no count of ones: no binary64 tree gives it.
        {{"negzero"}, "10", "not-a-tree: contradicting", "answered 8000000000000000, not a count of ones"},
        {{"negzero"}, "1000", "not-a-tree: contradicting", "answered 8000000000000000, not a count of ones"},
        // Three chunks added in the order their threads finish, as libgomp does.
        {{"threads", "3"}, "6", "nondeterministic", ""},
        {{"threads", "3"}, "10", "nondeterministic", ""},
        {{"threads", "3"}, "1000", "nondeterministic", ""},
        // Its answers change only when a request comes again later, not right after itself.
        {{"again"}, "10", "nondeterministic", "different answers"},
        {{"again"}, "1000", "nondeterministic", "different answers"},
        // A strict loop but for two values added the other way round: a tree, and not the loop's.
        {{"swapped", "500"}, "1000", "tree", "a tree of no shape named here"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"reveal", "--n", c.n, "--json", path("r.json"), "--", hostile};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        const std::string name = c.mode.front() + " at " + c.n;
        const auto got = run(shufadd, args);
        ASSERT_EQ(got.status, 0) << name << ": " << got.err;
        EXPECT_EQ(got.out.rfind("verdict      " + c.verdict + (c.verdict == "tree" ? "\n" : ""), 0), 0u)
            << name << ": " << got.out;
        const auto doc = nlohmann::json::parse(read(path("r.json")));
        EXPECT_NE(doc["description"].get<std::string>().find(c.words), std::string::npos) << name << ": " << got.out;
        EXPECT_EQ(doc["additions"].is_null() || doc["additions"].empty(), c.verdict != "tree") << name;
    }
    for (const std::string n : {"10", "1000"}) {
        const auto got = run(shufadd, {"reveal", "--n", n, "--", hostile, "reorder"});
        expect_refused(got, 1, "its answers are out of order", "reorder at " + n);
        EXPECT_NE(got.err.find("shufadd reveal: " + hostile + ": answered request "), std::string::npos) << got.err;
    }
}

// A routine that does not keep the protocol fails the run, naming the request and what it did.
TEST_F(RevealCommand, ARoutineThatBreaksTheProtocolFailsNamingTheRequest) {
    // A routine that hangs is given a second; the others as long as a loaded machine needs
    // to start a shell, so that each fails for its own fault, not for the time.
    const std::string hangs = "1", ample = "60";
    const struct {
        std::string name, body, timeout, words;
    } cases[] = {
        {"reads nothing", "exec sleep 30", hangs, "request 1"},
        {"answers before reading", "echo 3ff0000000000000; exec sleep 30", hangs, "request"},
        {"crashes", "read x; kill -SEGV $$", ample, "request 1"},
        {"ends without answering", "read x; exit 0", ample, "request 1"},
        {"answers in upper case", "while read x; do echo 40C3880000000000; done", ample, "upper-case"},
        {"answers with words", "while read x; do echo hello; done", ample,
         "printed \"hello\" where its answer to request 1 was due"},
        {"answers twice", "while read x; do echo 40c3880000000000; echo 40c3880000000000; done", ample, "request"},
        {"answers narrower than its values", "while read x; do echo 40400000; done", ample,
         "printed \"40400000\" where its answer to request 1 was due: 8 digits, a binary32 answer: narrower than "
         "the binary64 values"},
        {"answers in two widths", "read x; echo 40c3880000000000; while read x; do echo 400cc350000000000000; done",
         ample, "its answer to request 2 was due: 20 digits where the answers before it had 16 (binary64)"},
    };
    for (const auto& c : cases) {
        const auto got =
            run(shufadd, {"reveal", "--timeout", c.timeout, "--json", path("r.json"), "--", script("routine", c.body)});
        expect_refused(got, 1, c.words, c.name);
        EXPECT_EQ(files(), std::vector<std::string>{"routine"}) << c.name;
    }
}

// Progress is shown on standard error when asked for (on a terminal by default): one line
// rewritten in place, naming reveal's step, and ended before the verdict; never otherwise.
TEST_F(RevealCommand, ShowsItsProgressWhenAskedAndOnlyThen) {
    const std::string strict = adapters + "/serve_strict_loop";
    const struct {
        std::vector<std::string> progress;
        bool shown;
    } cases[] = {{{}, false}, {{"--progress", "never"}, false}, {{"--progress", "always"}, true}};
    for (const auto& c : cases) {
        std::vector<std::string> args{"reveal", "--n", "1000"};
        args.insert(args.end(), c.progress.begin(), c.progress.end());
        args.insert(args.end(), {"--", strict});
        const auto got = run(shufadd, args);
        ASSERT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out.rfind("verdict      tree\n", 0), 0u) << got.out;
        if (!c.shown) {
            EXPECT_EQ(got.err, "") << c.progress.size();
            continue;
        }
        EXPECT_EQ(got.err.rfind("\rshufadd: checking masked pairs", 0), 0u) << got.err;
        EXPECT_EQ(got.err.back(), '\n') << got.err;
        EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << got.err;
    }
    expect_refused(run(shufadd, {"reveal", "--progress", "sometimes", "--", strict}), 2,
                   "--progress: \"sometimes\" is not one of auto, never or always", "a bad --progress");
}

// Each answer may take --timeout plus 10 s per million values: a routine that answers its
// first request after 1.2 s is not hung under --timeout 1 at 200,000 values (it then ends).
TEST_F(RevealCommand, TheTimeLimitOfAnAnswerGrowsWithN) {
    const std::string slow = script("routine", "read x; sleep 1.2; echo 0000000000000000; exit 0");
    const struct {
        std::string n, words;
    } cases[] = {{"10000", "no answer to request 1 within 1.1 s"}, {"200000", "before answering request 2"}};
    for (const auto& c : cases) {
        expect_refused(run(shufadd, {"reveal", "--timeout", "1", "--n", c.n, "--", slow}), 1, c.words, c.n);
    }
}

// What a misbehaving routine printed is shown as it was, escaped: a line that is no answer, a
// byte-order mark, a line on standard error alone, and the end of its standard error, where its
// reason is.
TEST_F(RevealCommand, WhatAMisbehavingRoutinePrintedIsShownAsItWas) {
    const std::string hangs = "1", ample = "60";  // as in the test above
    const std::string zeros(389, '0');            // the last of 500, with "\nthe reason": 400 characters
    const struct {
        std::string name, body, timeout, reason;
    } cases[] = {
        {"a banner", "read x; echo hello; while read x; do echo 3ff0000000000000; done", ample,
         "printed \"hello\" where its answer to request 1 was due: not a sum's 16 lower-case hexadecimal digits: 5 "
         "characters, the width of no answer (16 binary64, 20 x87-extended)"},
        {"a byte-order mark", "while read x; do printf '\\357\\273\\2773ff0000000000000\\n'; done", ample,
         "printed \"\\u{feff}3ff0000000000000\" where its answer to request 1 was due: a byte-order mark before its "
         "digits"},
        {"its answer on standard error", "read x; echo 3ff0000000000000 >&2; exec sleep 30", hangs,
         "no answer to request 1 within 1.1 s (it hangs, or does not read its input); it wrote nothing on standard "
         "output; on standard error: \"3ff0000000000000\""},
        {"its reason after other lines",
         "read x; for i in 1 2 3 4 5; do echo \"step $i\" >&2; done; echo 'cannot sum: out of memory' >&2; exit 3",
         ample,
         "ended with status 3 before answering request 1; it wrote nothing on standard output; on standard error: "
         "\"step 4\\nstep 5\\ncannot sum: out of memory\""},
        {"its reason after a long line", "read x; printf '%0500d\\n' 0 >&2; echo 'the reason' >&2; exit 3", ample,
         "ended with status 3 before answering request 1; it wrote nothing on standard output; on standard error: "
         "\"…" +
             zeros + "\\nthe reason\""},
        {"its reason after an answer", "read x; echo 3ff0000000000000; read x; echo boom >&2; exit 4", ample,
         "ended with status 4 before answering request 2; its standard error: \"boom\""},
    };
    for (const auto& c : cases) {
        const std::string routine = script("routine", c.body);
        const auto got = run(shufadd, {"reveal", "--timeout", c.timeout, "--", routine});
        EXPECT_EQ(got.status, 1) << c.name;
        EXPECT_EQ(got.err, "shufadd reveal: " + routine + ": " + c.reason + "\n") << c.name;
        EXPECT_EQ(got.out, "") << c.name;
    }
}

}  // namespace
