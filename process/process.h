// Runs a program as a child process, optionally under an emulator command and a time limit,
// and captures what it shows the outside world. POSIX only: pipe, fcntl, posix_spawn, poll.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace shufadd::process {

// What the child's standard output is connected to.
enum class output_sink { pipe, full_device, closed, broken_pipe };

// How a child is started. The defaults run the program as it is, with no limit.
struct options {
    output_sink sink = output_sink::pipe;
    // A nonzero limit caps the child's data segment and heap (RLIMIT_DATA) at that many bytes.
    unsigned long data_limit = 0;
    // A nonzero limit kills the child once it has run that long, and reports a timeout.
    std::chrono::milliseconds time_limit{0};
    // The command the program runs under, one word each (e.g. qemu-aarch64 -L /usr/aarch64-linux-gnu);
    // empty: the program runs natively.
    std::vector<std::string> emulator;
};

// Added to a signal number in outcome::status for a child that was killed, as shells do.
inline constexpr int signal_status_base = 128;

struct outcome {
    int status = -1;  // exit status, or signal_status_base + signal number if it was killed
    bool timed_out = false;  // killed because it outran its time limit
    std::string out;
    std::string err;
};

// A child process started by start(); its output is read by wait().
struct child {
    pid_t pid = -1;
    int out_fd = -1;  // read end of its standard output, or −1
    int err_fd = -1;  // read end of its standard error
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Returns command split into words at spaces and tabs (no quoting), e.g. for an emulator
// command given as one string; empty for a blank command.
std::vector<std::string> split_words(const std::string& command);

// Starts path (searched in PATH when it has no slash) with args, argv[0] being path, stdin
// from /dev/null, as how says. Throws std::runtime_error if it cannot be started.
child start(const std::string& path, const std::vector<std::string>& args, const options& how);

// Starts path as start() does with the given sink and data limit, nothing else.
child start(const std::string& path, const std::vector<std::string>& args,
            output_sink sink = output_sink::pipe, unsigned long data_limit = 0);

// Reads the child's output until it closes it, and waits for it to end; past the child's
// deadline, kills it and returns what it wrote until then, with timed_out set.
outcome wait(child& c);

// Starts path as start() does and waits for it.
outcome run(const std::string& path, const std::vector<std::string>& args, const options& how);

// Further tries of a run that an emulator ended with a failing status and no output at all:
// the probe programs always say why they fail, so such an end is the emulator failing to
// start the program (qemu-user and wine do, now and then, under load).
inline constexpr int emulator_retries = 2;

// Runs path as run() does; under an emulator, runs it again, up to emulator_retries more
// times, while it ends silently (failing status, no output, not timed out), first calling
// retrying with that outcome and the number of the try to come (2, 3).
outcome run_retrying_emulator(const std::string& path, const std::vector<std::string>& args, const options& how,
                              const std::function<void(const outcome&, int)>& retrying = {});

// Starts path as start() does with the given sink and data limit, and waits for it.
outcome run(const std::string& path, const std::vector<std::string>& args,
            output_sink sink = output_sink::pipe, unsigned long data_limit = 0);

}  // namespace shufadd::process

