// The sweep's paths as a process sees them: the file standard output is, names with control
// characters in messages and suggested commands, and the cores it may run on.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "tests/sweep_files.h"

namespace {

namespace fs = std::filesystem;
using shufadd::process::run;
using testing_support::read;
using SweepFiles = testing_support::SweepFiles;

const std::string shufadd = SHUFADD_COMMAND_PATH;

// Returns the inode of the file at path (links followed), or 0 if there is none.
ino_t inode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Returns whether text holds what a terminal acts on: a control character other than the
// newline that ends each message, or a bidirectional override (U+202E, E2 80 AE in UTF-8).
bool has_raw_controls(const std::string& text) {
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) return true;
    }
    return text.find("\xe2\x80\xae") != std::string::npos;
}

// Makes a checkpoint of the seeds 0 … 99 at path, all swept (its final write to /dev/full
// failed), whose --json is then set to json.
void make_finished_checkpoint(const std::string& path, const std::string& json) {
    const auto failed = run(shufadd, {"sweep", "--to", "99", "--json", "/dev/full", "--checkpoint", path});
    ASSERT_EQ(failed.status, 1) << failed.err;
    auto saved = nlohmann::json::parse(read(path));
    saved["outputs"]["json"] = json;
    std::ofstream(path, std::ios::trunc) << saved.dump();
}

TEST_F(SweepFiles, TheFileOfStandardOutputIsWrittenAsThatDescriptor) {
    const std::string log = path("mylog.txt"), checkpoint = path("ck.json");
    make_finished_checkpoint(checkpoint, log);
    const std::string saved = read(checkpoint);
    struct stream_case {
        std::string name;
        std::string command;  // run by bash with $0 the command, $1 the log, $2 the checkpoint
        int status;
        std::string message;  // a part of what standard error says (into the log if it is the log)
    };
    const std::string standard_output = "is this process's standard output too (the same file)";
    const stream_case cases[] = {
        {"a new sweep's output", R"(exec "$0" sweep --to 99 --json "$1" --checkpoint "$2.new" > "$1")", 2,
         "--json " + log + ": " + standard_output},
        {"a new sweep's output through a link",
         R"(ln -sf "$1" "$1.link" && exec "$0" sweep --to 99 --json "$1.link" --checkpoint "$2.new" 2> "$1")", 2,
         "is this process's standard error too (the same file)"},
        {"a resumed sweep's output", R"(exec "$0" sweep --resume "$2" > "$1")", 1,
         checkpoint + ": --json " + log + ": " + standard_output},
        {"a resumed sweep's error", R"(exec "$0" sweep --resume "$2" 2> "$1")", 1,
         "is this process's standard error too (the same file)"},
    };
    for (const auto& c : cases) {
        std::ofstream(log, std::ios::trunc).flush();
        const ino_t before = inode_of(log);
        const auto got = run("bash", {"-c", c.command, shufadd, log, checkpoint});
        EXPECT_EQ(got.status, c.status) << c.name << ": " << got.err;
        EXPECT_NE((got.err + read(log)).find(c.message), std::string::npos) << c.name << ": " << got.err << read(log);
        EXPECT_EQ(inode_of(log), before) << c.name << ": the log was replaced";
        EXPECT_EQ(read(checkpoint), saved) << c.name;
        EXPECT_FALSE(fs::exists(checkpoint + ".new")) << c.name;
    }

    // Without a checkpoint it is written directly: the JSON, then the summary after it.
    const ino_t before = inode_of(log);
    const auto direct = run("bash", {"-c", R"(exec "$0" sweep --to 99 --json "$1" > "$1")", shufadd, log});
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(inode_of(log), before);
    const std::string text = read(log);
    const auto summary_start = text.find("seeds swept");
    ASSERT_NE(summary_start, std::string::npos) << text;
    EXPECT_EQ(nlohmann::json::parse(text.substr(0, summary_start)).at("seeds"), 100);
}

