// Revealed trees as evaluations: shufadd model --tree and shufadd explain --tree with the trees
// reveal finds in the shipped adapters' routines, against the lines the probe programs print, the
// golden lines and the independent simulation's; and every tree file they refuse.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "golden/golden_lines.h"
#include "process/process.h"
#include "reference/reference.h"
#include "tests/shape_golden_lines.h"
#include "tests/sweep_files.h"

namespace {

using shufadd::process::outcome;
using shufadd::process::run;
using testing_support::expect_refused;
using testing_support::read;

const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string adapters = SHUFADD_ADAPTERS_DIR;
const std::string plain = SHUFADD_PLAIN_PATH;
const std::string unrolled = SHUFADD_UNROLLED_PATH;
const std::string relaxed = SHUFADD_RELAXED_PATH;

// The seed explain runs first, where a program that differs from a tree is first seen to.
constexpr std::int32_t first_explain_seed = 92;

// Returns the report line of bits: 16 lower-case hexadecimal digits, no newline.
std::string hex(std::uint64_t bits) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// Returns the independent model's total of the values in seed's visiting order, added one by
// one from the last to the first (backwards) or from the first (forwards), from table.
std::uint64_t in_order(std::int32_t seed, const std::vector<double>& table, bool backwards) {
    const auto order = reference::shuffled(seed);
    double total = 0.0;
    if (backwards) {
        for (auto i = order.rbegin(); i != order.rend(); ++i) total += table[*i];
    } else {
        for (const int i : order) total += table[i];
    }
    return reference::bits_as<std::uint64_t>(total);
}

// A fresh folder with the trees of the adapters' routines revealed into it.
class TreeEvaluation : public testing_support::SweepFiles {
protected:
    // Returns the file of the tree reveal finds in the adapter's routine over n values.
    std::string revealed(const std::string& adapter, const std::string& n = "10000") {
        const std::string file = path(adapter + "_" + n + ".json");
        const auto got = run(shufadd, {"reveal", "--n", n, "--json", file, "--", adapters + "/" + adapter});
        EXPECT_EQ(got.status, 0) << adapter << ": " << got.err;
        return file;
    }

    // Returns the lines model --tree prints for seeds, with the arguments before them.
    static std::vector<std::string> model_lines(std::vector<std::string> arguments,
                                                const std::vector<std::int32_t>& seeds) {
        arguments.insert(arguments.begin(), "model");
        for (const std::int32_t seed : seeds) arguments.push_back(std::to_string(seed));
        const auto got = run(shufadd, arguments);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.err, "");
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = got.out.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(got.out.substr(at, end - at));
        return lines;
    }

    // Writes doc into the folder as name; returns its path.
    std::string written(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
        return path(name);
    }
};

// The strict loop's tree is the strict evaluation: the golden strict lines with the values
// divided (by default and with --scaling div), the independent model's in-order sums of the
// multiplied values with --scaling rcp. Fields reveal may add are left unread.
TEST_F(TreeEvaluation, StrictLoopsTreeGivesTheStrictLines) {
    const std::string tree = revealed("serve_strict_loop");
    auto doc = nlohmann::json::parse(read(tree));
    doc["formats"] = {"binary64"};
    doc["accumulator"] = "binary64";
    doc["groups"] = nlohmann::json::array();
    const std::string added = written("added_fields.json", doc.dump());
    std::vector<std::int32_t> seeds;
    std::vector<std::string> strict, multiplied;
    for (const auto& g : shufadd::golden::lines) {
        if (*g.strict == '\0') continue;
        seeds.push_back(g.seed);
        strict.emplace_back(g.strict);
        multiplied.push_back(hex(in_order(g.seed, reference::value_tables().reciprocal, false)));
    }
    ASSERT_GE(seeds.size(), 5u);
    EXPECT_EQ(model_lines({"--tree", tree}, seeds), strict);
    EXPECT_EQ(model_lines({"--scaling", "div", "--tree", tree}, seeds), strict);
    EXPECT_EQ(model_lines({"--tree", added}, seeds), strict);
    EXPECT_EQ(model_lines({"--tree", tree, "--scaling=rcp"}, seeds), multiplied);
}

