// Interrupted sweeps of shufadd sweep, resumed from their checkpoints, end exactly as one
// uninterrupted sweep.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"
#include "tests/interrupted_sweep.h"

namespace {

namespace fs = std::filesystem;
using shufadd::process::child;
using shufadd::process::outcome;
using shufadd::process::run;
using shufadd::process::start;
using testing_support::checkpoint_done;
using testing_support::make_uninterrupted;
using testing_support::range;
using testing_support::range_seeds;
using testing_support::read;
using testing_support::shared_uninterrupted;
using testing_support::text_without_time;
using testing_support::unmount_at_end;
using testing_support::wait_until;
using testing_support::with_verb;
using InterruptedSweep = testing_support::InterruptedSweep;

// Runs the real command as a child process, stops it at a chosen moment by a signal, a full disk
// or a failing output, resumes from the checkpoint it left, and compares the end result with one
// uninterrupted sweep. The checkpoint interval picks the moment: 0.05 saves while seeds are being
// swept, whereas 3600 leaves only the saves at the start and before the final writes. Each sweep
// must have ended before the next one starts on the same files.
const std::string shufadd = SHUFADD_COMMAND_PATH;

// The outputs every interrupted sweep must end with, made once for all of them.
TEST(UninterruptedSweep, Outputs) {
    if (shared_uninterrupted == nullptr) GTEST_SKIP() << "without SHUFADD_UNINTERRUPTED_SWEEP the tests make their own";
    make_uninterrupted(shared_uninterrupted);
}

TEST_F(InterruptedSweep, StopSignalSavesAndResumeEndsTheSame) {
    // All three rounds share one folder, so each sweep also starts over the finished outputs of
    // the round before.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        child c = start_sweep("0.05");
        const outcome stopped = stop_after_progress(c, 0, signal);
        // A shell's convention for death by a signal: SIGINT is 2 and gives 130, SIGTERM 15 gives
        // 143.
        EXPECT_EQ(stopped.status, 128 + signal) << "ends as the signal would";
        EXPECT_NE(stopped.err.find("resume with: shufadd sweep --resume " + path("ck.json")), std::string::npos)
            << stopped.err;
        // The first newline being the last character means exactly one line. An empty text would
        // pass too, since npos equals 0 - 1 in size_t, so the check above is what proves there is
        // a message.
        EXPECT_EQ(stopped.err.find('\n'), stopped.err.size() - 1) << stopped.err;
        for (const auto& name : files()) EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
        // The thread count is given anew on resuming and must not change any output.
        expect_same_as_uninterrupted(run(shufadd, {"sweep", "--resume", path("ck.json"), "--threads", "3"}));
    }
}

TEST_F(InterruptedSweep, KilledBeforeTheFirstSaveResumesFromTheStart) {
    child c = start_sweep("3600");
    // The checkpoint exists before any seed is saved in it. With an interval of an hour, the kill
    // finds it still at 0 seeds done.
    ASSERT_TRUE(wait_until([&] { return fs::exists(path("ck.json")); }));
    kill(c.pid, SIGKILL);
    EXPECT_EQ(wait(c).status, 128 + SIGKILL);
    EXPECT_EQ(checkpoint_done(path("ck.json")), 0);
    expect_same_as_uninterrupted(run(shufadd, {"sweep", "--resume", path("ck.json")}));
}

TEST_F(InterruptedSweep, KilledTwiceOnTheWayResumesEachTime) {
    child c = start_sweep("0.05");
    EXPECT_EQ(stop_after_progress(c, 0, SIGKILL).status, 128 + SIGKILL);
    const long long first_stop = checkpoint_done(path("ck.json"));
    child resumed = start(shufadd, {"sweep", "--resume", path("ck.json"), "--threads", "1"});
    // Passing first_stop rather than 0 ties the second kill to progress made by the resumed sweep,
    // not to what the first one had already saved.
    EXPECT_EQ(stop_after_progress(resumed, first_stop, SIGKILL).status, 128 + SIGKILL);
    expect_same_as_uninterrupted(run(shufadd, {"sweep", "--resume", path("ck.json")}));
}

