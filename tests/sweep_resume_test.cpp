// Interrupted sweeps of shufadd_sweep, resumed from their checkpoints, end exactly as one
// uninterrupted sweep.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process.h"
#include "tests/sweep_files.h"

namespace {

namespace fs = std::filesystem;
using shufadd::process::child;
using shufadd::process::outcome;
using shufadd::process::run;
using shufadd::process::start;
using testing_support::read;
using testing_support::summary_without_time;
using testing_support::text_without_time;
using SweepFiles = testing_support::SweepFiles;

const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string sweep_alias = SHUFADD_ALIAS_PATH;
using testing_support::with_verb;
// A range that takes a few seconds on two threads: long enough to stop on the way.
const std::vector<std::string> range{"--from", "-50000", "--to", "49999", "--threads", "2", "--progress", "never"};
constexpr long long range_seeds = 100000;
// The longest a test waits for a sweep to reach a point, however slow the build.
constexpr auto patience = std::chrono::minutes(5);

// Waits until ready() holds; false if it never did within patience.
bool wait_until(const std::function<bool()>& ready) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Detaches the file system mounted at a path when the test ends.
struct unmount_at_end {
    std::string at;
    ~unmount_at_end() { umount2(at.c_str(), MNT_DETACH); }
};

// Returns the seeds the checkpoint at path says are done, or −1 if there is none yet.
long long checkpoint_done(const std::string& path) {
    if (!fs::exists(path)) return -1;
    return nlohmann::json::parse(read(path)).at("done").get<long long>();
}

// The folder CTest has the uninterrupted sweep's outputs made in once, before every
// InterruptedSweep test, or nothing when the tests run without it.
const char* const shared_uninterrupted = std::getenv("SHUFADD_UNINTERRUPTED_SWEEP");

// Makes folder afresh with the outputs of one uninterrupted sweep of range: ref.json, ref.csv,
// ref.svg and its text, ref.txt.
void make_uninterrupted(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> args = range;
    args.insert(args.end(), {"--json", (folder / "ref.json").string(), "--lines", (folder / "ref.csv").string(),
                             "--svg", (folder / "ref.svg").string()});
    const auto got = run(shufadd, with_verb("sweep", args));
    ASSERT_EQ(got.status, 0) << got.err;
    std::ofstream text(folder / "ref.txt", std::ios::binary);
    text << got.out << std::flush;
    ASSERT_TRUE(text.good()) << "cannot write " << (folder / "ref.txt");
}

// The outputs every interrupted sweep must end with, made once for all of them.
TEST(UninterruptedSweep, Outputs) {
    if (shared_uninterrupted == nullptr) GTEST_SKIP() << "without SHUFADD_UNINTERRUPTED_SWEEP the tests make their own";
    make_uninterrupted(shared_uninterrupted);
}

class InterruptedSweep : public SweepFiles {
public:
    using SweepFiles::path;

    // The outputs of one uninterrupted sweep of range: those CTest made, or this process's own.
    static void SetUpTestSuite() {
        if (shared_uninterrupted != nullptr) {
            reference_dir = shared_uninterrupted;
        } else {
            reference_dir = fs::temp_directory_path() / ("shufadd_sweep_reference_" + std::to_string(getpid()));
            make_uninterrupted(reference_dir);
        }
        reference_text = read(reference("ref.txt"));
        ASSERT_FALSE(reference_text.empty()) << "no uninterrupted sweep in " << reference_dir;
    }
    static void TearDownTestSuite() {
        if (shared_uninterrupted == nullptr) fs::remove_all(reference_dir);
    }
    static std::string reference(const std::string& name) { return (reference_dir / name).string(); }

public:
    // Starts the sweep of range with a checkpoint, saving every interval seconds.
    child start_sweep(const std::string& interval, const std::string& svg = "") {
        std::vector<std::string> args = range;
        args.insert(args.end(), {"--json", path("out.json"), "--lines", path("out.csv"), "--svg",
                                 svg.empty() ? path("out.svg") : svg, "--checkpoint", path("ck.json"),
                                 "--checkpoint-every", interval});
        return start(shufadd, with_verb("sweep", args));
    }

