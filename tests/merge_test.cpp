// shufadd merge as a process: shards merged into one sweep's summary and plot, and its refusals
// of summaries that do not add up or would be written over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "tests/sweep_files.h"

namespace {

namespace fs = std::filesystem;
using shufadd::process::run;
using testing_support::expect_refused;
using testing_support::read;
using testing_support::summary_without_time;
using SweepFiles = testing_support::SweepFiles;

// Being in the unnamed namespace lets this variable share its name with the namespace shufadd; at
// global scope the two would clash.
const std::string shufadd = SHUFADD_COMMAND_PATH;

TEST_F(SweepFiles, MergedShardsEqualOneSweep) {
    // This single sweep is the reference for the merge below, so a failure here ends the test
    // before any shard is run.
    ASSERT_EQ(run(shufadd, {"sweep", "--from", "-3000", "--to", "2999", "--json", path("whole.json")}).status, 0);
    std::vector<std::string> merge_args{"merge"};
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        // shard[0] is the digit before the slash, so "2/3" is written to part2.json. One character
        // is enough only while there are at most nine shards.
        const std::string part = path(std::string("part") + shard[0] + ".json");
        const auto got = run(
            shufadd, {"sweep", "--from", "-3000", "--to", "2999", "--shard", shard, "--threads", "2", "--json", part});
        ASSERT_EQ(got.status, 0) << got.err;
        // The inputs are gathered in shard order right after the verb, and the output options are
        // added once the loop is done.
        merge_args.push_back(part);
    }
    merge_args.insert(merge_args.end(), {"--json", path("merged.json"), "--svg", path("merged.svg")});
    const auto merged = run(shufadd, merge_args);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(summary_without_time(path("merged.json")), summary_without_time(path("whole.json")));
    // Both ends of the range count: 2999 − (−3000) + 1 = 6000 seeds, the sum of what the three
    // shards swept.
    EXPECT_NE(merged.out.find("seeds swept               6000 (-3000 … 2999)"), std::string::npos) << merged.out;

    // The same shard twice overlaps itself.
    const auto twice = run(shufadd, {"merge", path("part1.json"), path("part1.json")});
    // Status 1 marks a failure found in the summaries themselves, unlike the status 2 of a command
    // line that is wrong as given.
    expect_refused(twice, 1, "swept twice", "the same shard twice");
}

TEST_F(SweepFiles, MergedPlotIsAPictureAStandardRendererAccepts) {
    // A tool from outside the build that is missing skips its test, naming its package, as the
    // scheduler tests do.
    if (run("sh", {"-c", "command -v rsvg-convert"}).status != 0) {
        GTEST_SKIP() << "rsvg-convert is missing (Debian package librsvg2-bin)";
    }
    // Without --from the sweep starts at seed 0, so the two shards split the seeds 0 … 999 between
    // them.
    for (const char* shard : {"1/2", "2/2"}) {
        const auto got = run(shufadd, {"sweep", "--to", "999", "--shard", shard, "--json",
                                       path(std::string("part") + shard[0] + ".json")});
        ASSERT_EQ(got.status, 0) << got.err;
    }
    const auto merged = run(shufadd, {"merge", path("part1.json"), path("part2.json"), "--svg", path("merged.svg")});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const auto rendered = run("rsvg-convert", {path("merged.svg"), "-o", path("merged.png")});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    // A status of 0 alone would not show that a picture was written. file_size throws if the file
    // is missing, which fails the test as well.
    EXPECT_GT(fs::file_size(path("merged.png")), 0u);
}

TEST_F(SweepFiles, MergeNeverWritesOverItsInputs) {
    ASSERT_EQ(run(shufadd, {"sweep", "--to", "99", "--json", path("a.json")}).status, 0);
    ASSERT_EQ(run(shufadd, {"sweep", "--from", "100", "--to", "199", "--json", path("b.json")}).status, 0);
    // The link's target is relative and is resolved from the link's own folder, so link.json leads
    // to the a.json beside it.
    fs::create_symlink("a.json", path("link.json"));
    // The bytes are kept from before the first merge, so that each refusal can be checked to have
    // left both inputs untouched.
    const std::string a = read(path("a.json")), b = read(path("b.json"));
    // The first two cases name an input by the very path merge reads it from. The last two reach
    // one through a symbolic link and through "./", which a plain comparison of path strings would
    // miss.
    const std::vector<std::string> cases[] = {
        {"--svg", path("b.json")},
        {"--json", path("a.json")},
        {"--json", path("link.json")},
        {"--json", path("./b.json")},
    };
    for (const auto& outputs : cases) {
        std::vector<std::string> args{"merge", path("a.json"), path("b.json")};
        args.insert(args.end(), outputs.begin(), outputs.end());
        // outputs[0] is the option and outputs[1] its path, so the first case expects a message
        // with "--svg and the summary" in it.
        expect_refused(run(shufadd, args), 2, outputs[0] + " and the summary", outputs[1]);
        EXPECT_EQ(read(path("a.json")), a) << outputs[1];
        EXPECT_EQ(read(path("b.json")), b) << outputs[1];
    }
}

