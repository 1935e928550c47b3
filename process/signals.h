// The process's standard descriptors and its stop signals.
#pragma once

#include <atomic>
#include <string>

namespace shufadd::process {

// Opens /dev/null read-only on each of descriptors 0, 1 and 2 that is closed, so that no file
// opened later takes a standard stream's place (and writes to a closed standard output still
// fail). Returns whether standard output was closed.
bool occupy_closed_standard_descriptors();

// SIGINT, SIGTERM and SIGHUP, while installed, ask the work to stop instead of ending the
// process; signals that were ignored when the process started stay ignored.
class stop_signals {
public:
    stop_signals();
    ~stop_signals();  // restores the actions the process had
    stop_signals(const stop_signals&) = delete;
    stop_signals& operator=(const stop_signals&) = delete;

    // The signal that asked to stop, or 0.
    static const std::atomic<int>& requested();
};

// While in effect (the final writes of a sweep, which a FIFO nobody reads can block for ever),
// a stop signal ends the process at once: it writes "shufadd: stopped by SIG…; " (the command's name) and
// what_is_kept on standard error, and ends by that signal. A signal ignored stays ignored.
class stop_ends_process {
public:
    explicit stop_ends_process(const std::string& what_is_kept);
    ~stop_ends_process();  // restores the actions it replaced
    stop_ends_process(const stop_ends_process&) = delete;
    stop_ends_process& operator=(const stop_ends_process&) = delete;
};

// Ends the process as signal would with its default action, so that the caller sees it.
[[noreturn]] void end_by_signal(int signal);

// Returns the name of a stop signal, such as "SIGINT".
const char* signal_name(int signal);

}  // namespace shufadd::process
