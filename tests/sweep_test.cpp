// shufadd_sweep as a process: its lines against the programs', merging, and its errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "tests/sweep_files.h"

namespace {

namespace fs = std::filesystem;
using shufadd::process::output_sink;
using shufadd::process::run;
using testing_support::read;
using testing_support::summary_without_time;
using SweepFiles = testing_support::SweepFiles;
using testing_support::expect_refused;

const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string sweep_alias = SHUFADD_ALIAS_PATH;
using testing_support::with_verb;
const std::string plain = SHUFADD_PLAIN_PATH;
const std::string relaxed = SHUFADD_RELAXED_PATH;

// Reads everything written into the FIFO at path, on a thread of its own.
class fifo_reader {
public:
    explicit fifo_reader(const std::string& path) : thread_([this, path] { text_ = read(path); }) {}
    std::string text() {
        thread_.join();
        return text_;
    }

private:
    std::string text_;
    std::thread thread_;
};

TEST_F(SweepFiles, LinesEqualWhatTheProgramsPrint) {
    for (const auto& [from, to] : {std::pair{"-20", "19"}, std::pair{"2147483630", "2147483647"}}) {
        const auto got =
            run(shufadd, {"sweep", "--from", from, "--to", to, "--threads", "3", "--lines", path("lines.csv")});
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
    ASSERT_EQ(run(shufadd, {"sweep", "--from", "-3000", "--to", "2999", "--json", path("whole.json")}).status, 0);
    std::vector<std::string> merge_args{"merge"};
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const std::string part = path(std::string("part") + shard[0] + ".json");
        const auto got = run(
            shufadd, {"sweep", "--from", "-3000", "--to", "2999", "--shard", shard, "--threads", "2", "--json", part});
        ASSERT_EQ(got.status, 0) << got.err;
        merge_args.push_back(part);
    }
    merge_args.insert(merge_args.end(), {"--json", path("merged.json"), "--svg", path("merged.svg")});
    const auto merged = run(shufadd, merge_args);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(summary_without_time(path("merged.json")), summary_without_time(path("whole.json")));
    EXPECT_NE(merged.out.find("seeds swept               6000 (-3000 … 2999)"), std::string::npos) << merged.out;

    // The same shard twice overlaps itself.
    const auto twice = run(shufadd, {"merge", path("part1.json"), path("part1.json")});
    expect_refused(twice, 1, "swept twice", "the same shard twice");
}

TEST_F(SweepFiles, MergedPlotIsAPictureAStandardRendererAccepts) {
    // A tool from outside the build that is missing skips its test, naming its package, as the
    // scheduler tests do.
    if (run("sh", {"-c", "command -v rsvg-convert"}).status != 0) {
        GTEST_SKIP() << "rsvg-convert is missing (Debian package librsvg2-bin)";
    }
    for (const char* shard : {"1/2", "2/2"}) {
        const auto got = run(shufadd, {"sweep", "--to", "999", "--shard", shard, "--json",
                                       path(std::string("part") + shard[0] + ".json")});
        ASSERT_EQ(got.status, 0) << got.err;
    }
    const auto merged = run(shufadd, {"merge", path("part1.json"), path("part2.json"), "--svg", path("merged.svg")});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const auto rendered = run("rsvg-convert", {path("merged.svg"), "-o", path("merged.png")});
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_GT(fs::file_size(path("merged.png")), 0u);
}

TEST_F(SweepFiles, BadOptionsAreRefusedBeforeAnyWork) {
    struct bad_case {
        std::vector<std::string> args;
        std::string message;  // a part of the one-line message; the status is 2
    };
    const bad_case cases[] = {
        {{"--from", "5", "--to", "4"}, "is empty"},
        {{"--from", "2147483648"}, "outside the seeds"},
        {{"--to", "-99999999999999999999"}, "outside the seeds"},
        {{"--from", "abc"}, "\"abc\" is not a decimal integer"},
        {{"--from", "0x10"}, "not a decimal integer"},
        {{"--to", "1e3"}, "not a decimal integer"},
        {{"--to", ""}, "not a decimal integer"},
        {{"--all", "--to", "3"}, "--to cannot be given with --all"},
        {{"--threads", "0"}, "--threads: 0 is not a number of threads from 1 to 4096"},
        {{"--shard", "0/3"}, "--shard"},
        {{"--shard", "4/3"}, "--shard"},
        {{"--shard", "1/x"}, "--shard"},
        {{"--shard", ""}, "--shard"},
        {{"--to", "1", "--shard", "1/3"}, "empty"},
        {{"--progress", "sometimes"}, "--progress: \"sometimes\" is not one of auto, never or always"},
        {{"--checkpoint-every", "0"}, "--checkpoint-every"},
        {{"--checkpoint-every", "nan", "--checkpoint", path("c.json")}, "--checkpoint-every: nan is not a number"},
        {{"--checkpoint-every", "inf"}, "--checkpoint-every: inf is not a number"},
        {{"--from", "+-5"}, "\"+-5\" is not a decimal integer"},
        {{"--lines", path("\xff.csv"), "--checkpoint", path("c.json")}, "is not UTF-8 text"},
        {{"--json", "/proc/self/fd/1", "--checkpoint", path("c.json")}, "names a descriptor of this process"},
        // Any spelling of this process's descriptor, and another process's.
        {{"--json", "/dev/./stdout", "--checkpoint", path("c.json")},
         "names a descriptor of this process (standard output)"},
        {{"--json", "//dev/stdout", "--checkpoint", path("c.json")},
         "names a descriptor of this process (standard output)"},
        {{"--svg", "/proc/thread-self/fd/1", "--checkpoint", path("c.json")}, "names a descriptor of this process"},
        {{"--lines", "/dev/fd/../fd/1", "--checkpoint", path("c.json")}, "names a descriptor of this process"},
        {{"--json", "/proc/@PID@/fd/1", "--checkpoint", path("c.json")},
         "names a descriptor of this process (standard output)"},
        {{"--json", "/proc/@PID@/task/@PID@/fd/2", "--checkpoint", path("c.json")}, "this process (standard error)"},
        {{"--json", "/proc/1/fd/1", "--checkpoint", path("c.json")}, "names a descriptor of another process"},
        {{"--checkpoint", "/dev/fd/../fd/1"}, "--checkpoint /dev/fd/../fd/1: names a descriptor of this process"},
        {{"--resume", "/dev/stdin"}, "--resume /dev/stdin: names a descriptor"},
        {{"--checkpoint-every", "5"}, "--checkpoint-every needs --checkpoint (or --resume)"},
        {{"--from", "\x1b[2K\r\x07"}, "--from: \"\\x1b[2K\\r\\x07\" is not a decimal integer"},
        {{"--resume-or-start"}, "--resume-or-start needs --checkpoint"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--json", ""}, "--json: an empty path"},
        {{"--resume", path("ck.json"), "--to", "5"}, "--to cannot be given with --resume"},
    };
    for (const auto& c : cases) {
        // Through bash, which puts its own process number, the sweep's once exec'd, for @PID@.
        std::vector<std::string> args{"-c", "exec \"$0\" \"${@//@PID@/$$}\"", shufadd, "sweep"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expect_refused(run("bash", args), 2, c.message, c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_TRUE(files().empty()) << "no file left behind by " << c.args[0];
    }
    // Decimal means decimal: a leading zero is not octal, a plus sign is allowed.
    const auto decimal = run(shufadd, {"sweep", "--from", "+010", "--to", "011"});
    EXPECT_EQ(decimal.status, 0) << decimal.err;
    EXPECT_NE(decimal.out.find("seeds swept               2 (10 … 11)"), std::string::npos) << decimal.out;
}

TEST_F(SweepFiles, OutputPathsAreCheckedFirstAndRegularFilesReplacedWhole) {
    const bool root = geteuid() == 0;
    struct path_case {
        std::string name;
        std::function<void()> setup;
        std::vector<std::string> args;  // after --to 99
        int status;
        std::string message;          // a part of the message on failure
        std::function<void()> check;  // what must hold afterwards
    };
    std::unique_ptr<fifo_reader> fifo;
    const path_case cases[] = {
        {"a directory", [&] { fs::create_directory(path("d")); }, {"--json", path("d")}, 1, "Is a directory", {}},
        {"a missing folder", {}, {"--svg", path("none/plot.svg")}, 1, "No such file or directory", {}},
        {"a read-only place",
         [&] {
             fs::create_directory(path("ro"));
             fs::permissions(path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
         },
         {"--json", root ? "/sys/shufadd_sweep_test.json" : path("ro/x.json")},
         1,
         "Permission denied",
         {}},
        {"the same path twice", {}, {"--json", path("a.json"), "--svg", path("a.json")}, 2, "name the same file", {}},
        {"the same file through a link",
         [&] {
             std::ofstream(path("t.json")) << "old";
             fs::create_symlink("t.json", path("l.json"));
         },
         {"--json", path("t.json"), "--lines", path("l.json")},
         2,
         "name the same file",
         {}},
        {"a checkpoint that is the JSON",
         {},
         {"--json", path("a.json"), "--checkpoint", path("a.json")},
         2,
         "name the same file",
         {}},
        {"an output that is the unfinished lines of a linked lines file",
         [&] {
             std::ofstream(path("x.csv")) << "old";
             fs::create_symlink("x.csv", path("link.csv"));
         },
         {"--lines", path("link.csv"), "--json", path("x.csv.unfinished"), "--checkpoint", path("c.json")},
         2,
         "--json and the unfinished lines name the same file",
         {}},
        {"an existing checkpoint",
         [&] { std::ofstream(path("ck.json")) << "{}"; },
         {"--checkpoint", path("ck.json")},
         2,
         "already exists",
         {}},
        {"a checkpoint on a device", {}, {"--checkpoint", "/dev/null"}, 2, "already exists", {}},
        {"an empty path", {}, {"--svg", ""}, 2, "an empty path", {}},
        {"a FIFO",
         [&] {
             ASSERT_EQ(mkfifo(path("f").c_str(), 0600), 0);
             fifo = std::make_unique<fifo_reader>(path("f"));
         },
         {"--json", path("f")},
         0,
         "",
         [&] {
             EXPECT_TRUE(fs::is_fifo(path("f"))) << "a FIFO is written, never replaced";
             EXPECT_EQ(nlohmann::json::parse(fifo->text()).at("seeds"), 100);
         }},
        {"a link to a file with its own permissions",
         [&] {
             std::ofstream(path("t.json")) << "old";
             fs::permissions(path("t.json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             fs::create_symlink("t.json", path("l.json"));
         },
         {"--json", path("l.json")},
         0,
         "",
         [&] {
             EXPECT_TRUE(fs::is_symlink(path("l.json"))) << "the link is kept";
             EXPECT_EQ(nlohmann::json::parse(read(path("t.json"))).at("seeds"), 100);
             EXPECT_EQ(fs::status(path("t.json")).permissions(),
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.setup) c.setup();
        const auto before = files();
        std::vector<std::string> args{"--to", "99"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto got = run(shufadd, with_verb("sweep", args));
        if (c.status == 0) {
            EXPECT_EQ(got.status, 0) << c.name << ": " << got.err;
        } else {
            expect_refused(got, c.status, c.message, c.name);
            EXPECT_EQ(files(), before) << "nothing created or removed for " << c.name;
        }
        if (c.check) c.check();
        for (const auto& name : files()) EXPECT_EQ(name.find(".partial-"), std::string::npos) << c.name;
    }

    // /dev/stdout is written directly: the JSON first, then the summary after it.
    const auto both = run(shufadd, {"sweep", "--to", "99", "--json", "/dev/stdout"});
    ASSERT_EQ(both.status, 0) << both.err;
    const auto summary_start = both.out.find("seeds swept");
    ASSERT_NE(summary_start, std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(both.out.substr(0, summary_start)).at("seeds"), 100);
}

// The command's own grammar: its usage, help, version and verbs, and the alias that runs a
// sweep when no verb is named.
TEST_F(SweepFiles, CommandLineNamesItsVerbs) {
    struct answer_case {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string stream;  // "out" or "err": where the expected text is
        std::string text;
    };
    const answer_case cases[] = {
        {shufadd, {}, 2, "err", "usage: shufadd VERB"},
        {shufadd, {}, 2, "err", "  explain  name the evaluation"},
        {shufadd, {"--version"}, 0, "out", "shufadd 1."},
        {sweep_alias, {"--version"}, 0, "out", "shufadd_sweep (shufadd) 1."},
        {shufadd, {"--help"}, 0, "out", "merge"},
        {shufadd, {"help"}, 0, "out", "model"},
        {shufadd, {"help", "sweep"}, 0, "out", "--checkpoint-every"},
        {shufadd, {"sweep", "--help"}, 0, "out", "--resume-or-start"},
        {shufadd, {"help", "sweeps"}, 2, "err", "shufadd help: \"sweeps\" is not a verb"},
        {shufadd, {"sweeps"}, 2, "err", "shufadd: \"sweeps\" is not a verb (shufadd help lists them)"},
        {shufadd, {"\x1b[2Kx"}, 2, "err", "\"\\x1b[2Kx\" is not a verb"},
        {shufadd, {"--to", "9"}, 2, "err", "shufadd: "},
        {shufadd, {"merge"}, 2, "err", "shufadd merge: no summaries given\n"},
        {shufadd,
         {"sweep", "--to", "9", "merge", path("small.json")},
         2,
         "err",
         "shufadd sweep: unexpected argument \"merge\"\n"},
        {sweep_alias, {"--to", "9", "merge", path("small.json")}, 2, "err", "shufadd_sweep: merge takes only"},
        {sweep_alias, {"merge"}, 2, "err", "shufadd_sweep merge: no summaries given\n"},
    };
    for (const auto& c : cases) {
        const auto got = run(c.program, c.args);
        const std::string what = c.program + " " + (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(got.status, c.status) << what << ": " << got.err;
        EXPECT_NE((c.stream == "out" ? got.out : got.err).find(c.text), std::string::npos)
            << what << ": " << got.out << got.err;
        if (c.status == 0) {
            EXPECT_EQ(got.err, "") << what;
        }
    }
}

TEST_F(SweepFiles, AliasSweepsAsTheVerbDoes) {
    const auto verb = run(shufadd, {"sweep", "--from", "-50", "--to", "49", "--lines", path("verb.csv")});
    const auto alias = run(sweep_alias, {"--from", "-50", "--to", "49", "--lines", path("alias.csv")});
    ASSERT_EQ(verb.status, 0) << verb.err;
    ASSERT_EQ(alias.status, 0) << alias.err;
    EXPECT_EQ(read(path("verb.csv")), read(path("alias.csv")));
    EXPECT_EQ(testing_support::text_without_time(verb.out), testing_support::text_without_time(alias.out));
    // A stop's advice names the command as it was started.
    const auto stopped = run(sweep_alias, {"--to", "99", "--checkpoint", path("ck.json"), "--json", "/dev/full"});
    EXPECT_NE(stopped.err.find("resume with: shufadd_sweep --resume " + path("ck.json")), std::string::npos)
        << stopped.err;
}

TEST_F(SweepFiles, MergeNeverWritesOverItsInputs) {
    ASSERT_EQ(run(shufadd, {"sweep", "--to", "99", "--json", path("a.json")}).status, 0);
    ASSERT_EQ(run(shufadd, {"sweep", "--from", "100", "--to", "199", "--json", path("b.json")}).status, 0);
    fs::create_symlink("a.json", path("link.json"));
    const std::string a = read(path("a.json")), b = read(path("b.json"));
    const std::vector<std::string> cases[] = {
        {"--svg", path("b.json")},
        {"--json", path("a.json")},
        {"--json", path("link.json")},
        {"--json", path("./b.json")},
    };
    for (const auto& outputs : cases) {
        std::vector<std::string> args{"merge", path("a.json"), path("b.json")};
        args.insert(args.end(), outputs.begin(), outputs.end());
        expect_refused(run(shufadd, args), 2, outputs[0] + " and the summary", outputs[1]);
        EXPECT_EQ(read(path("a.json")), a) << outputs[1];
        EXPECT_EQ(read(path("b.json")), b) << outputs[1];
    }
}

TEST_F(SweepFiles, AFileSizeLimitIsAWriteErrorAndLeavesNoTemporaryFile) {
    // ulimit -f 64: files of at most 64 KiB; the lines of 100000 seeds are 4.4 MB.
    const auto got = run("bash", {"-c", "ulimit -f 64 && exec \"$0\" \"$@\"", shufadd, "sweep", "--to", "99999",
                                  "--lines", path("l.csv"), "--json", path("j.json")});
    expect_refused(got, 1, "l.csv: cannot write: File too large", "ulimit -f");
    EXPECT_TRUE(files().empty());
}

TEST_F(SweepFiles, MemoryOrThreadsRunningOutEndWithAMessageAndTheCheckpointKept) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
    // 400 MB of address space cannot hold the stacks of 4096 threads.
    const auto got = run("bash", {"-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", shufadd, "sweep", "--to", "9999999",
                                  "--threads", "4096", "--lines", path("l.csv"), "--checkpoint", path("ck.json")});
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << got.err;
    EXPECT_NE(got.err.find("resume with: shufadd sweep --resume " + path("ck.json")), std::string::npos) << got.err;
    ASSERT_TRUE(fs::exists(path("ck.json")));
    EXPECT_EQ(nlohmann::json::parse(read(path("ck.json"))).at("done"), 0);
}

TEST_F(SweepFiles, MergeRefusesWhatDoesNotAddUp) {
    ASSERT_EQ(run(shufadd, {"sweep", "--to", "99", "--json", path("good.json")}).status, 0);
    const auto good = nlohmann::json::parse(read(path("good.json")));
    struct bad_summary {
        std::string name;
        std::function<void(nlohmann::json&)> tamper;
        std::string message;
    };
    const auto set_count = [](nlohmann::json& j, const char* text) {
        j["strict"][0]["count"] = nlohmann::json::parse(text);
    };
    const bad_summary cases[] = {
        {"a count past 2^64", [&](nlohmann::json& j) { set_count(j, "18446744073709551616"); }, "not a whole number"},
        {"a negative count", [&](nlohmann::json& j) { set_count(j, "-1"); }, "not a whole number"},
        {"a fractional count", [&](nlohmann::json& j) { set_count(j, "1.5"); }, "not a whole number"},
        {"counts that wrap",
         [&](nlohmann::json& j) {
             set_count(j, "9223372036854775808");
             j["strict"][1]["count"] = nlohmann::json::parse("9223372036854775808");
         },
         "overflow"},
        {"counts that do not add up",
         [&](nlohmann::json& j) { j["strict"][0]["count"] = j["strict"][0]["count"].get<int>() + 1; }, "do not add up"},
        {"agreeing beyond the seeds", [&](nlohmann::json& j) { j["agreeing"] = 101; }, "do not add up"},
        {"a first seed outside the range", [&](nlohmann::json& j) { j["relaxed"][0]["first_seed"] = 100; },
         "outside the seeds"},
        // The seed before a line's first seed prints another line, or that seed would be its first.
        {"a first seed one too low",
         [&](nlohmann::json& j) {
             for (auto& entry : j["strict"]) {
                 if (entry["first_seed"].get<int>() == 0) continue;
                 entry["first_seed"] = entry["first_seed"].get<int>() - 1;
                 return;
             }
         },
         "is not what its first seed"},
        {"an impossible line", [&](nlohmann::json& j) { j["strict"][0]["line"] = "c000000000000000"; }, "not a total"},
        {"a line beyond any order's error", [&](nlohmann::json& j) { j["strict"][0]["line"] = "404034a300000000"; },
         "not a total"},
        {"an infinite line", [&](nlohmann::json& j) { j["relaxed"][0]["line"] = "7ff0000000000000"; }, "not a total"},
        {"another workload's lines",
         [&](nlohmann::json& j) { j["fingerprint"]["seeds"][3]["strict"] = "404034a3400b88c8"; },
         "the strict line of seed 7 is 404034a3400b88c8 there, 404034a3400b88c7 in this build"},
        {"other value tables",
         [&](nlohmann::json& j) { j["fingerprint"]["exact_sums"]["relaxed"] = "404034a3400b88cb"; },
         "exact sum of the relaxed table"},
        {"another version", [&](nlohmann::json& j) { j["version"] = 1; }, "version 1; this build reads version 2"},
        {"a seed range outside the seeds", [&](nlohmann::json& j) { j["ranges"][0][1] = 2147483648ll; }, "not a seed"},
    };
    for (const auto& c : cases) {
        auto tampered = good;
        c.tamper(tampered);
        std::ofstream(path("bad.json")) << tampered.dump();
        expect_refused(run(shufadd, {"merge", path("good.json"), path("bad.json"), "--json", path("out.json")}), 1,
                       c.message, c.name);
        EXPECT_FALSE(fs::exists(path("out.json"))) << c.name;
    }

    fs::create_directory(path("folder.json"));
    std::ofstream(path("empty.json")).flush();
    std::ofstream(path("garbage.json")) << "{ not json";
    const std::pair<std::string, std::string> unreadable[] = {
        {path("missing.json"), "missing.json: cannot read: No such file or directory"},
        {path("folder.json"), "folder.json: cannot read: Is a directory"},
        {path("empty.json"), "empty.json: cannot read: the file is empty"},
        {path("garbage.json"), "not JSON"},
    };
    for (const auto& [file, message] : unreadable) expect_refused(run(shufadd, {"merge", file}), 1, message, file);
}

TEST_F(SweepFiles, SummaryThatCannotBeShownFailsAndKeepsTheFiles) {
    // A closed standard output is found before any work.
    const auto closed = run(shufadd, {"sweep", "--to", "99", "--json", path("a.json")}, output_sink::closed);
    expect_refused(closed, 1, "standard output is closed", "closed standard output");
    EXPECT_TRUE(files().empty());

    // A reader that has gone, or a full device, is found when the summary is written: the
    // files are complete by then.
    for (const auto sink : {output_sink::broken_pipe, output_sink::full_device}) {
        const auto got = run(shufadd, {"sweep", "--to", "99", "--json", path("a.json")}, sink);
        EXPECT_EQ(got.status, 1) << got.err;
        EXPECT_NE(got.err.find("cannot write the summary on standard output: "), std::string::npos) << got.err;
        EXPECT_NE(got.err.find(sink == output_sink::broken_pipe ? "Broken pipe" : "No space left on device"),
                  std::string::npos)
            << got.err;
        EXPECT_EQ(nlohmann::json::parse(read(path("a.json"))).at("seeds"), 100);
        fs::remove(path("a.json"));
    }
}

TEST_F(SweepFiles, WriteFailureStopsTheSweepWithItsReason) {
    const auto got = run(shufadd, {"sweep", "--from", "-50000000", "--to", "49999999", "--lines", "/dev/full", "--json",
                                   path("a.json")});
    expect_refused(got, 1, "/dev/full: cannot write: No space left on device", "--lines /dev/full");
    EXPECT_TRUE(files().empty());
}

}  // namespace
