// shufadd_sweep as a process: its lines against the programs', merging, and its errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run;

const std::string sweep = SHUFADD_SWEEP_PATH;
const std::string plain = SHUFADD_PLAIN_PATH;
const std::string relaxed = SHUFADD_RELAXED_PATH;

// A fresh folder for one test's files, removed afterwards.
class SweepFiles : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() /
                   ("shufadd_sweep_test_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
        return names;
    }
};

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the summary in path without its timing, which no two sweeps share.
nlohmann::json summary_without_time(const std::string& path) {
    auto j = nlohmann::json::parse(read(path));
    j.erase("seconds");
    return j;
}

TEST_F(SweepFiles, LinesEqualWhatTheProgramsPrint) {
    for (const auto& [from, to] : {std::pair{"-20", "19"}, std::pair{"2147483630", "2147483647"}}) {
        const auto got = run(sweep, {"--from", from, "--to", to, "--threads", "3", "--lines", path("lines.csv")});
        ASSERT_EQ(got.status, 0) << got.err;
        std::istringstream csv(read(path("lines.csv")));
        std::string row;
        std::getline(csv, row);
        EXPECT_EQ(row, "seed,strict,relaxed");
        long long expected_seed = std::stoll(from);
        for (; std::getline(csv, row); ++expected_seed) {
            const std::string seed = std::to_string(expected_seed);
            const auto strict_line = run(plain, {seed}).out;
            const auto relaxed_line = run(relaxed, {seed}).out;
            ASSERT_EQ(row + "\n", seed + "," + strict_line.substr(0, 16) + "," + relaxed_line);
        }
        EXPECT_EQ(expected_seed, std::stoll(to) + 1);
    }
}

TEST_F(SweepFiles, MergedShardsEqualOneSweep) {
    ASSERT_EQ(run(sweep, {"--from", "-3000", "--to", "2999", "--json", path("whole.json")}).status, 0);
    std::vector<std::string> merge_args{"merge"};
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const std::string part = path(std::string("part") + shard[0] + ".json");
        const auto got = run(sweep, {"--from", "-3000", "--to", "2999", "--shard", shard, "--threads", "2",
                                     "--json", part});
        ASSERT_EQ(got.status, 0) << got.err;
        merge_args.push_back(part);
    }
    merge_args.insert(merge_args.end(), {"--json", path("merged.json"), "--svg", path("merged.svg")});
    const auto merged = run(sweep, merge_args);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(summary_without_time(path("merged.json")), summary_without_time(path("whole.json")));
    EXPECT_NE(merged.out.find("seeds swept               6000 (-3000 … 2999)"), std::string::npos) << merged.out;
    // The plot is a picture a standard renderer accepts.
    const auto rendered = run("rsvg-convert", {path("merged.svg"), "-o", path("merged.png")});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_GT(fs::file_size(path("merged.png")), 0u);

    // The same shard twice overlaps itself.
    const auto twice = run(sweep, {"merge", path("part1.json"), path("part1.json")});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("swept twice"), std::string::npos) << twice.err;
}

TEST_F(SweepFiles, BadInputIsRefusedWithOneLineAndNoFileLeft) {
    std::ofstream(path("garbage.json")) << "{ not json";
    auto tampered = nlohmann::json::parse(read([&] {
        run(sweep, {"--to", "99", "--json", path("small.json")});
        return path("small.json");
    }()));
    tampered["exact_sums"]["strict"] = "404034a3400b88cc";
    std::ofstream(path("tampered.json")) << tampered.dump();
    const auto before = files();

    struct bad_case {
        std::vector<std::string> args;
        int status;
        std::string message;  // a part of the one-line message
    };
    const bad_case cases[] = {
        {{"--from", "5", "--to", "4"}, 2, "is empty"},
        {{"--from", "2147483648"}, 2, "--from"},
        {{"--all", "--to", "3"}, 2, "--all"},
        {{"--threads", "0"}, 2, "--threads"},
        {{"--shard", "0/3"}, 2, "--shard"},
        {{"--shard", "4/3"}, 2, "--shard"},
        {{"--shard", "1/x"}, 2, "--shard"},
        {{"--to", "1", "--shard", "1/3"}, 2, "empty"},
        {{"--progress", "sometimes"}, 2, "--progress"},
        {{"--bogus"}, 2, "bogus"},
        {{"--json", path("out.json"), "--lines", "/etc/passwd/lines.csv"}, 1, "lines.csv"},
        {{"--svg", path("no/such/folder/plot.svg")}, 1, "plot.svg"},
        {{"merge"}, 2, "summaries"},
        {{"merge", path("missing.json")}, 1, "cannot read"},
        {{"merge", path("garbage.json")}, 1, "not JSON"},
        {{"merge", path("tampered.json")}, 1, "other value tables"},
        {{"--to", "9", "merge", path("small.json")}, 2, "merge takes only"},
    };
    for (const auto& c : cases) {
        const auto got = run(sweep, c.args);
        EXPECT_EQ(got.status, c.status) << c.args[0] << ' ' << got.err;
        EXPECT_EQ(got.err.rfind("shufadd_sweep: ", 0), 0u) << got.err;
        EXPECT_NE(got.err.find(c.message), std::string::npos) << got.err;
        EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << "one line: " << got.err;
        EXPECT_EQ(got.out, "") << c.args[0];
        EXPECT_EQ(files(), before) << "no file left behind by " << c.args[0];
    }
}

}  // namespace