    // Kills c with signal once its checkpoint holds more than done_before seeds.
    outcome stop_after_progress(child& c, long long done_before, int signal) {
        EXPECT_TRUE(wait_until([&] { return checkpoint_done(path("ck.json")) > done_before; }));
        kill(c.pid, signal);
        return wait(c);
    }

    // Expects the resumed sweep's outputs to be those of the uninterrupted one, and its
    // checkpoint and unfinished files gone.
    void expect_same_as_uninterrupted(const outcome& last) {
        ASSERT_EQ(last.status, 0) << last.err;
        EXPECT_EQ(text_without_time(last.out), text_without_time(reference_text));
        EXPECT_EQ(summary_without_time(path("out.json")), summary_without_time(reference("ref.json")));
        EXPECT_TRUE(read(path("out.csv")) == read(reference("ref.csv"))) << "the lines differ";
        EXPECT_EQ(read(path("out.svg")), read(reference("ref.svg")));
        for (const auto& name : files()) {
            EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
            EXPECT_EQ(name.find(".unfinished"), std::string::npos) << name;
        }
        EXPECT_FALSE(fs::exists(path("ck.json")));
    }

protected:
    static inline fs::path reference_dir;
    static inline std::string reference_text;
};

TEST_F(InterruptedSweep, StopSignalSavesAndResumeEndsTheSame) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        child c = start_sweep("0.05");
        const outcome stopped = stop_after_progress(c, 0, signal);
        EXPECT_EQ(stopped.status, 128 + signal) << "ends as the signal would";
        EXPECT_NE(stopped.err.find("resume with: shufadd sweep --resume " + path("ck.json")), std::string::npos)
            << stopped.err;
        EXPECT_EQ(stopped.err.find('\n'), stopped.err.size() - 1) << stopped.err;
        for (const auto& name : files()) EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
        expect_same_as_uninterrupted(run(shufadd, {"sweep", "--resume", path("ck.json"), "--threads", "3"}));
    }
}

TEST_F(InterruptedSweep, KilledBeforeTheFirstSaveResumesFromTheStart) {
    child c = start_sweep("3600");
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
    EXPECT_EQ(stop_after_progress(resumed, first_stop, SIGKILL).status, 128 + SIGKILL);
    expect_same_as_uninterrupted(run(shufadd, {"sweep", "--resume", path("ck.json")}));
}

