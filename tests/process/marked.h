// Processes that carry a marker in their command lines, so that a test can count those still
// alive (scanning /proc), and the wrapper scripts that leave them behind.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace marked {

// How many background processes a wrapper script starts.
inline constexpr int grandchildren = 8;
// How long a count waits to reach what it expects (processes die a moment after SIGKILL, and
// start a moment after they are asked to), and how far apart it counts.
inline constexpr std::chrono::seconds count_patience{10};
inline constexpr std::chrono::milliseconds count_pause{10};

// Returns a word found in no command line yet: one test's marker.
inline std::string new_marker() {
    static std::atomic<int> made{0};
    return "shufadd-marked-" + std::to_string(getpid()) + "-" + std::to_string(made++);
}

// Returns the command line of process pid, arguments separated by NULs ("" for a zombie, or
// once it is gone).
inline std::string command_line(const std::string& pid) {
    std::string text;
    const int fd = open(("/proc/" + pid + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// Returns the pids of the live processes whose command line holds marker.
inline std::vector<pid_t> processes(const std::string& marker) {
    std::vector<pid_t> found;
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc", error);
    for (const std::filesystem::directory_iterator end; !error && entry != end; entry.increment(error)) {
        const std::string pid = entry->path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (command_line(pid).find(marker) != std::string::npos) found.push_back(std::stoi(pid));
    }
    return found;
}

// Returns the number of marked processes once it is `expected`, or the last one seen after a
// bounded wait.
inline std::size_t await_count(const std::string& marker, std::size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + count_patience;
    std::size_t seen = processes(marker).size();
    while (seen != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(count_pause);
        seen = processes(marker).size();
    }
    return seen;
}

// A fresh folder for one test's scripts and files, and a marker; at its end, kills by pid any
// marked process left (so that a failing test leaves nothing running) and removes the folder.
struct test_folder {
    std::filesystem::path dir;
    std::string marker = new_marker();
    test_folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "shufadd-process-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    ~test_folder() {
        for (const pid_t pid : processes(marker)) kill(pid, SIGKILL);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    test_folder(const test_folder&) = delete;
    test_folder& operator=(const test_folder&) = delete;

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Writes text to the file name in the folder; returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
        return path(name);
    }
};

// What a wrapper script's background processes run: spin, or ignore SIGTERM and sleep.
enum class grandchild { spinning, term_ignoring_sleep };

// Returns a bash script that starts `grandchildren` background processes marked with the
// folder's marker, holding the script's output pipes or not (quiet); waits until all have
// started; prints "ready" and then creates the file "ready"; then runs ending.
inline std::string wrapper_script(const test_folder& folder, grandchild kind, bool quiet, const std::string& ending) {
    const std::string body = kind == grandchild::spinning ? "touch up.$1; while :; do :; done"
                                                          : "trap \"\" TERM; touch up.$1; exec -a \"$0\" sleep 300";
    return "cd '" + folder.dir.string() + "' || exit 9\n" + "for i in $(seq " + std::to_string(grandchildren) +
           "); do\n" + "  bash -c '" + body + "' " + folder.marker + " \"$i\" " + (quiet ? ">/dev/null 2>&1 " : "") +
           "&\n" + "done\n" + "until [ \"$(ls | grep -c '^up\\.')\" -ge " + std::to_string(grandchildren) +
           " ]; do sleep 0.01; done\n" + "echo ready\n" + "touch ready\n" + ending + "\n";
}

}  // namespace marked