// The C adapter's pairwise sum (numpy's, over all the values at once) gives the independent
// simulation's lines of the general pairwise sum, block 128 and 8 partial sums, on every seed
// it has, under both scalings.
TEST_F(TreeEvaluation, PairwiseTreeGivesTheSimulatedLines) {
    const std::string tree = revealed("serve_pairwise");
    for (const std::string scaling : {"div", "rcp"}) {
        std::vector<std::int32_t> seeds;
        std::vector<std::string> simulated;
        for (const auto& l : shufadd::shape_golden::simulated) {
            if (l.evaluation != scaling + "-pw128x8") continue;
            seeds.push_back(l.seed);
            simulated.push_back(hex(l.bits));
        }
        ASSERT_GE(seeds.size(), 30u) << scaling;
        EXPECT_EQ(model_lines({"--tree", tree, "--scaling", scaling}, seeds), simulated) << scaling;
    }
}

// explain --tree says a program performs a tree when every line of every seed is the tree's,
// naming the scaling it found (or the one given).
TEST_F(TreeEvaluation, ExplainSaysAProgramPerformsItsTree) {
    const struct {
        std::string adapter, program;
        std::vector<std::string> options;
        std::string scaling_words;
    } cases[] = {
        {"serve_strict_loop", plain, {}, "values divided by 1000000.0"},
        {"serve_strict_loop", unrolled, {"--scaling", "div"}, "values divided by 1000000.0"},
        {"serve_interleaved4", relaxed, {}, "values multiplied by the reciprocal of 1000000"},
    };
    for (const auto& c : cases) {
        const std::string tree = revealed(c.adapter);
        std::vector<std::string> arguments{"explain", "--tree", tree};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(c.program);
        const auto got = run(shufadd, arguments);
        ASSERT_EQ(got.status, 0) << c.adapter << ": " << got.err;
        EXPECT_EQ(
            got.out.substr(0, got.out.find("\nlines")),
            "verdict      performs the tree: every line is the tree's, " + c.scaling_words + "\ntree         " + tree)
            << c.adapter << " " << c.program;
        EXPECT_NE(got.out.find(", every line the tree's in "), std::string::npos) << got.out;
    }
}

// explain --tree says a program does not perform a tree with the first seed that differs under
// each scaling tried, the program's line and the tree's: the strict program is not the reverse
// loop, the lines being the independent model's sums forwards and backwards.
TEST_F(TreeEvaluation, ExplainShowsWhereAProgramDiffersFromTheTree) {
    const std::string tree = revealed("serve_reverse_loop");
    const auto& tables = reference::value_tables();
    const std::string printed = hex(in_order(first_explain_seed, tables.divided, false));
    const std::string seed = std::to_string(first_explain_seed);
    const std::string divided = "first miss   seed " + seed + ", values divided by 1000000.0: the program printed " +
                                printed + ", the tree gives " +
                                hex(in_order(first_explain_seed, tables.divided, true)) + "\n";
    const std::string multiplied =
        "first miss   seed " + seed + ", values multiplied by the reciprocal of 1000000: the program printed " +
        printed + ", the tree gives " + hex(in_order(first_explain_seed, tables.reciprocal, true)) + "\n";
    const std::string head =
        "verdict      does not perform the tree: on some seed its line is not the tree's\n"
        "tree         " +
        tree + "\n";
    const auto both = run(shufadd, {"explain", "--tree", tree, "--json", path("v.json"), plain});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out.substr(0, both.out.find("lines")), head + divided + multiplied);
    const auto doc = nlohmann::json::parse(read(path("v.json")));
    EXPECT_EQ(doc["verdict"], "differs");
    EXPECT_TRUE(doc["scaling"].is_null());
    ASSERT_EQ(doc["first_misses"].size(), 2u);
    EXPECT_EQ(doc["first_misses"][0]["seed"], first_explain_seed);
    EXPECT_EQ(doc["first_misses"][0]["printed"], nlohmann::json::array({printed}));
    EXPECT_EQ(doc["first_misses"][1]["scaling"], "rcp");
    const auto one = run(shufadd, {"explain", "--tree", tree, "--scaling", "rcp", plain});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.substr(0, one.out.find("lines")), head + multiplied);
}