// Starts the sweep with its plot going into a FIFO whose reader never reads, with a small
// buffer: the sweep is held inside its final writes. Returns the sweep, the JSON written first.
child held_in_final_writes(InterruptedSweep& test, int& held) {
    EXPECT_EQ(mkfifo(test.path("plot").c_str(), 0600), 0);
    held = open(test.path("plot").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(held, 0);
    fcntl(held, F_SETPIPE_SZ, 4096);
    child c = test.start_sweep("3600", test.path("plot"));
    EXPECT_TRUE(wait_until([&] { return fs::exists(test.path("out.json")); })) << "the JSON is written first";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return c;
}

// Resumes the sweep whose plot goes into the FIFO, reading it, and expects the outputs of one
// uninterrupted sweep.
void resume_reading_the_plot(InterruptedSweep& test) {
    std::string plot;
    std::thread reader([&] { plot = read(test.path("plot")); });
    const outcome last = run(shufadd, {"sweep", "--resume", test.path("ck.json")});
    reader.join();
    fs::remove(test.path("plot"));
    std::ofstream(test.path("out.svg")) << plot;
    test.expect_same_as_uninterrupted(last);
}

TEST_F(InterruptedSweep, KilledDuringTheFinalWritesResumesToTheEnd) {
    // The lines file named directly, and through a symbolic link to an existing file: its
    // unfinished rows are found again beside the file the link names.
    for (const bool linked : {false, true}) {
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
        fs::remove(path("out.json"));
        EXPECT_EQ(checkpoint_done(path("ck.json")), range_seeds) << "saved as finished before the final writes";
        resume_reading_the_plot(*this);
        if (linked) {
            EXPECT_TRUE(fs::is_symlink(path("out.csv")));
        }
    }
}

TEST_F(InterruptedSweep, StopDuringABlockedFinalWriteSaysSoAndResumes) {
    int held = -1;
    child c = held_in_final_writes(*this, held);
    kill(c.pid, SIGTERM);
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
    const unmount_at_end unmount{path("small")};
    std::vector<std::string> args = range;
    args.insert(args.end(), {"--lines", path("small/out.csv"), "--checkpoint", path("small/ck.json"),
                             "--checkpoint-every", "0.01"});
    const outcome full = run(shufadd, with_verb("sweep", args));
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("resume with"), std::string::npos) << full.err;
    ASSERT_TRUE(fs::exists(path("small/ck.json")));

    ASSERT_EQ(mount("tmpfs", path("small").c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0);
    const outcome resumed = run(shufadd, {"sweep", "--resume", path("small/ck.json")});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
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
    other_range[3] = "49998";
    const outcome refused = run(shufadd, with_verb("sweep", other_range));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("saved by a sweep of other options (seeds -50000 … 49999 there, -50000 … 49998 here)"),
              std::string::npos)
        << refused.err;
    std::vector<std::string> other_output = args;
    other_output.erase(other_output.begin() + 12, other_output.begin() + 14);  // no --svg
    EXPECT_NE(
        run(shufadd, with_verb("sweep", other_output)).err.find("(--svg " + path("out.svg") + " there, none here)"),
        std::string::npos);
    EXPECT_EQ(checkpoint_done(path("ck.json")), saved);

    expect_same_as_uninterrupted(run(shufadd, with_verb("sweep", args)));
}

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

