// The process runner: emulator commands split into words and put before the program, time
// and output limits that end a child, pipes that stay with the child they were made for, and
// process groups that leave nothing behind however a run ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <csignal>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "process/process.h"
#include "tests/process/helper.h"
#include "tests/process/marked.h"

namespace {

using namespace shufadd::process;

TEST(Process, SplitsACommandIntoWords) {
    struct split_case {
        std::string command;
        std::vector<std::string> words;
    };
    const split_case cases[] = {
        {"qemu-aarch64 -L /usr/aarch64-linux-gnu", {"qemu-aarch64", "-L", "/usr/aarch64-linux-gnu"}},
        {"  node\t --no-experimental-fetch  ", {"node", "--no-experimental-fetch"}},
        {"wine", {"wine"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_words(c.command), c.words) << '"' << c.command << '"';
}

TEST(Process, RunsTheProgramUnderTheEmulatorCommand) {
    options how;
    how.emulator = split_words("env SHUFADD_PROCESS_TEST=under-the-emulator");
    const auto got = run("printenv", {"SHUFADD_PROCESS_TEST"}, how);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "under-the-emulator\n");
    EXPECT_FALSE(got.timed_out);
}

// Starts sh -c script and, once it has run script, lets its time limit pass: returns the outcome.
outcome run_past_time_limit(const std::string& script) {
    marked::test_folder folder;
    child c = start("sh", {"-c", script + "\ntouch '" + folder.path("done") + "'\nexec sleep 60"}, options{});
    EXPECT_TRUE(process_helper::await_file(folder.path("done"))) << script;
    c.deadline = std::chrono::steady_clock::now();
    return wait(c);
}

// A child that outruns its time limit is killed, and what it wrote before is kept: a caller can
// tell "printed its line but did not exit" from "printed nothing".
TEST(Process, KeepsWhatAChildWroteBeforeItsTimeLimit) {
    struct late_case {
        std::string script;
        std::string out, err;
    };
    const late_case cases[] = {
        {"echo 0123456789abcdef", "0123456789abcdef\n", ""},
        {"printf 01234567; echo said >&2", "01234567", "said\n"},
        {":", "", ""},
        {"exec >&- 2>&-", "", ""},  // closes its output, and runs on
    };
    for (const auto& c : cases) {
        const auto got = run_past_time_limit(c.script);
        EXPECT_TRUE(got.timed_out) << c.script;
        EXPECT_EQ(got.status, 128 + SIGKILL) << c.script;
        EXPECT_EQ(got.out, c.out) << c.script;
        EXPECT_EQ(got.err, c.err) << c.script;
    }
    options how;
    how.time_limit = std::chrono::milliseconds(300);
    const auto got = run("sh", {"-c", "exec >&- 2>&-; exec sleep 60"}, how);
    EXPECT_TRUE(got.timed_out);
    EXPECT_EQ(got.status, 128 + SIGKILL);
}

TEST(Process, AChildWithinItsTimeLimitEndsAsUsual) {
    options how;
    how.time_limit = std::chrono::seconds(60);
    const auto got = run("sh", {"-c", "echo out; echo err >&2; exit 3"}, how);
    EXPECT_FALSE(got.timed_out);
    EXPECT_EQ(got.status, 3);
    EXPECT_EQ(got.out, "out\n");
    EXPECT_EQ(got.err, "err\n");
}

// A child started while another one is running must not hold the first one's pipes, or the
// first one's output would not end until the second one did.
TEST(Process, PipesAreNotInheritedByLaterChildren) {
    options how;
    how.time_limit = std::chrono::seconds(30);
    child first = start("sh", {"-c", "echo first"}, how);
    child second = start("sh", {"-c", "exec sleep 60"}, how);
    const auto first_got = wait(first);  // would wait for the second child if it held the pipe
    EXPECT_FALSE(first_got.timed_out);
    EXPECT_EQ(first_got.out, "first\n");
    EXPECT_EQ(first_got.status, 0);
    kill(second.pid, SIGKILL);
    EXPECT_EQ(wait(second).status, 128 + SIGKILL);
}

TEST(Process, AProgramThatCannotBeFoundIsReported) {
    EXPECT_THROW(run("/nonexistent/shufadd-no-such-program", {}), shufadd::process::start_error);
}

// Output past a limit is not kept: past out_limit the child is killed at once, past err_limit
// the rest is dropped while the child runs on.
TEST(Process, KeepsOutputUpToItsLimits) {
    struct limit_case {
        std::string script;
        std::size_t out_limit, err_limit;
        std::string out_start;  // what out begins with
        std::size_t out_size, err_size;
        bool out_capped, err_capped;
        int status;
    };
    constexpr std::size_t mib = std::size_t{1} << 20;
    const limit_case cases[] = {
        {"printf 0123456789", 10, 10, "0123456789", 10, 0, false, false, 0},
        {"printf 0123456789a; exec sleep 60", 10, 10, "0123456789", 10, 0, true, false, 128 + SIGKILL},
        {"exec yes", 100, 10, "y\ny\ny\n", 100, 0, true, false, 128 + SIGKILL},
        {"exec head -c 1000000000 /dev/zero", mib, 10, std::string(4, '\0'), mib, 0, true, false, 128 + SIGKILL},
        {"head -c 50000000 /dev/zero >&2; echo done", 10, 4096, "done\n", 5, 4096, false, true, 0},
    };
    for (const auto& c : cases) {
        options how;
        how.time_limit = std::chrono::seconds(60);  // only if the limits failed to end it
        how.out_limit = c.out_limit;
        how.err_limit = c.err_limit;
        const auto got = run("sh", {"-c", c.script}, how);
        EXPECT_FALSE(got.timed_out) << c.script;
        EXPECT_EQ(got.status, c.status) << c.script;
        EXPECT_EQ(got.out.substr(0, c.out_start.size()), c.out_start) << c.script;
        EXPECT_EQ(got.out.size(), c.out_size) << c.script;
        EXPECT_EQ(got.err.size(), c.err_size) << c.script;
        EXPECT_EQ(got.out_capped, c.out_capped) << c.script;
        EXPECT_EQ(got.err_capped, c.err_capped) << c.script;
    }
}

// A tool that ignores SIGPIPE does not pass that on: its children die of a broken pipe as usual.
TEST(Process, ChildrenStartWithSigpipeAtItsDefault) {
    const auto before = std::signal(SIGPIPE, SIG_IGN);
    const auto got = run("sh", {"-c", "exec grep SigIgn /proc/self/status"});
    std::signal(SIGPIPE, before);
    ASSERT_EQ(got.out.rfind("SigIgn:\t", 0), 0u) << got.out;
    const unsigned long long ignored = std::stoull(got.out.substr(got.out.find('\t') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << got.out;
}

// A run ends the child's whole group, whether it timed out or exited: the background processes of
// a wrapper script die with it, even those that ignore SIGTERM or hold the pipes.
TEST(Process, LeavesNoProcessBehindWhenARunEnds) {
    struct leftover_case {
        std::string name;
        marked::grandchild kind;
        bool quiet;
        std::string ending;
        bool timed_out;
        int status;
    };
    using enum marked::grandchild;
    const leftover_case cases[] = {
        {"time-out, spinning", spinning, false, "while :; do :; done", true, 128 + SIGKILL},
        {"time-out, ignoring SIGTERM", term_ignoring_sleep, false, "trap '' TERM; sleep 300", true, 128 + SIGKILL},
        {"exit, pipes held", spinning, false, "exit 0", false, 0},
        {"exit, quiet", term_ignoring_sleep, true, "exit 5", false, 5},
    };
    for (const auto& c : cases) {
        marked::test_folder folder;
        options how;
        how.time_limit = std::chrono::seconds(60);  // for the cases that exit: only if they did not
        const std::string script = folder.write("wrapper.sh", wrapper_script(folder, c.kind, c.quiet, c.ending));
        child wrapper = start("bash", {script}, how);
        if (c.timed_out) {
            ASSERT_TRUE(process_helper::await_file(folder.path("ready"))) << c.name;
            ASSERT_EQ(marked::await_count(folder.marker, marked::grandchildren), std::size_t{marked::grandchildren});
            wrapper.deadline = std::chrono::steady_clock::now();  // its time limit passes now
        }
        const auto got = wait(wrapper);
        EXPECT_EQ(got.out, "ready\n") << c.name << ": all started? " << got.err;
        EXPECT_EQ(got.timed_out, c.timed_out) << c.name;
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(marked::await_count(folder.marker, 0), 0u) << c.name;
    }
}

// The groups end with our process too: when a signal ends it, or it exits without waiting for a
// child. A signal that was ignored stays ignored; one that had a handler still goes to it.
TEST(Process, LeavesNoProcessBehindWhenOurProcessEnds) {
    struct ending_case {
        std::string name;
        std::string helper;          // run or leave
        std::string signal_actions;  // the helper's SIGNALS
        std::vector<int> signals;
        int status;
    };
    const ending_case cases[] = {
        {"SIGTERM", "run", "-", {SIGTERM}, 128 + SIGTERM},
        {"SIGINT", "run", "-", {SIGINT}, 128 + SIGINT},
        {"SIGHUP", "run", "-", {SIGHUP}, 128 + SIGHUP},
        {"SIGHUP ignored, then SIGTERM", "run", "HUP", {SIGHUP, SIGTERM}, 128 + SIGTERM},
        {"SIGTERM with a handler before ours", "run", "TERM+", {SIGTERM}, process_helper::caught_status},
        {"exit without waiting", "leave", "", {}, 0},
    };
    for (const auto& c : cases) {
        marked::test_folder folder;
        const std::string script = folder.write(
            "wrapper.sh", wrapper_script(folder, marked::grandchild::spinning, false, "while :; do :; done"));
        const std::string words = c.helper == "run" ? "run 0 " + c.signal_actions + " " + script
                                                    : "leave " + script + " " + folder.path("go");
        options how;
        how.emulator = process_helper::helper_command(words);
        how.time_limit = std::chrono::seconds(60);
        child helper = start(process_helper::self_path(), {}, how);
        ASSERT_TRUE(process_helper::await_file(folder.path("ready"))) << c.name;
        ASSERT_EQ(marked::await_count(folder.marker, marked::grandchildren), std::size_t{marked::grandchildren})
            << c.name;
        for (const int signal : c.signals) kill(helper.pid, signal);
        folder.write("go", "");
        const auto got = wait(helper);
        EXPECT_EQ(got.status, c.status) << c.name << ": " << got.out << got.err;
        EXPECT_EQ(marked::await_count(folder.marker, 0), 0u) << c.name;
    }
}

}  // namespace
