// The process runner: emulator commands split into words and put before the program, time
// limits that end a child, and pipes that stay with the child they were made for.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "process.h"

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

TEST(Process, KillsAChildThatOutrunsItsTimeLimit) {
    options how;
    how.time_limit = std::chrono::milliseconds(200);
    // It writes, then sleeps far beyond the limit: what it wrote is kept.
    const auto got = run("sh", {"-c", "echo started; exec sleep 60"}, how);
    EXPECT_TRUE(got.timed_out);
    EXPECT_EQ(got.status, 128 + SIGKILL);
    EXPECT_EQ(got.out, "started\n");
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
    EXPECT_THROW(run("/nonexistent/shufadd-no-such-program", {}), std::runtime_error);
}

}  // namespace