// A lines file in which one seed printed two lines (one of them the tree's) is not the tree's:
// the miss lists both.
TEST_F(TreeEvaluation, ExplainOfVaryingLinesIsNotTheTree) {
    const std::string tree = revealed("serve_strict_loop");
    const auto seeds = run(shufadd, {"explain", "--print-seeds"});
    ASSERT_EQ(seeds.status, 0);
    std::string rows;
    for (std::size_t at = 0, end; (end = seeds.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::int32_t seed = std::stoi(seeds.out.substr(at, end - at));
        rows += std::to_string(seed) + "," + hex(reference::expected_lines(seed).strict) + "\n";
    }
    const auto& seven = shufadd::golden::lines[0];
    ASSERT_EQ(seven.seed, 7);
    rows += "7," + std::string(seven.relaxed) + "\n";
    const auto got =
        run(shufadd, {"explain", "--lines", written("rows.csv", rows), "--tree", tree, "--json", path("v.json")});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.out.find("first miss   seed 7, values divided by 1000000.0: the program printed " +
                           std::string(seven.strict) + " and " + seven.relaxed + " in different runs, the tree gives " +
                           seven.strict + "\n"),
              std::string::npos)
        << got.out;
    const auto doc = nlohmann::json::parse(read(path("v.json")));
    EXPECT_EQ(doc["first_misses"][0]["printed"], nlohmann::json::array({seven.strict, seven.relaxed}));
}