TEST_F(SweepFiles, PathsWithControlCharactersAreShownEscaped) {
    const std::string odd = "x\r\x1b[2K\xe2\x80\xae\x07";         // CR, ESC, U+202E, BEL
    const std::string shown = "x\\r\\x1b[2K\\u{202e}\\x07";       // as a message quotes it
    const std::string pasted = "x\\r\\e[2K\\xe2\\x80\\xae\\x07";  // within bash's $'…'
    const std::string at = dir.string() + "/";                    // no character to quote
    // A checkpoint under the odd name, recording a --json in a folder of that name, which does
    // not exist.
    make_finished_checkpoint(path(odd + ".json"), path(odd + "/o.json"));
    struct shown_case {
        std::string name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> fragments;  // each on standard error
    };
    const shown_case cases[] = {
        {"a resume's announcement and failure",
         {"sweep", "--resume", path(odd + ".json")},
         1,
         {"shufadd: resuming $'" + at + pasted + ".json' at 100 of 100 seeds",
          "; writing --json $'" + at + pasted + "/o.json'\n",
          "shufadd sweep: --json " + at + shown + "/o.json: cannot create a file in its folder"}},
        {"an existing checkpoint",
         {"sweep", "--to", "99", "--checkpoint", path(odd + ".json")},
         2,
         {"--checkpoint " + at + shown + ".json: already exists; resume it with --resume $'" + at + pasted + ".json'"}},
        {"a failure's resume hint",
         {"sweep", "--to", "99", "--json", "/dev/full", "--checkpoint", path(odd + "2.json")},
         1,
         {at + shown + "2.json keeps 100 of 100 seeds",
          "resume with: shufadd sweep --resume $'" + at + pasted + "2.json'"}},
        {"an output in a missing folder",
         {"sweep", "--to", "9", "--svg", path(odd + "/p.svg")},
         1,
         {"--svg " + at + shown + "/p.svg: cannot create"}},
        {"two outputs of one file",
         {"sweep", "--to", "9", "--json", path(odd), "--svg", path(odd)},
         2,
         {"name the same file: " + at + shown + "\n"}},
        {"a missing summary",
         {"merge", path(odd + ".summary")},
         1,
         {at + shown + ".summary: cannot read: No such file or directory"}},
    };
    for (const auto& c : cases) {
        const auto got = run(shufadd, c.args);
        EXPECT_EQ(got.status, c.status) << c.name << ": " << got.err;
        for (const auto& fragment : c.fragments) {
            EXPECT_NE(got.err.find(fragment), std::string::npos) << c.name << ": " << got.err;
        }
        EXPECT_FALSE(has_raw_controls(got.err)) << c.name;
    }
}

TEST_F(SweepFiles, DefaultThreadsAreTheCoresItMayRunOn) {
    if (run("sh", {"-c", "command -v taskset"}).status != 0) {
        GTEST_SKIP() << "taskset is missing (Debian package util-linux)";
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    struct cores_case {
        std::vector<int> cpus;  // the cores the sweep may run on
        std::vector<std::string> args;
        std::string time_line_end;  // how the summary's time line ends
    };
    const cores_case cases[] = {
        {{0}, {}, "on 1 thread\n"},
        {{0, 1}, {}, "on 2 threads\n"},
        {{0}, {"--threads", "3"}, "on 3 threads\n"},  // --threads still decides
    };
    for (const auto& c : cases) {
        std::string list;
        bool available = true;
        for (const int cpu : c.cpus) {
            available = available && CPU_ISSET(cpu, &allowed);
            if (!list.empty()) list += ',';
            list += std::to_string(cpu);
        }
        if (!available) {
            std::cout << "cores " << list << " not all available to this test: case skipped\n";
            continue;
        }
        std::vector<std::string> args{"-c", list, shufadd, "sweep", "--to", "99"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto got = run("taskset", args);
        ASSERT_EQ(got.status, 0) << got.err;
        const std::string& out = got.out;
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.time_line_end.size())), c.time_line_end) << out;
    }
}

}  // namespace
