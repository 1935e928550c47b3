// Runs a program as a child process, optionally under an emulator command, a time limit and
// output limits, and captures what it shows the outside world. POSIX only: pipe, fcntl, posix_spawn, poll.
// Each program runs in a process group of its own, ended with it (groups.h);
// conversation.h talks to a program over its standard input and output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "process/groups.h"

namespace shufadd::process {

// What the child's standard output is connected to.
enum class output_sink { pipe, full_device, closed, broken_pipe };

// Bytes of standard output kept by default: ample for our own programs' reports; a caller running
// someone else's program sets out_limit to a few bytes past the most it can rightly print.
inline constexpr std::size_t default_out_limit = std::size_t{16} << 20;
// Bytes of standard error kept by default: enough for any message worth quoting.
inline constexpr std::size_t default_err_limit = std::size_t{8} << 10;

// How a child is started. The defaults run the program as it is, with no time limit.
struct options {
    output_sink sink = output_sink::pipe;
    // A nonzero limit caps the child's data segment and heap (RLIMIT_DATA) at that many bytes.
    unsigned long data_limit = 0;
    // A nonzero limit kills the child's group once it has run that long, and reports a timeout.
    std::chrono::milliseconds time_limit{0};
    // Bytes of standard output kept: once the child writes more, its group is killed at once
    // and the run ends, with out_capped set.
    std::size_t out_limit = default_out_limit;
    // Bytes of standard error kept: more is read and dropped (the child is not stopped for it).
    std::size_t err_limit = default_err_limit;
    // The command the program runs under, one word each (e.g. qemu-aarch64 -L /usr/aarch64-linux-gnu);
    // empty: the program runs natively.
    std::vector<std::string> emulator;
};

// Added to a signal number in outcome::status for a child that was killed, as shells do.
inline constexpr int signal_status_base = 128;

// How a run ended. out and err hold what the child wrote before it ended, however it ended: a
// child that timed out with a line in out printed that line but did not exit within its time
// limit; one that timed out with out empty printed nothing.
struct outcome {
    int status = -1;          // exit status, or signal_status_base + signal number if it was killed
    bool timed_out = false;   // killed because it outran its time limit
    bool out_capped = false;  // killed because it wrote more than out_limit bytes (out holds the first)
    bool err_capped = false;  // wrote more than err_limit bytes on standard error (err holds the first)
    std::string out;
    std::string err;
};

// A child process started by start(); its output is read by wait(). Until then its group is
// registered (groups.h): a child never waited for is ended when our process exits.
struct child {
    pid_t pid = -1;   // also the id of its process group
    int out_fd = -1;  // read end of its standard output, or −1
    int err_fd = -1;  // read end of its standard error
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::size_t out_limit = default_out_limit;
    std::size_t err_limit = default_err_limit;
    int exit_fd = -1;      // readable once it has exited, or −1
    int group_entry = -1;  // its entry in the registry of live groups
};

// A program that could not be started: "cannot start WORD" (the word of the command that was
// started: the program, or the emulator it runs under) and why.
class start_error : public work_error {
public:
    start_error(const std::string& word, const std::string& why);
    // Returns the word that could not be started, as given.
    const std::string& word() const { return word_; }

private:
    std::string word_;
};

// Returns command split into words at spaces and tabs (no quoting), e.g. for an emulator
// command given as one string; empty for a blank command.
std::vector<std::string> split_words(const std::string& command);

// Starts path (searched in PATH when it has no slash) with args, argv[0] being path, stdin
// from /dev/null, in a process group of its own, as how says. Throws start_error if it
// cannot be started.
child start(const std::string& path, const std::vector<std::string>& args, const options& how);

// Starts path as start() does with the given sink and data limit, nothing else.
child start(const std::string& path, const std::vector<std::string>& args, output_sink sink = output_sink::pipe,
            unsigned long data_limit = 0);

// Reads the child's output until the child exits, and returns how it ended. Whatever ends the
// run, the child's group is killed then (so that nothing it started lingers or holds its pipes),
// and what is left in its pipes is read. Past the child's deadline the run ends with timed_out
// set; past its output limit, with out_capped set. Leaves c empty.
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
outcome run(const std::string& path, const std::vector<std::string>& args, output_sink sink = output_sink::pipe,
            unsigned long data_limit = 0);

}  // namespace shufadd::process
