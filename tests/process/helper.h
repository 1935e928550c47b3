// The process tests' helper programs. A test program doubles as them: started with
// SHUFADD_PROCESS_HELPER set (helper_command), it runs as the helper that variable names, before
// main, and exits. Each test source that starts helpers includes this header once.
//
//   answer                   for each line read, writes its leading decimal number as 16 lower-case
//                            hexadecimal digits and a newline, flushed; exits 0 at the end of input
//   run MS SIGNALS SCRIPT    with SIGINT, SIGTERM and SIGHUP ignored where SIGNALS names them (e.g.
//                            HUP), caught by a handler that exits with caught_status where it
//                            names them with a + (e.g. TERM+), at their defaults otherwise (- names
//                            none), runs bash SCRIPT with a time limit of MS ms (0: none) through
//                            the library; prints "timed_out=T status=S" and exits 0
//   leave SCRIPT GO          starts bash SCRIPT through the library, waits until the file GO
//                            exists, and exits 0 without waiting for it
#pragma once

#include <signal.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"

namespace process_helper {

// The variable that makes a test program a helper, and holds the helper's words.
inline constexpr char variable[] = "SHUFADD_PROCESS_HELPER";
// How long a helper or a test waits for a file a script makes, and how far apart it looks.
inline constexpr std::chrono::seconds file_patience{20};
inline constexpr std::chrono::milliseconds file_check_pause{10};

// Returns this program's path.
inline std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Returns the emulator words that make the program they run (self_path()) the helper `words`.
inline std::vector<std::string> helper_command(const std::string& words) {
    return {"env", std::string(variable) + "=" + words};
}

// Returns whether the file at path exists, waiting for it a bounded time.
inline bool await_file(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + file_patience;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(file_check_pause);
    }
    return true;
}

// The status the helper "run" exits with from a handler it installed for a signal.
inline constexpr int caught_status = 3;

extern "C" inline void exit_as_caught(int) { _exit(caught_status); }

// The helper "answer".
[[noreturn]] inline void answer_lines() {
    char line[4096];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::printf("%016llx\n", std::strtoull(line, nullptr, 10));
        std::fflush(stdout);
    }
    std::exit(0);
}

// The helper "run".
[[noreturn]] inline void run_script(const std::vector<std::string>& words) {
    for (const auto& [number, name] : {std::pair{SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}}) {
        const std::size_t named = words[2].find(name);
        const bool caught = named != std::string::npos && words[2].find(std::string(name) + "+") == named;
        std::signal(number, caught ? exit_as_caught : named != std::string::npos ? SIG_IGN : SIG_DFL);
    }
    shufadd::process::options how;
    how.time_limit = std::chrono::milliseconds(std::stol(words[1]));
    const auto got = shufadd::process::run("bash", {words[3]}, how);
    std::printf("timed_out=%d status=%d\n", got.timed_out ? 1 : 0, got.status);
    std::exit(0);
}

// The helper "leave".
[[noreturn]] inline void leave_running(const std::vector<std::string>& words) {
    shufadd::process::start("bash", {words[1]}, shufadd::process::options{});
    std::exit(await_file(words[2]) ? 0 : 1);
}

// Runs as the helper the variable names, if it is set (then never returns); returns false.
inline bool run_helper_if_asked() {
    const char* const asked = std::getenv(variable);
    if (asked == nullptr) return false;
    const std::vector<std::string> words = shufadd::process::split_words(asked);
    if (words.size() == 1 && words[0] == "answer") answer_lines();
    if (words.size() == 4 && words[0] == "run") run_script(words);
    if (words.size() == 3 && words[0] == "leave") leave_running(words);
    std::fprintf(stderr, "unknown helper: %s\n", asked);
    std::exit(2);
}

}  // namespace process_helper

namespace {
// Before main: a test program started as a helper is only that helper.
[[maybe_unused]] const bool started_as_helper = process_helper::run_helper_if_asked();
}  // namespace