TEST_F(InterruptedSweep, ResumeSaysWhatItWritesAndClearsStaleTemporaryFiles) {
    child c = start_sweep("0.05");
    EXPECT_EQ(stop_after_progress(c, 0, SIGKILL).status, 128 + SIGKILL);
    // What a run killed while saving leaves, and a file some other process holds.
    for (const char* name : {"ck.json.partial-AbC123", "out.json.partial-XyZ789", "out.csv.partial-a1b2c3"}) {
        std::ofstream(path(name)) << "{";
    }
    const int other = open(path("out.svg.partial-HELD12").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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

TEST_F(InterruptedSweep, ResumeRefusesACraftedCheckpointInOneShortLine) {
    child c = start_sweep("0.05");
    EXPECT_EQ(stop_after_progress(c, 0, SIGKILL).status, 128 + SIGKILL);
    const std::string saved_text = read(path("ck.json"));
    const auto saved = nlohmann::json::parse(saved_text);
    const long long lines_bytes = saved.at("lines_bytes").get<long long>();
    using edit = std::function<std::string()>;
    const auto with = [&](const char* key, const nlohmann::json& value) {
        return edit([=] {
            auto j = saved;
            j[key] = value;
            return j.dump();
        });
    };
    const auto with_output = [&](const char* key, const std::string& value) {
        return edit([=] {
            auto j = saved;
            j["outputs"][key] = value;
            return j.dump();
        });
    };
    const auto with_line = [&](const char* kind, const std::function<void(nlohmann::json&)>& change) {
        return edit([=] {
            auto j = saved;
            for (auto& entry : j["summary"][kind]) {
                if (entry["first_seed"].get<long long>() == -50000) continue;  // the range's first seed
                change(entry);
                break;
            }
            return j.dump();
        });
    };
    const long long first_unswept = -50000 + saved.at("done").get<long long>();
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct crafted_case {
        std::string name;
        edit text;
        std::string message;
    };
    const crafted_case cases[] = {
        {"a byte of the lines less", with("lines_bytes", lines_bytes - 1), "\"lines_bytes\" is "},
        {"a row of the lines less", with("lines_bytes", lines_bytes - 37), "\"lines_bytes\" is "},
        {"no lines at all", with("lines_bytes", 0), "\"lines_bytes\" is 0, but the header and rows of its"},
        {"a byte of the lines more", with("lines_bytes", lines_bytes + 1), "\"lines_bytes\" is "},
        {"a cadence of null", with("checkpoint_every", nullptr), "\"checkpoint_every\" is null, not a number"},
        {"seeds done of null", with("done", nullptr), "\"done\" is null, not a whole number"},
        {"a long string for the seeds done", with("done", std::string(1 << 20, 'y')),
         "\"done\" is \"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy…\", not a whole number"},
        {"a lines path that is a number", edit([&] {
             auto j = saved;
             j["outputs"]["lines"] = 5;
             return j.dump();
         }),
         "\"lines\" is 5, not a string"},
        {"an output to this process's standard output", with_output("json", "/proc/self/fd/1"),
         "--json /proc/self/fd/1: names a descriptor of this process"},
        // Every spelling of it: @PID@ is the resumed sweep's own process number.
        {"standard output as /dev/./stdout", with_output("json", "/dev/./stdout"),
         "--json /dev/./stdout: names a descriptor of this process (standard output)"},
        {"standard output as //dev/stdout", with_output("svg", "//dev/stdout"),
         "--svg //dev/stdout: names a descriptor"},
        {"standard output as /proc/thread-self/fd/1", with_output("json", "/proc/thread-self/fd/1"),
         "names a descriptor of this process (standard output)"},
        {"standard output as /dev/fd/../fd/1", with_output("lines", "/dev/fd/../fd/1"),
         "--lines /dev/fd/../fd/1: names a descriptor of this process"},
        {"standard output by process number", with_output("json", "/proc/@PID@/fd/1"),
         "names a descriptor of this process (standard output)"},
        {"standard error by thread number", with_output("json", "/proc/@PID@/task/@PID@/fd/2"),
         "names a descriptor of this process (standard error)"},
        {"another process's descriptor", with_output("json", "/proc/1/fd/1"), "names a descriptor of another process"},
        // Each line's count and first seed against the seeds swept.
        {"a count of 0", with_line("strict", [](nlohmann::json& e) { e["count"] = 0; }), "a line with a count of 0"},
        {"a count one more",
         with_line("relaxed", [](nlohmann::json& e) { e["count"] = e["count"].get<long long>() + 1; }),
         "its counts do not add up to its seeds"},
        {"a first seed not yet swept", with_line("strict", [=](nlohmann::json& e) { e["first_seed"] = first_unswept; }),
         "has its first seed " + std::to_string(first_unswept) + " outside the seeds swept"},
        {"a first seed one too low",  // the seed before a line's first seed prints another line
         with_line("relaxed", [](nlohmann::json& e) { e["first_seed"] = e["first_seed"].get<long long>() - 1; }),
         "is not what its first seed"},
        {"an output with a NUL", with_output("svg", std::string("a\0b", 3)), "--svg a\\x00b: holds a NUL character"},
        {"nesting 100000 deep", edit([&] {
             std::string text = saved.dump();
             return text.replace(text.find("\"done\":") + 7, 0, deep + ",\"x\":");
         }),
         "nested deeper than 16"},
        {"a key twice", edit([&] { return "{\"done\":0," + saved.dump().substr(1); }),
         "the key \"done\" appears twice in one object"},
    };
    for (const auto& c : cases) {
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

TEST_F(InterruptedSweep, AFinalWriteFailureSaysHowToResume) {
    std::vector<std::string> args = range;
    args.insert(args.end(), {"--json", "/dev/full", "--checkpoint", path("ck.json")});
    const outcome failed = run(shufadd, with_verb("sweep", args));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "shufadd sweep: /dev/full: cannot write: No space left on device; " + path("ck.json") +
                              " keeps 100000 of 100000 seeds (100.0 %); resume with: shufadd sweep --resume " +
                              path("ck.json") + "\n");
    EXPECT_EQ(checkpoint_done(path("ck.json")), range_seeds);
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
