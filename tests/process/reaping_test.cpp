// What leaves a program's group (setsid, or an orphan whose parent ended) still ends with its run,
// with our process however it ends (a signal, SIGKILL), and is reaped (Linux: process/groups.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "process/process.h"
#include "tests/process/helper.h"
#include "tests/process/marked.h"

namespace {

using namespace shufadd::process;

// How a script's marked process leaves the script's group.
enum class leaving {
    own_session,  // setsid: a session of its own, still the script's child
    orphan,       // setsid from a subshell that ends at once: handed to our process
};

// Returns a bash script that starts a process marked with the folder's marker that sleeps, out
// of the script's group as how says; waits until it has started; prints "ready" and creates the
// file "ready"; then runs ending.
std::string leaving_script(const marked::test_folder& folder, leaving how, const std::string& ending) {
    const std::string start =
        "setsid bash -c 'touch up; exec -a \"$0\" sleep 300' " + folder.marker + " >/dev/null 2>&1 &";
    return "cd '" + folder.dir.string() + "' || exit 9\n" + (how == leaving::orphan ? "( " + start + " )" : start) +
           "\nuntil [ -e up ]; do sleep 0.01; done\necho ready\ntouch ready\n" + ending + "\n";
}

// Returns the pid of an ended child of ours not yet reaped (a zombie), or 0 if there is none.
pid_t unreaped_child() {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return 0;  // no child at all
    return info.si_pid;
}

// A run ends what left its group, however the run ends, and reaps it.
TEST(ProcessReaping, WhatLeftTheGroupEndsWithTheRun) {
    struct run_case {
        std::string name;
        leaving how;
        std::string ending;
        bool timed_out;
        int status;
    };
    const run_case cases[] = {
        {"own session, exit", leaving::own_session, "exit 0", false, 0},
        {"own session, time-out", leaving::own_session, "sleep 300", true, 128 + SIGKILL},
        {"orphan, exit", leaving::orphan, "exit 4", false, 4},
        {"orphan, time-out", leaving::orphan, "sleep 300", true, 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        marked::test_folder folder;
        options how;
        how.time_limit = std::chrono::seconds(60);  // for the cases that exit: only if they did not
        child script = start("bash", {folder.write("leaving.sh", leaving_script(folder, c.how, c.ending))}, how);
        ASSERT_TRUE(process_helper::await_file(folder.path("ready"))) << c.name;
        ASSERT_EQ(marked::await_count(folder.marker, 1), 1u) << c.name;
        if (c.timed_out) script.deadline = std::chrono::steady_clock::now();
        const auto got = wait(script);
        EXPECT_EQ(got.out, "ready\n") << c.name << ": " << got.err;
        EXPECT_EQ(got.timed_out, c.timed_out) << c.name;
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(marked::await_count(folder.marker, 0), 0u) << c.name;
        EXPECT_EQ(unreaped_child(), 0) << c.name;
    }
}

// What left the group ends when a signal ends our process, and when our process is killed by
// SIGKILL (its watchdog then ends the script's tree, and itself, carrying the marker too).
TEST(ProcessReaping, WhatLeftTheGroupEndsWithOurProcess) {
    struct ending_case {
        std::string name;
        int signal;
        leaving how;
    };
    const ending_case cases[] = {{"SIGTERM", SIGTERM, leaving::own_session},
                                 {"SIGINT", SIGINT, leaving::own_session},
                                 {"SIGKILL", SIGKILL, leaving::own_session},
                                 // an orphan our process had adopted: the watchdog knew it as our child
                                 {"SIGKILL, orphan", SIGKILL, leaving::orphan},
                                 {"SIGTERM, orphan", SIGTERM, leaving::orphan}};
    for (const auto& c : cases) {
        marked::test_folder folder;
        const std::string script = folder.write("leaving.sh", leaving_script(folder, c.how, "sleep 300"));
        options how;
        how.emulator = process_helper::helper_command("run 0 - " + script);
        how.time_limit = std::chrono::seconds(60);
        child helper = start(process_helper::self_path(), {folder.marker}, how);
        ASSERT_TRUE(process_helper::await_file(folder.path("ready"))) << c.name;
        // An orphan is the helper's child once its subshell has ended: the watchdog's next look sees it.
        if (c.how == leaving::orphan) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(helper.pid, c.signal);
        // Before our own run's end could end anything: the helper's process did it all.
        EXPECT_EQ(marked::await_count(folder.marker, 0), 0u) << c.name;
        const auto got = wait(helper);
        EXPECT_EQ(got.status, 128 + c.signal) << c.name << ": " << got.out << got.err;
        EXPECT_EQ(unreaped_child(), 0) << c.name;
    }
}

// The orphans a run's end ends are never a program still running: that one runs on.
TEST(ProcessReaping, AProgramStillRunningIsNotEndedByAnotherRunsEnd) {
    marked::test_folder folder;
    options how;
    how.time_limit = std::chrono::seconds(60);
    child running = start("sleep", {"300"}, how);
    const auto left = run("bash", {folder.write("leaving.sh", leaving_script(folder, leaving::orphan, "exit 0"))}, how);
    EXPECT_EQ(left.out, "ready\n") << left.err;
    EXPECT_EQ(marked::await_count(folder.marker, 0), 0u);
    running.deadline = std::chrono::steady_clock::now();
    const auto got = wait(running);
    EXPECT_TRUE(got.timed_out);  // it was still running: its time limit ended it
    EXPECT_EQ(got.status, 128 + SIGKILL);
}

}  // namespace
