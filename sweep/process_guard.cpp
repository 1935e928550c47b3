/*
 * Keeps files opened later off the standard descriptors and turns stop signals into a flag that
 * the work polls. While a stop_signals object lives, the handler only stores the signal's number
 * in one lock-free atomic, which requested() exposes. The saved actions are shared by the whole
 * process, so one such object may live at a time.
 */
#include "process_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace shufadd::sweep {

namespace {

// The signals that ask a sweep to stop and save its state.
constexpr int stop_signal_numbers[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int stop_signal_count = sizeof stop_signal_numbers / sizeof stop_signal_numbers[0];

std::atomic<int> stop_request{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
struct sigaction previous[stop_signal_count];

extern "C" void request_stop(int signal) {
    stop_request.store(signal);
}

}  // namespace

bool occupy_closed_standard_descriptors() {
    bool output_closed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        output_closed |= fd == STDOUT_FILENO;
        // open takes the lowest free descriptor, normally fd itself. If 0 stayed closed because
        // its open failed, the open for 1 returns 0, which is copied to 1 and closed.
        const int placeholder = open("/dev/null", O_RDONLY);
        if (placeholder >= 0 && placeholder != fd) {
            dup2(placeholder, fd);
            close(placeholder);
        }
    }
    return output_closed;
}

stop_signals::stop_signals() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < stop_signal_count; ++i) {
        sigaction(stop_signal_numbers[i], nullptr, &previous[i]);
        // An ignored signal, such as SIGHUP under nohup, gets no handler.
        if (previous[i].sa_handler != SIG_IGN) sigaction(stop_signal_numbers[i], &action, nullptr);
    }
}

stop_signals::~stop_signals() {
    for (int i = 0; i < stop_signal_count; ++i) sigaction(stop_signal_numbers[i], &previous[i], nullptr);
}

const std::atomic<int>& stop_signals::requested() {
    return stop_request;
}

void end_by_signal(int signal) {
    // With a handler still installed, raise would return instead of ending the process.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);  // reached only if the signal could not end the process
}

const char* signal_name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace shufadd::sweep
