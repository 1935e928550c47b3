// The process's standard descriptors and its stop signals.
#pragma once

#include <atomic>

namespace shufadd::sweep {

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

// Ends the process as signal would with its default action, so that the caller sees it.
[[noreturn]] void end_by_signal(int signal);

// Returns the name of a stop signal, such as "SIGINT".
const char* signal_name(int signal);

}  // namespace shufadd::sweep
