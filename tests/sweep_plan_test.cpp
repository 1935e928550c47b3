// Turning a sweep's options into its plan: seeds, shards, ranges and paths, without a process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/error.h"
#include "files/descriptors.h"
#include "files/outputs.h"
#include "sweep/plan.h"
#include "tests/sweep_files.h"

namespace {

using namespace shufadd;
using namespace shufadd::sweep;
using namespace shufadd::files;
using SweepFiles = testing_support::SweepFiles;

// Returns the input error plan_sweep throws for request; fails the test if it throws none.
std::string refusal(const sweep_request& request) {
    try {
        plan_sweep(request);
    } catch (const input_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "accepted";
    return "";
}

TEST(SweepPlan, ShardsSplitTheRangeIntoNearlyEqualConsecutiveParts) {
    // 10 seeds in 3 parts: boundaries floor(10·k/3) = 0, 3, 6, 10.
    const seed_range range{-5, 4};
    EXPECT_EQ(shard_of(range, {1, 3}), (seed_range{-5, -3}));
    EXPECT_EQ(shard_of(range, {2, 3}), (seed_range{-2, 0}));
    EXPECT_EQ(shard_of(range, {3, 3}), (seed_range{1, 4}));
    // Every seed in 2^32 parts: part K is the seed −2^31 + K − 1.
    EXPECT_EQ(shard_of(all_seeds, {4294967296, 4294967296}), (seed_range{2147483647, 2147483647}));
    EXPECT_EQ(shard_of(all_seeds, {1, 4294967296}), (seed_range{-2147483648LL, -2147483648LL}));
    // 2 seeds in 3 parts: boundaries floor(2·k/3) = 0, 0, 1, 2, so the first part is empty.
    EXPECT_THROW(shard_of(seed_range{0, 1}, {1, 3}), input_error) << "an empty part";
}

TEST(SweepPlan, OptionsBecomeTheRangeOutputsAndSettings) {
    sweep_request request;
    request.from = -7;
    request.shard = shard_part{2, 2};
    request.json = "a.json";
    request.checkpoint = "ck.json";
    request.threads = 3;
    const planned_sweep planned = plan_sweep(request);
    // −7 … 65535 is 65543 seeds; the second half starts at −7 + floor(65543 / 2) = 32764.
    EXPECT_EQ(planned.plan.range, (seed_range{32764, 65535}));
    EXPECT_EQ(planned.plan.json, "a.json");
    EXPECT_EQ(planned.plan.lines, "");
    EXPECT_EQ(planned.settings.checkpoint, "ck.json");
    EXPECT_EQ(planned.settings.threads, 3u);
    EXPECT_EQ(planned.settings.checkpoint_every, default_save_every);
    EXPECT_FALSE(planned.settings.resuming);

    sweep_request all;
    all.all = true;
    EXPECT_EQ(plan_sweep(all).plan.range, all_seeds);
    EXPECT_EQ(plan_sweep(sweep_request{}).plan.range, default_range);

    sweep_request resume;
    resume.resume = "ck.json";
    resume.checkpoint_every = 5;
    const planned_sweep resumed = plan_sweep(resume);
    EXPECT_TRUE(resumed.settings.resuming);
    EXPECT_EQ(resumed.settings.checkpoint, "ck.json");
    EXPECT_TRUE(resumed.checkpoint_every_given);
    EXPECT_EQ(resumed.settings.checkpoint_every, 5);
}

TEST(SweepPlan, RefusesWhatCannotBeSwept) {
    struct bad_case {
        std::function<void(sweep_request&)> set;
        const char* message;
    };
    const bad_case cases[] = {
        {[](sweep_request& r) { r.from.emplace(5), r.to.emplace(4); }, "the range 5 … 4 is empty"},
        {[](sweep_request& r) {
             r.to.emplace(1), r.shard.emplace(shard_part{1, 3});
         },
         "--shard 1/3: the part is empty"},
        {[](sweep_request& r) { r.resume_or_start = true; }, "--resume-or-start needs --checkpoint"},
        {[](sweep_request& r) { r.checkpoint_every = std::nan(""); },
         "--checkpoint-every: nan is not a number of seconds from 0.001 to 86400"},
        {[](sweep_request& r) { r.checkpoint_every = HUGE_VAL; }, "--checkpoint-every: inf is not"},
        {[](sweep_request& r) { r.checkpoint_every = -HUGE_VAL; }, "--checkpoint-every: -inf is not"},
        {[](sweep_request& r) { r.checkpoint_every = 0.0009; }, "--checkpoint-every: 0.0009 is not"},
        {[](sweep_request& r) { r.checkpoint_every = 86401; }, "--checkpoint-every: 86401 is not"},
        {[](sweep_request& r) { r.checkpoint.emplace("/dev/stdout"); }, "--checkpoint /dev/stdout: names a descriptor"},
        {[](sweep_request& r) { r.resume.emplace("/dev/stdin"); }, "--resume /dev/stdin: names a descriptor"},
        {[](sweep_request& r) { r.checkpoint.emplace("c.json"), r.lines.emplace("\xff.csv"); },
         "--lines \\xff.csv: is not UTF-8 text"},
        {[](sweep_request& r) { r.checkpoint.emplace("//dev/./stdout"); },
         "--checkpoint //dev/./stdout: names a descriptor of this process (standard output)"},
        {[](sweep_request& r) { r.checkpoint_every = 5; }, "--checkpoint-every needs --checkpoint (or --resume)"},
        {[](sweep_request& r) { r.checkpoint_every = 5, r.resume_or_start = true; }, "--checkpoint-every needs"},
    };
    for (const auto& c : cases) {
        sweep_request request;
        c.set(request);
        const std::string got = refusal(request);
        EXPECT_EQ(got.substr(0, std::string(c.message).size()), c.message);
    }
    // The bounds themselves are accepted.
    for (const double seconds : {min_checkpoint_every, max_checkpoint_every}) {
        sweep_request request;
        request.checkpoint.emplace("c.json");
        request.checkpoint_every = seconds;
        EXPECT_EQ(plan_sweep(request).settings.checkpoint_every, seconds);
    }
}

TEST(SweepPlan, ACheckpointKeepsOnlyPathsALaterRunCanUse) {
    struct path_case {
        std::string path;
        const char* why;  // a part of the refusal, or "" if the path is kept
    };
    const path_case cases[] = {
        {"out.csv", ""},
        {"../results/out.csv", ""},
        {"/tmp/out.csv", ""},
        {"r\xc3\xa9sultats.csv", ""},           // é, two bytes of UTF-8
        {"\xf0\x9f\x98\x80.csv", ""},           // U+1F600, four bytes
        {"\xff.csv", "not UTF-8"},              // never a byte of UTF-8
        {"\xc3.csv", "not UTF-8"},              // a sequence cut short
        {"\xc0\xaf.csv", "not UTF-8"},          // "/" in an overlong form
        {"\xed\xa0\x80.csv", "not UTF-8"},      // a surrogate
        {"\xf4\x90\x80\x80.csv", "not UTF-8"},  // past U+10FFFF
        {std::string("a\0b", 3), "a NUL character"},
        {"/dev/stdout", "names a descriptor of this process (standard output)"},
        {"/dev/fd/1", "names a descriptor"},
        {"/proc/self/fd/1", "names a descriptor"},
        {"/dev/./stdout", "names a descriptor of this process (standard output)"},
        {"//dev/stderr", "names a descriptor of this process (standard error)"},
        {"/proc/thread-self/fd/1", "names a descriptor of this process"},
        {"/dev/fd/../fd/0", "names a descriptor of this process (standard input)"},
        {"/proc/" + std::to_string(getpid()) + "/fd/1", "names a descriptor of this process"},
        {"/proc/self/task/" + std::to_string(gettid()) + "/fd/5", "names a descriptor of this process (descriptor 5)"},
        {"/proc/1/fd/1", "names a descriptor of another process"},
        {"/proc/1/task/1/fd/1", "names a descriptor of another process"},
        {"/dev/fd/01", ""},    // no descriptor is spelled so: the kernel finds no such entry
        {"/dev/stdout/", ""},  // a folder's path: the kernel finds none
    };
    for (const auto& c : cases) {
        const sweep_plan plan{{0, 9}, "", c.path, ""};
        const auto found = find_unrecordable(plan);
        if (std::string(c.why).empty()) {
            EXPECT_FALSE(found) << c.path;
            continue;
        }
        if (!found) {
            ADD_FAILURE() << c.path << " accepted";
            continue;
        }
        EXPECT_NE(found->reason.find(c.why), std::string::npos) << found->reason;
        EXPECT_EQ(found->subject.rfind("--lines ", 0), 0u) << found->subject;
    }
    // Without a checkpoint nothing is recorded, and any path goes.
    sweep_request request;
    request.lines.emplace("\xff.csv");
    EXPECT_EQ(plan_sweep(request).plan.lines, "\xff.csv");
}

// Standard error pointed at the file a test names for as long as it lives (standard output
// stays, so that the test's own report is seen).
class standard_error_at {
public:
    explicit standard_error_at(const std::string& path) : saved_(dup(STDERR_FILENO)) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~standard_error_at() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    standard_error_at(const standard_error_at&) = delete;
    standard_error_at& operator=(const standard_error_at&) = delete;

private:
    int saved_;
};

TEST_F(SweepFiles, AFileIsStandardErrorWhenItIsTheSameFile) {
    namespace fs = std::filesystem;
    std::ofstream(path("other.txt")) << "x";
    struct same_case {
        std::string stderr_file;  // where standard error goes
        std::string path;         // the path asked about
        int fd;                   // the descriptor it names, −1 for none
    };
    const same_case cases[] = {
        {path("log.txt"), path("log.txt"), STDERR_FILENO},
        {path("log.txt"), path("link.txt"), STDERR_FILENO},  // a symbolic link to it
        {path("log.txt"), path("hard.txt"), STDERR_FILENO},  // another name of the same file
        {path("log.txt"), path("./sub/../log.txt"), STDERR_FILENO},
        {path("log.txt"), path("other.txt"), -1},
        {path("log.txt"), path("missing.txt"), -1},
        {"/dev/null", "/dev/null", -1},  // a device is opened by its path, never taken for a descriptor
    };
    fs::create_directory(path("sub"));
    for (const auto& c : cases) {
        fs::remove(path("log.txt"));
        fs::remove(path("link.txt"));
        fs::remove(path("hard.txt"));
        named_fd named;
        {
            const standard_error_at redirected(c.stderr_file);
            if (c.stderr_file == path("log.txt")) {
                fs::create_symlink(path("log.txt"), path("link.txt"));
                fs::create_hard_link(path("log.txt"), path("hard.txt"));
            }
            named = descriptor_named_by(c.path);
        }
        EXPECT_EQ(named.fd, c.fd) << c.path;
        EXPECT_EQ(named.how, c.fd < 0 ? descriptor_naming::none : descriptor_naming::same_file) << c.path;
    }
}

// Returns what bash makes of text as a word of a command: the bytes printf prints of it.
std::string as_bash_reads_it(const std::string& word, const std::string& script) {
    std::ofstream(script, std::ios::trunc) << "printf %s " << word << "\n";
    std::FILE* const out = popen(("bash " + script).c_str(), "r");
    std::string text;
    if (out == nullptr) return text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    pclose(out);
    return text;
}

TEST_F(SweepFiles, ShellQuotedPathsPasteBackIntoBashWhole) {
    struct quoted_case {
        std::string path;
        std::string quoted;
    };
    const quoted_case cases[] = {
        {"out/ck-1.json", "out/ck-1.json"},
        {"my file.json", "'my file.json'"},
        {"it's.json", "'it'\\''s.json'"},
        {"r\xc3\xa9sum\xc3\xa9 $HOME.json", "'r\xc3\xa9sum\xc3\xa9 $HOME.json'"},
        {"a\x1b[2Kb", "$'a\\e[2Kb'"},
        {"a\rb\tc\nd", "$'a\\rb\\tc\\nd'"},
        {"bell\x07", "$'bell\\x07'"},
        {"del\x7f", "$'del\\x7f'"},
        {"a\xe2\x80\xae"
         "b",
         "$'a\\xe2\\x80\\xaeb'"},                                // U+202E, right-to-left override
        {"c1\xc2\x9b", "$'c1\\xc2\\x9b'"},                       // U+009B, a C1 control
        {"\xff.csv", "$'\\xff.csv'"},                            // not UTF-8
        {"it's\x1b\\1\xff", "$'it\\'s\\e\\\\1\\xff'"},           // a quote and a backslash beside escapes
        {"\xe2\x80\xae\xc3\xa9", "$'\\xe2\\x80\\xae\xc3\xa9'"},  // é stays as it is
    };
    const bool have_bash = std::system("command -v bash > /dev/null 2>&1") == 0;
    for (const auto& c : cases) {
        EXPECT_EQ(shell_quoted(c.path), c.quoted) << c.path;
        if (have_bash) {
            EXPECT_EQ(as_bash_reads_it(shell_quoted(c.path), path("script")), c.path) << c.quoted;
        }
    }
}

}  // namespace
