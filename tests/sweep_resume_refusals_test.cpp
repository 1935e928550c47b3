// Resumes and sweeps shufadd sweep refuses: a crafted checkpoint or another workload's, a
// checkpoint that cannot be replaced, a second sweep of files in use, and unfinished lines taken
// away, each in one line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "tests/interrupted_sweep.h"

namespace {

namespace fs = std::filesystem;
using shufadd::process::child;
using shufadd::process::outcome;
using shufadd::process::run;
using shufadd::process::start;
using testing_support::checkpoint_done;
using testing_support::range;
using testing_support::read;
using testing_support::text_without_time;
using testing_support::unmount_at_end;
using testing_support::wait_until;
using testing_support::with_verb;
using InterruptedSweep = testing_support::InterruptedSweep;

const std::string shufadd = SHUFADD_COMMAND_PATH;

TEST_F(InterruptedSweep, ASecondSweepOfOneCheckpointOrLinesFileIsRefusedAtOnce) {
    child first = start_sweep("0.05");
    ASSERT_TRUE(wait_until([&] { return checkpoint_done(path("ck.json")) > 0; }));
    struct second_case {
        std::vector<std::string> args;
        std::string file;  // the file the message names
    };
    const second_case cases[] = {
        {{"--resume", path("ck.json")}, path("ck.json")},
        {{"--to", "99", "--checkpoint", path("ck.json")}, "--checkpoint " + path("ck.json")},
        {{"--to", "99", "--checkpoint", path("ck.json"), "--resume-or-start"}, path("ck.json")},
        {{"--to", "99", "--lines", path("out.csv"), "--checkpoint", path("other.json")},
         "--lines " + path("out.csv.unfinished")},
    };
    for (const auto& c : cases) {
        const outcome second = run(shufadd, with_verb("sweep", c.args));
        EXPECT_EQ(second.status, 2) << c.args[0] << ": " << second.err;
        EXPECT_NE(second.err.find(c.file + ": another sweep is using it"), std::string::npos) << second.err;
        EXPECT_FALSE(fs::exists(path("other.json")));
    }
    // The first sweep's lock ends with it, however it ends; its files are whole.
    kill(first.pid, SIGKILL);
    EXPECT_EQ(wait(first).status, 128 + SIGKILL);
    expect_same_as_uninterrupted(run(shufadd, {"sweep", "--resume", path("ck.json")}));
}

// A checkpoint crafted from the one a stopped sweep saved: the text written in its place, and a
// part of the message that refuses it.
struct crafted_case {
    using edit = std::function<std::string()>;  // returns the crafted text
    std::string name;
    edit text;
    std::string message;
};

// Returns an edit that gives saved with its key set to value.
crafted_case::edit with(const nlohmann::json& saved, const char* key, const nlohmann::json& value) {
    return [=] {
        auto j = saved;
        j[key] = value;
        return j.dump();
    };
}

// Returns an edit that gives saved with its output key (json, lines or svg) set to value.
crafted_case::edit with_output(const nlohmann::json& saved, const char* key, const std::string& value) {
    return [=] {
        auto j = saved;
        j["outputs"][key] = value;
        return j.dump();
    };
}

// Returns an edit that gives saved with change made to its first line of kind (strict or
// relaxed) whose first seed is not the range's first.
crafted_case::edit with_line(const nlohmann::json& saved, const char* kind,
                             const std::function<void(nlohmann::json&)>& change) {
    return [=] {
        auto j = saved;
        for (auto& entry : j["summary"][kind]) {
            if (entry["first_seed"].get<long long>() == -50000) continue;  // the range's first seed
            change(entry);
            break;
        }
        return j.dump();
    };
}

// The checkpoints below are crafted from saved, the checkpoint of a sweep of range stopped on
// the way; @PID@ in one stands for the resumed sweep's own process number.

// Returns the checkpoints crafted with a field of the wrong value or type.
std::vector<crafted_case> crafted_fields(const nlohmann::json& saved) {
    const long long lines_bytes = saved.at("lines_bytes").get<long long>();
    using edit = crafted_case::edit;
    return {
        {"a byte of the lines less", with(saved, "lines_bytes", lines_bytes - 1), "\"lines_bytes\" is "},
        {"a row of the lines less", with(saved, "lines_bytes", lines_bytes - 37), "\"lines_bytes\" is "},
        {"no lines at all", with(saved, "lines_bytes", 0), "\"lines_bytes\" is 0, but the header and rows of its"},
        {"a byte of the lines more", with(saved, "lines_bytes", lines_bytes + 1), "\"lines_bytes\" is "},
        {"a cadence of null", with(saved, "checkpoint_every", nullptr), "\"checkpoint_every\" is null, not a number"},
        {"seeds done of null", with(saved, "done", nullptr), "\"done\" is null, not a whole number"},
        {"a long string for the seeds done", with(saved, "done", std::string(1 << 20, 'y')),
         "\"done\" is \"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy…\", not a whole number"},
        {"a lines path that is a number", edit([=] {
             auto j = saved;
             j["outputs"]["lines"] = 5;
             return j.dump();
         }),
         "\"lines\" is 5, not a string"},
    };
}

// Returns the checkpoints crafted with an output that names a descriptor.
std::vector<crafted_case> crafted_outputs(const nlohmann::json& saved) {
    return {
        {"an output to this process's standard output", with_output(saved, "json", "/proc/self/fd/1"),
         "--json /proc/self/fd/1: names a descriptor of this process"},
        // Every spelling of it: @PID@ is the resumed sweep's own process number.
        {"standard output as /dev/./stdout", with_output(saved, "json", "/dev/./stdout"),
         "--json /dev/./stdout: names a descriptor of this process (standard output)"},
        {"standard output as //dev/stdout", with_output(saved, "svg", "//dev/stdout"),
         "--svg //dev/stdout: names a descriptor"},
        {"standard output as /proc/thread-self/fd/1", with_output(saved, "json", "/proc/thread-self/fd/1"),
         "names a descriptor of this process (standard output)"},
        {"standard output as /dev/fd/../fd/1", with_output(saved, "lines", "/dev/fd/../fd/1"),
         "--lines /dev/fd/../fd/1: names a descriptor of this process"},
        {"standard output by process number", with_output(saved, "json", "/proc/@PID@/fd/1"),
         "names a descriptor of this process (standard output)"},
        {"standard error by thread number", with_output(saved, "json", "/proc/@PID@/task/@PID@/fd/2"),
         "names a descriptor of this process (standard error)"},
        {"another process's descriptor", with_output(saved, "json", "/proc/1/fd/1"),
         "names a descriptor of another process"},
    };
}

// Returns the checkpoints crafted with a line the seeds swept cannot have, an output path no file
// has, or JSON text no checkpoint is.
std::vector<crafted_case> crafted_lines_and_text(const nlohmann::json& saved) {
    using edit = crafted_case::edit;
    const long long first_unswept = -50000 + saved.at("done").get<long long>();
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    return {
        // Each line's count and first seed against the seeds swept.
        {"a count of 0", with_line(saved, "strict", [](nlohmann::json& e) { e["count"] = 0; }),
         "a line with a count of 0"},
        {"a count one more",
         with_line(saved, "relaxed", [](nlohmann::json& e) { e["count"] = e["count"].get<long long>() + 1; }),
         "its counts do not add up to its seeds"},
        {"a first seed not yet swept",
         with_line(saved, "strict", [=](nlohmann::json& e) { e["first_seed"] = first_unswept; }),
         "has its first seed " + std::to_string(first_unswept) + " outside the seeds swept"},
        {"a first seed one too low",  // the seed before a line's first seed prints another line
         with_line(saved, "relaxed", [](nlohmann::json& e) { e["first_seed"] = e["first_seed"].get<long long>() - 1; }),
         "is not what its first seed"},
        {"an output with a NUL", with_output(saved, "svg", std::string("a\0b", 3)),
         "--svg a\\x00b: holds a NUL character"},
        {"nesting 100000 deep", edit([=] {
             std::string text = saved.dump();
             return text.replace(text.find("\"done\":") + 7, 0, deep + ",\"x\":");
         }),
         "nested deeper than 16"},
        {"a key twice", edit([=] { return "{\"done\":0," + saved.dump().substr(1); }),
         "the key \"done\" appears twice in one object"},
    };
}

// Returns every crafted checkpoint: crafted_fields, crafted_outputs, crafted_lines_and_text.
std::vector<crafted_case> crafted_checkpoints(const nlohmann::json& saved) {
    std::vector<crafted_case> all;
    for (auto part : {crafted_fields, crafted_outputs, crafted_lines_and_text}) {
        for (auto& c : part(saved)) all.push_back(std::move(c));
    }
    return all;
}

TEST_F(InterruptedSweep, ResumeRefusesACraftedCheckpointInOneShortLine) {
    child c = start_sweep("0.05");
    EXPECT_EQ(stop_after_progress(c, 0, SIGKILL).status, 128 + SIGKILL);
    const std::string saved_text = read(path("ck.json"));
    const auto saved = nlohmann::json::parse(saved_text);
    for (const auto& c : crafted_checkpoints(saved)) {
        std::ofstream(path("ck.json"), std::ios::trunc) << c.text();
        const outcome refused = run(
            "bash", {"-c", R"(sed -i "s/@PID@/$$/g" "$1" && exec "$0" sweep --resume "$1")", shufadd, path("ck.json")});
        EXPECT_EQ(refused.status, 1) << c.name << ": " << refused.err;
        EXPECT_EQ(refused.err.rfind("shufadd sweep: " + path("ck.json") + ": ", 0), 0u)
            << c.name << ": " << refused.err;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << c.name << ": " << refused.err.substr(0, 300);
        EXPECT_LE(refused.err.size(), 300u) << c.name;
        EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << c.name;
    }
    std::ofstream(path("ck.json"), std::ios::trunc) << saved_text;
    expect_same_as_uninterrupted(run(shufadd, {"sweep", "--resume", path("ck.json")}));
}

TEST_F(InterruptedSweep, UnfinishedLinesTakenAwayStopTheSweepWithAdviceThatWorks) {
    struct taken_case {
        std::string name;
        std::function<void()> take;  // done to the unfinished lines while the sweep writes them
        std::string message;
        std::string remove;  // the files the advice says to remove
    };
    const std::string unfinished = path("out.csv.unfinished");
    const taken_case cases[] = {
        {"removed", [&] { fs::remove(unfinished); }, "removed while the sweep was writing it", path("ck.json")},
        {"replaced",
         [&] {
             std::ofstream(path("other")) << "seed,strict,relaxed\n";
             fs::rename(path("other"), unfinished);
         },
         "replaced by another file while the sweep was writing it", path("ck.json") + " " + unfinished},
        {"moved away", [&] { fs::rename(unfinished, path("kept.csv")); }, "moved away while the sweep was writing it",
         path("ck.json")},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        child sweep = start_sweep("0.05");
        ASSERT_TRUE(wait_until([&] { return checkpoint_done(path("ck.json")) > 0; })) << c.name;
        c.take();
        const outcome stopped = wait(sweep);
        EXPECT_EQ(stopped.status, 1) << c.name;
        EXPECT_EQ(stopped.err.rfind("shufadd sweep: " + unfinished + ": " + c.message + "; ", 0), 0u) << stopped.err;
        EXPECT_EQ(stopped.err.find('\n'), stopped.err.size() - 1) << stopped.err;
        EXPECT_EQ(stopped.err.find("resume with"), std::string::npos) << stopped.err;
        const std::string advice = "start again with: rm -- " + c.remove + " && shufadd sweep ";
        const auto at = stopped.err.find(advice);
        ASSERT_NE(at, std::string::npos) << stopped.err;
        // The advice, run as given (shufadd found on the PATH), makes the sweep of one run.
        const std::string command = stopped.err.substr(at + 18, stopped.err.size() - at - 19);
        const std::string folder = fs::path(shufadd).parent_path().string();
        expect_same_as_uninterrupted(run("bash", {"-c", "PATH=\"$0:$PATH\" && " + command, folder}));
    }
}

TEST_F(InterruptedSweep, ResumeFindsACheckpointThatCannotBeReplacedBeforeTheFirstSeed) {
    fs::create_directory(path("ro"));
    if (mount("tmpfs", path("ro").c_str(), "tmpfs", 0, "size=16m") != 0) {
        GTEST_SKIP() << "a read-only file system needs mount rights: " << std::strerror(errno);
    }
    const unmount_at_end unmount{path("ro")};
    std::vector<std::string> args = range;
    args.insert(args.end(),
                {"--json", path("out.json"), "--checkpoint", path("ro/ck.json"), "--checkpoint-every", "0.05"});
    child c = start(shufadd, with_verb("sweep", args));
    EXPECT_TRUE(wait_until([&] { return checkpoint_done(path("ro/ck.json")) > 0; }));
    kill(c.pid, SIGKILL);
    wait(c);
    const std::string kept = read(path("ro/ck.json"));
    ASSERT_EQ(mount("tmpfs", path("ro").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    const outcome refused = run(shufadd, {"sweep", "--resume", path("ro/ck.json")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--checkpoint " + path("ro/ck.json") +
                               ": cannot create a file in its folder: "
                               "Read-only file system"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read(path("ro/ck.json")), kept);
    EXPECT_FALSE(fs::exists(path("out.json")));
}

TEST_F(InterruptedSweep, ResumeRefusesAnotherWorkloadsCheckpoint) {
    child c = start_sweep("3600");
    ASSERT_TRUE(wait_until([&] { return fs::exists(path("ck.json")); }));
    kill(c.pid, SIGKILL);
    wait(c);
    auto saved = nlohmann::json::parse(read(path("ck.json")));
    saved["summary"]["fingerprint"]["seeds"][0]["relaxed"] = "0000000000000000";
    std::ofstream(path("ck.json")) << saved.dump();
    const outcome refused = run(shufadd, {"sweep", "--resume", path("ck.json")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("made by another workload: the relaxed line of seed -2147483648"), std::string::npos)
        << refused.err;
}

}  // namespace