// A summary made not to add up: what is changed in a good one, and a part of the message.
struct bad_summary {
    std::string name;
    // Edits the parsed summary in place; the test hands it a fresh copy of the good one each time.
    std::function<void(nlohmann::json&)> tamper;
    std::string message;
};

// Sets the count of the first strict line of the summary j to the JSON number text.
void set_count(nlohmann::json& j, const char* text) { j["strict"][0]["count"] = nlohmann::json::parse(text); }

// The summaries merge refuses beside a good sweep of the seeds 0 … 99, each changed in one way.
const bad_summary bad_summaries[] = {
    {"a count past 2^64", [](nlohmann::json& j) { set_count(j, "18446744073709551616"); }, "not a whole number"},
    {"a negative count", [](nlohmann::json& j) { set_count(j, "-1"); }, "not a whole number"},
    {"a fractional count", [](nlohmann::json& j) { set_count(j, "1.5"); }, "not a whole number"},
    {"counts that wrap",
     [](nlohmann::json& j) {
         // Each count is 2^63, which fits in an unsigned 64-bit number, but the two together make
         // 2^64, which would wrap to 0. Only a check of the sum can notice this.
         set_count(j, "9223372036854775808");
         j["strict"][1]["count"] = nlohmann::json::parse("9223372036854775808");
     },
     "overflow"},
    {"counts that do not add up",
     [](nlohmann::json& j) { j["strict"][0]["count"] = j["strict"][0]["count"].get<int>() + 1; }, "do not add up"},
    {"agreeing beyond the seeds", [](nlohmann::json& j) { j["agreeing"] = 101; }, "do not add up"},
    {"a first seed outside the range", [](nlohmann::json& j) { j["relaxed"][0]["first_seed"] = 100; },
     "outside the seeds"},
    // The seed before a line's first seed prints another line, or that seed would be its first.
    {"a first seed one too low",
     [](nlohmann::json& j) {
         for (auto& entry : j["strict"]) {
             // A line first seen at seed 0 is passed over: one less would be −1, outside the range
             // 0 … 99, and would be refused for that instead. Only the first line that qualifies
             // is changed.
             if (entry["first_seed"].get<int>() == 0) continue;
             entry["first_seed"] = entry["first_seed"].get<int>() - 1;
             return;
         }
     },
     "is not what its first seed"},
    {"an impossible line", [](nlohmann::json& j) { j["strict"][0]["line"] = "c000000000000000"; }, "not a total"},
    {"a line beyond any order's error", [](nlohmann::json& j) { j["strict"][0]["line"] = "404034a300000000"; },
     "not a total"},
    {"an infinite line", [](nlohmann::json& j) { j["relaxed"][0]["line"] = "7ff0000000000000"; }, "not a total"},
    {"another workload's lines", [](nlohmann::json& j) { j["fingerprint"]["seeds"][3]["strict"] = "404034a3400b88c8"; },
     "the strict line of seed 7 is 404034a3400b88c8 there, 404034a3400b88c7 in this build"},
    {"other value tables", [](nlohmann::json& j) { j["fingerprint"]["exact_sums"]["relaxed"] = "404034a3400b88cb"; },
     "exact sum of the relaxed table"},
    {"another version", [](nlohmann::json& j) { j["version"] = 1; }, "version 1; this build reads version 2"},
    {"a seed range outside the seeds", [](nlohmann::json& j) { j["ranges"][0][1] = 2147483648ll; }, "not a seed"},
};

TEST_F(SweepFiles, MergeRefusesWhatDoesNotAddUp) {
    ASSERT_EQ(run(shufadd, {"sweep", "--to", "99", "--json", path("good.json")}).status, 0);
    const auto good = nlohmann::json::parse(read(path("good.json")));
    for (const auto& c : bad_summaries) {
        // Copying the good summary anew keeps one case's change from reaching the next.
        auto tampered = good;
        c.tamper(tampered);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before merge reads it.
        std::ofstream(path("bad.json")) << tampered.dump();
        // Both summaries cover the seeds 0 … 99, so even an unchanged copy would be refused as
        // swept twice. Expecting each case's own message shows that its change is what was
        // reported.
        expect_refused(run(shufadd, {"merge", path("good.json"), path("bad.json"), "--json", path("out.json")}), 1,
                       c.message, c.name);
        // No case may leave an output behind, so a file found here comes from the case just run.
        EXPECT_FALSE(fs::exists(path("out.json"))) << c.name;
    }

    fs::create_directory(path("folder.json"));
    // Opening the stream is what creates the file; nothing is written to it, so it stays at zero
    // bytes.
    std::ofstream(path("empty.json")).flush();
    std::ofstream(path("garbage.json")) << "{ not json";
    const std::pair<std::string, std::string> unreadable[] = {
        {path("missing.json"), "missing.json: cannot read: No such file or directory"},
        {path("folder.json"), "folder.json: cannot read: Is a directory"},
        {path("empty.json"), "empty.json: cannot read: the file is empty"},
        {path("garbage.json"), "not JSON"},
    };
    // Each file is the only input of its merge, so the refusal cannot come from another summary or
    // from an overlap.
    for (const auto& [file, message] : unreadable) expect_refused(run(shufadd, {"merge", file}), 1, message, file);
}

}  // namespace
