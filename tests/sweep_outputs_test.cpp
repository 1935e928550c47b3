// shufadd sweep's outputs: the paths checked before any work, files replaced whole, and each way
// writing them can fail (a size limit, memory, a closed or full output) ending with its reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "tests/sweep_files.h"

namespace {

namespace fs = std::filesystem;
using shufadd::process::output_sink;
using shufadd::process::run;
using testing_support::expect_refused;
using testing_support::read;
using testing_support::with_verb;
using SweepFiles = testing_support::SweepFiles;

const std::string shufadd = SHUFADD_COMMAND_PATH;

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

// An output path given to a sweep of the seeds 0 … 99: what it must do with it, and what must
// hold afterwards.
struct path_case {
    std::string name;
    std::function<void()> setup;
    std::vector<std::string> args;  // after --to 99
    int status;
    std::string message;          // a part of the message on failure
    std::function<void()> check;  // what must hold afterwards
};

// Returns the output paths a sweep refuses in the test's folder dir, each with what its setup
// makes there. (Root may write anywhere but in /sys.)
std::vector<path_case> refused_output_cases(const fs::path& dir) {
    const auto path = [dir](const std::string& name) { return (dir / name).string(); };
    const bool root = geteuid() == 0;
    return {
        {"a directory", [=] { fs::create_directory(path("d")); }, {"--json", path("d")}, 1, "Is a directory", {}},
        {"a missing folder", {}, {"--svg", path("none/plot.svg")}, 1, "No such file or directory", {}},
        {"a read-only place",
         [=] {
             fs::create_directory(path("ro"));
             fs::permissions(path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
         },
         {"--json", root ? "/sys/shufadd_sweep_test.json" : path("ro/x.json")},
         1,
         "Permission denied",
         {}},
        {"the same path twice", {}, {"--json", path("a.json"), "--svg", path("a.json")}, 2, "name the same file", {}},
        {"the same file through a link",
         [=] {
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
         [=] {
             std::ofstream(path("x.csv")) << "old";
             fs::create_symlink("x.csv", path("link.csv"));
         },
         {"--lines", path("link.csv"), "--json", path("x.csv.unfinished"), "--checkpoint", path("c.json")},
         2,
         "--json and the unfinished lines name the same file",
         {}},
        {"an existing checkpoint",
         [=] { std::ofstream(path("ck.json")) << "{}"; },
         {"--checkpoint", path("ck.json")},
         2,
         "already exists",
         {}},
        {"a checkpoint on a device", {}, {"--checkpoint", "/dev/null"}, 2, "already exists", {}},
        {"an empty path", {}, {"--svg", ""}, 2, "an empty path", {}},
    };
}

// Returns the output paths a sweep writes through in the test's folder dir, each with what its
// setup makes there; the FIFO case's reader is kept in fifo.
std::vector<path_case> written_output_cases(const fs::path& dir, std::unique_ptr<fifo_reader>& fifo) {
    const auto path = [dir](const std::string& name) { return (dir / name).string(); };
    return {
        {"a FIFO",
         [=, &fifo] {
             ASSERT_EQ(mkfifo(path("f").c_str(), 0600), 0);
             fifo = std::make_unique<fifo_reader>(path("f"));
         },
         {"--json", path("f")},
         0,
         "",
         [=, &fifo] {
             EXPECT_TRUE(fs::is_fifo(path("f"))) << "a FIFO is written, never replaced";
             EXPECT_EQ(nlohmann::json::parse(fifo->text()).at("seeds"), 100);
         }},
        {"a link to a file with its own permissions",
         [=] {
             std::ofstream(path("t.json")) << "old";
             fs::permissions(path("t.json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             fs::create_symlink("t.json", path("l.json"));
         },
         {"--json", path("l.json")},
         0,
         "",
         [=] {
             EXPECT_TRUE(fs::is_symlink(path("l.json"))) << "the link is kept";
             EXPECT_EQ(nlohmann::json::parse(read(path("t.json"))).at("seeds"), 100);
             EXPECT_EQ(fs::status(path("t.json")).permissions(),
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         }},
    };
}

TEST_F(SweepFiles, OutputPathsAreCheckedFirstAndRegularFilesReplacedWhole) {
    std::unique_ptr<fifo_reader> fifo;
    std::vector<path_case> cases = refused_output_cases(dir);
    for (auto& written : written_output_cases(dir, fifo)) cases.push_back(std::move(written));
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
    expect_refused(got, 1, "--lines /dev/full: cannot write: No space left on device", "--lines /dev/full");
    EXPECT_TRUE(files().empty());
}

// Every output that cannot be written at the sweep's end is named by its option, as the lines
// are when their write fails while the sweep runs (above).
TEST_F(SweepFiles, AnOutputThatCannotBeWrittenIsNamedByItsOption) {
    for (const std::string option : {"--json", "--lines", "--svg"}) {
        const auto got = run(shufadd, {"sweep", "--to", "100", option, "/dev/full"});
        EXPECT_EQ(got.status, 1) << option;
        EXPECT_EQ(got.err.rfind("shufadd sweep: " + option + " /dev/full: cannot write: No space left on device", 0),
                  0u)
            << got.err;
    }
}

}  // namespace
