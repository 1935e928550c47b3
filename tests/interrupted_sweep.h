// What the tests of interrupted sweeps share: the range they sweep, waiting for a sweep to reach
// a point, the seeds its checkpoint holds, and the outputs of one uninterrupted sweep of the range
// that every resumed sweep must end with.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <sys/mount.h>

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

namespace testing_support {

// A range that takes a few seconds on two threads: long enough to stop on the way.
inline const std::vector<std::string> range{"--from",    "-50000", "--to",       "49999",
                                            "--threads", "2",      "--progress", "never"};
inline constexpr long long range_seeds = 100000;  // the seeds in range
// The longest a test waits for a sweep to reach a point, however slow the build.
inline constexpr auto patience = std::chrono::minutes(5);

// Waits until ready() holds; false if it never did within patience.
inline bool wait_until(const std::function<bool()>& ready) {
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
inline long long checkpoint_done(const std::string& path) {
    if (!std::filesystem::exists(path)) return -1;
    return nlohmann::json::parse(read(path)).at("done").get<long long>();
}

// The folder CTest has the uninterrupted sweep's outputs made in once, before every
// InterruptedSweep test, or nothing when the tests run without it.
inline const char* const shared_uninterrupted = std::getenv("SHUFADD_UNINTERRUPTED_SWEEP");

// Makes folder afresh with the outputs of one uninterrupted sweep of range: ref.json, ref.csv,
// ref.svg and its text, ref.txt.
inline void make_uninterrupted(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<std::string> args = range;
    args.insert(args.end(), {"--json", (folder / "ref.json").string(), "--lines", (folder / "ref.csv").string(),
                             "--svg", (folder / "ref.svg").string()});
    const auto got = shufadd::process::run(SHUFADD_COMMAND_PATH, with_verb("sweep", args));
    ASSERT_EQ(got.status, 0) << got.err;
    std::ofstream text(folder / "ref.txt", std::ios::binary);
    text << got.out << std::flush;
    ASSERT_TRUE(text.good()) << "cannot write " << (folder / "ref.txt");
}

// A fresh folder for one test's interrupted sweep, and the outputs of the uninterrupted sweep of
// range it must end with.
class InterruptedSweep : public SweepFiles {
public:
    using SweepFiles::path;

    // The outputs of one uninterrupted sweep of range: those CTest made, or this process's own.
    static void SetUpTestSuite() {
        if (shared_uninterrupted != nullptr) {
            reference_dir = shared_uninterrupted;
        } else {
            reference_dir =
                std::filesystem::temp_directory_path() / ("shufadd_sweep_reference_" + std::to_string(getpid()));
            make_uninterrupted(reference_dir);
        }
        reference_text = read(reference("ref.txt"));
        ASSERT_FALSE(reference_text.empty()) << "no uninterrupted sweep in " << reference_dir;
    }
    static void TearDownTestSuite() {
        if (shared_uninterrupted == nullptr) std::filesystem::remove_all(reference_dir);
    }
    static std::string reference(const std::string& name) { return (reference_dir / name).string(); }

public:
    // Starts the sweep of range with a checkpoint, saving every interval seconds.
    shufadd::process::child start_sweep(const std::string& interval, const std::string& svg = "") {
        std::vector<std::string> args = range;
        args.insert(args.end(), {"--json", path("out.json"), "--lines", path("out.csv"), "--svg",
                                 svg.empty() ? path("out.svg") : svg, "--checkpoint", path("ck.json"),
                                 "--checkpoint-every", interval});
        return shufadd::process::start(SHUFADD_COMMAND_PATH, with_verb("sweep", args));
    }

    // Kills c with signal once its checkpoint holds more than done_before seeds.
    shufadd::process::outcome stop_after_progress(shufadd::process::child& c, long long done_before, int signal) {
        EXPECT_TRUE(wait_until([&] { return checkpoint_done(path("ck.json")) > done_before; }));
        kill(c.pid, signal);
        return shufadd::process::wait(c);
    }

    // Expects the resumed sweep's outputs to be those of the uninterrupted one, and its
    // checkpoint and unfinished files gone.
    void expect_same_as_uninterrupted(const shufadd::process::outcome& last) {
        ASSERT_EQ(last.status, 0) << last.err;
        EXPECT_EQ(text_without_time(last.out), text_without_time(reference_text));
        EXPECT_EQ(summary_without_time(path("out.json")), summary_without_time(reference("ref.json")));
        EXPECT_TRUE(read(path("out.csv")) == read(reference("ref.csv"))) << "the lines differ";
        EXPECT_EQ(read(path("out.svg")), read(reference("ref.svg")));
        for (const auto& name : files()) {
            EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
            EXPECT_EQ(name.find(".unfinished"), std::string::npos) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(path("ck.json")));
    }

protected:
    static inline std::filesystem::path reference_dir;
    static inline std::string reference_text;
};

}  // namespace testing_support