// Starts the sweep with its plot going into a FIFO whose reader never reads, with a small
// buffer: the sweep is held inside its final writes. Returns the sweep, the JSON written first.
child held_in_final_writes(InterruptedSweep& test, int& held) {
    EXPECT_EQ(mkfifo(test.path("plot").c_str(), 0600), 0);
    // O_NONBLOCK lets this open return although nothing has the FIFO open for writing yet; a plain
    // open would hang here. Having a reader also lets the sweep's own open succeed. O_CLOEXEC
    // keeps the descriptor out of the sweep, so that the caller's close really removes this
    // reader. The caller closes it only after the sweep has ended, or the blocked write would fail
    // instead of waiting.
    held = open(test.path("plot").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(held, 0);
    // A pipe holds 64 KiB by default on Linux; at 4096 bytes a much smaller plot is enough to
    // block the writer.
    fcntl(held, F_SETPIPE_SZ, 4096);
    child c = test.start_sweep("3600", test.path("plot"));
    EXPECT_TRUE(wait_until([&] { return fs::exists(test.path("out.json")); })) << "the JSON is written first";
    // The JSON file appearing shows only that the final writes have begun; the pause gives the
    // sweep time to reach the plot and fill the pipe.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return c;
}

// Resumes the sweep whose plot goes into the FIFO, reading it, and expects the outputs of one
// uninterrupted sweep.
void resume_reading_the_plot(InterruptedSweep& test) {
    std::string plot;
    // Opening a FIFO waits for its other end, and run returns only when the sweep has ended, so
    // the reading needs a thread of its own.
    std::thread reader([&] { plot = read(test.path("plot")); });
    const outcome last = run(shufadd, {"sweep", "--resume", test.path("ck.json")});
    reader.join();
    fs::remove(test.path("plot"));
    // The text that went through the FIFO is stored under the plot's usual name, for the
    // comparison below.
    std::ofstream(test.path("out.svg")) << plot;
    test.expect_same_as_uninterrupted(last);
}

TEST_F(InterruptedSweep, KilledDuringTheFinalWritesResumesToTheEnd) {
    // The lines file named directly, and through a symbolic link to an existing file: its
    // unfinished rows are found again beside the file the link names.
    for (const bool linked : {false, true}) {
        // A fresh folder for each round: the out.csv left by the first would make create_symlink
        // throw.
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (linked) {
            std::ofstream(path("target.csv")) << "old";
            fs::create_symlink("target.csv", path("out.csv"));
        }
        int held = -1;
        child c = held_in_final_writes(*this, held);
        kill(c.pid, SIGKILL);
        EXPECT_EQ(wait(c).status, 128 + SIGKILL);
        close(held);
        // Removed so that the JSON compared later can only come from the resumed sweep.
        fs::remove(path("out.json"));
        EXPECT_EQ(checkpoint_done(path("ck.json")), range_seeds) << "saved as finished before the final writes";
        resume_reading_the_plot(*this);
        if (linked) {
            // The rows must go into the file the link names; renaming a finished file over out.csv
            // would replace the link itself.
            EXPECT_TRUE(fs::is_symlink(path("out.csv")));
        }
    }
}

TEST_F(InterruptedSweep, StopDuringABlockedFinalWriteSaysSoAndResumes) {
    int held = -1;
    child c = held_in_final_writes(*this, held);
    kill(c.pid, SIGTERM);
    // Nothing reads the FIFO, so this returns only if the signal gets the sweep out of its blocked
    // write.
    const outcome stopped = wait(c);
    close(held);
    EXPECT_EQ(stopped.status, 128 + SIGTERM);
    EXPECT_EQ(stopped.err, "shufadd: stopped by SIGTERM; " + path("ck.json") +
                               " keeps 100000 of 100000 seeds "
                               "(100.0 %); resume with: shufadd sweep --resume " +
                               path("ck.json") + "\n");
    fs::remove(path("out.json"));
    resume_reading_the_plot(*this);
}

TEST_F(InterruptedSweep, FullDiskStopsAndResumesOnceThereIsRoom) {
    fs::create_directory(path("small"));
    if (mount("tmpfs", path("small").c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "a small file system needs mount rights: " << std::strerror(errno);
    }
    // Declared once the mount has succeeded, so that a failed ASSERT, which returns early, still
    // unmounts it.
    const unmount_at_end unmount{path("small")};
    std::vector<std::string> args = range;
    args.insert(args.end(), {"--lines", path("small/out.csv"), "--checkpoint", path("small/ck.json"),
                             "--checkpoint-every", "0.01"});
    // A row takes at least 36 bytes (seed, two commas, two 16-digit values, newline), so 100000
    // rows need over 3.4 MiB and cannot fit in 1 MiB.
    const outcome full = run(shufadd, with_verb("sweep", args));
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("resume with"), std::string::npos) << full.err;
    ASSERT_TRUE(fs::exists(path("small/ck.json")));

    // Remounting changes the size limit and keeps the files, so the checkpoint and unfinished rows
    // are still there to resume from.
    ASSERT_EQ(mount("tmpfs", path("small").c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0);
    const outcome resumed = run(shufadd, {"sweep", "--resume", path("small/ck.json")});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of rows on a difference.
    EXPECT_TRUE(read(path("small/out.csv")) == read(reference("ref.csv"))) << "the lines differ";
    EXPECT_EQ(text_without_time(resumed.out), text_without_time(reference_text));
}

TEST_F(InterruptedSweep, ResumeOrStartRunsOneCommandUntilItCompletes) {
    std::vector<std::string> args = range;
    args.insert(args.end(), {"--json", path("out.json"), "--lines", path("out.csv"), "--svg", path("out.svg"),
                             "--checkpoint", path("ck.json"), "--checkpoint-every", "0.05", "--resume-or-start"});
    child first = start(shufadd, with_verb("sweep", args));
    EXPECT_EQ(stop_after_progress(first, 0, SIGKILL).status, 128 + SIGKILL);
    const long long saved = checkpoint_done(path("ck.json"));

    // The same command with another range or another output is refused, the checkpoint kept.
    std::vector<std::string> other_range = args;
    // Index 3 is the value of the last seed, 49999 in range.
    other_range[3] = "49998";
    const outcome refused = run(shufadd, with_verb("sweep", other_range));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("saved by a sweep of other options (seeds -50000 … 49999 there, -50000 … 49998 here)"),
              std::string::npos)
        << refused.err;
    std::vector<std::string> other_output = args;
    // The positions depend on range holding eight arguments: --json is then at 8, --lines at 10,
    // and --svg with its path at 12 and 13.
    other_output.erase(other_output.begin() + 12, other_output.begin() + 14);  // no --svg
    EXPECT_NE(
        run(shufadd, with_verb("sweep", other_output)).err.find("(--svg " + path("out.svg") + " there, none here)"),
        std::string::npos);
    EXPECT_EQ(checkpoint_done(path("ck.json")), saved);

    expect_same_as_uninterrupted(run(shufadd, with_verb("sweep", args)));
}

TEST_F(InterruptedSweep, ResumeSaysWhatItWritesAndClearsStaleTemporaryFiles) {
    child c = start_sweep("0.05");
    EXPECT_EQ(stop_after_progress(c, 0, SIGKILL).status, 128 + SIGKILL);
    // What a run killed while saving leaves, and a file some other process holds.
    for (const char* name : {"ck.json.partial-AbC123", "out.json.partial-XyZ789", "out.csv.partial-a1b2c3"}) {
        std::ofstream(path(name)) << "{";
    }
    const int other = open(path("out.svg.partial-HELD12").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock marks the file as in use. It lasts as long as this descriptor is open, so the close
    // must come after the resumed sweep.
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    const outcome last = run(shufadd, {"sweep", "--resume", path("ck.json")});
    EXPECT_NE(last.err.find("shufadd: resuming " + path("ck.json") + " at "), std::string::npos) << last.err;
    EXPECT_NE(last.err.find("; writing --json " + path("out.json") + ", --lines " + path("out.csv") + ", --svg " +
                            path("out.svg") + "\n"),
              std::string::npos)
        << last.err;
    EXPECT_TRUE(fs::exists(path("out.svg.partial-HELD12"))) << "held by a live process";
    close(other);
    fs::remove(path("out.svg.partial-HELD12"));
    expect_same_as_uninterrupted(last);
}

TEST_F(InterruptedSweep, AFinalWriteFailureSaysHowToResume) {
    std::vector<std::string> args = range;
    // /dev/full opens normally and fails each write with ENOSPC, so the sweep gets through all its
    // seeds and fails only in the final writes.
    args.insert(args.end(), {"--json", "/dev/full", "--checkpoint", path("ck.json")});
    const outcome failed = run(shufadd, with_verb("sweep", args));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "shufadd sweep: --json /dev/full: cannot write: No space left on device; " + path("ck.json") +
                              " keeps 100000 of 100000 seeds (100.0 %); resume with: shufadd sweep --resume " +
                              path("ck.json") + "\n");
    EXPECT_EQ(checkpoint_done(path("ck.json")), range_seeds);
}

}  // namespace