// Every file that is not a tree the workload can take, refused by model and explain alike with
// one line naming the file and why, status 1; a path missing or empty, and options that do not
// go with --tree, with status 2.
TEST_F(TreeEvaluation, RefusesWhatIsNotATreeOfTheWorkload) {
    const auto strict = nlohmann::json::parse(read(revealed("serve_strict_loop")));
    const std::string small = revealed("serve_strict_loop", "100");
    // Returns the strict tree with its member key set to value.
    const auto with = [&](const std::string& key, const nlohmann::json& value) {
        auto doc = strict;
        doc[key] = value;
        return doc.dump();
    };
    // Returns the strict tree with addition k replaced by pair (or dropped, for null).
    const auto addition = [&](std::size_t k, const nlohmann::json& pair) {
        auto doc = strict;
        if (pair.is_null()) {
            doc["additions"].erase(k);
        } else {
            doc["additions"][k] = pair;
        }
        return doc.dump();
    };
    // A routine of two totals, each the strict loop over every value, as reveal writes it.
    auto group = strict;
    group["outputs"] = {0};
    group["support"] = nlohmann::json::array();
    for (int i = 0; i < 10000; ++i) group["support"].push_back(i);
    const nlohmann::json several_outputs = {{"n", 10000}, {"outputs", 2}, {"groups", {group, group}}};
    auto no_n = strict;
    no_n.erase("n");
    const std::size_t last = strict["additions"].size() - 1;
    const struct {
        std::string name, text, why;
    } files[] = {
        {"not JSON", "{\"verdict\": \"tree\",", "not JSON (a syntax error at byte 20)"},
        {"an array", "[[0, 1]]", "not a revealed tree (the JSON reveal --json writes): the document is an array"},
        {"a lines file", "7,404034a3400b88c7\n", "not JSON"},
        {"no verdict", "{\"n\": 10000, \"additions\": [[0, 1]]}", "no \"verdict\""},
        {"verdict not text", with("verdict", 1), "\"verdict\" is a number, not a text"},
        {"not a tree", with("verdict", "not-a-tree"), "the verdict is \"not-a-tree\", not \"tree\""},
        {"nondeterministic", with("verdict", "nondeterministic"), "the verdict is \"nondeterministic\""},
        {"no n", no_n.dump(), "no \"n\""},
        {"n in words", with("n", "10000"), "\"n\" is a string, not a count of values"},
        {"another N", read(small), "a tree of 100 values; the workload adds 10000"},
        {"additions not a list", with("additions", 5), "\"additions\" is a number, not a list"},
        {"no additions", with("additions", nlohmann::json::array()), "\"additions\" is empty"},
        {"fused", addition(0, {0, 1, 2}), "addition 0 adds 3 operands at once (a fused addition)"},
        {"fused last", addition(last, {0, 1, 2, 3}), "addition 9998 adds 4 operands at once"},
        {"several totals", addition(last, nullptr), "9998 additions of 10000 values leave 2 totals (several outputs)"},
        {"several outputs", several_outputs.dump(), "a routine of 2 totals per request (several outputs)"},
        {"one operand", addition(3, {0}), "addition 3 is not a pair of operands"},
        {"operand twice", addition(5, {0, 10004}), "addition 5 adds 0, already added"},
        {"later operand", addition(0, {0, 10000}), "addition 0 adds 10000, not a value or an earlier addition's sum"},
        {"negative operand", addition(0, {-1, 1}), "addition 0 adds -1, not a value"},
        {"fractional operand", addition(0, {0.5, 1}), "addition 0 adds 0.5, not a value"},
        {"too many", addition(last + 1, {1, 2}), "10000 additions for 10000 values: a tree of them has 9999"},
        {"nested deep", std::string(100000, '[') + std::string(100000, ']'), "nested deeper than 64 levels"},
        {"empty", "", "cannot read: the file is empty"},
    };
    for (const auto& f : files) {
        const std::string file = written("tree.json", f.text);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"model", "--tree", file, "7"}, {"explain", "--tree", file, plain}}) {
            const auto got = run(shufadd, arguments);
            expect_refused(got, 1, {"shufadd " + arguments[0] + ": " + file + ": ", f.why},
                           arguments[0] + ", " + f.name);
            EXPECT_EQ(got.err.rfind("shufadd " + arguments[0] + ": " + file + ": ", 0), 0u) << got.err;
        }
    }
    const std::string tree = written("tree.json", strict.dump());
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string why;
    } commands[] = {
        {{"model", "--tree", path("missing.json"), "7"}, 1, "missing.json: cannot read: No such file or directory"},
        {{"model", "--tree", dir.string(), "7"}, 1, "cannot read"},
        {{"model", "--tree", "", "7"}, 2, "--tree: an empty path"},
        {{"explain", "--tree", "", plain}, 2, "--tree: an empty path"},
        {{"model", "7", "--tree"}, 2, "--tree needs a value"},
        {{"model", "--tree", tree}, 2, "no seed given"},
        {{"model", "--tree", tree, "--describe"}, 2, "--describe describes an evaluation, not a --tree"},
        {{"model", "--tree", tree, "--scaling", "reciprocal", "7"}, 2, "--scaling: \"reciprocal\" is not div or rcp"},
        {{"model", "strict", "--scaling", "rcp", "7"}, 2, "--scaling is for the values of a --tree"},
        {{"explain", "--scaling", "div", plain}, 2, "--scaling is for the values of a --tree"},
        {{"model", "--tree", tree, "seven"}, 2, "\"seven\" is not a decimal integer"},
        {{"explain", "--tree", tree, "--json", tree, plain}, 2, "is the --tree file"},
    };
    for (const auto& c : commands) {
        expect_refused(run(shufadd, c.arguments), c.status, c.why, c.arguments[0] + " " + c.arguments[1]);
    }
}

}  // namespace
