/*
 * Fills closed standard descriptors and decides what a stop signal does. One guard class installs
 * a handler that merely records the signal for the work to poll through requested(); the other
 * installs one that writes a prepared line and goes on to end_by_signal. Handlers take no context,
 * so what they need, and the actions to restore, sit in static arrays indexed like
 * stop_signal_numbers.
 */
#include "process/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/command_name.h"

namespace shufadd::process {

namespace {

// The signals that ask a sweep to stop and save its state.
constexpr int stop_signal_numbers[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int stop_signal_count = sizeof stop_signal_numbers / sizeof stop_signal_numbers[0];

std::atomic<int> stop_request{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
struct sigaction previous[stop_signal_count];
// The line each stop signal writes while stop_ends_process is in effect, made beforehand so
// that the handler only writes it; and the actions it replaced.
std::string last_words[stop_signal_count];
// Kept apart from previous so that a stop_ends_process made while a stop_signals lives saves
// request_stop here and puts it back afterwards. Two live objects of the same class would
// overwrite each other's saved actions.
struct sigaction before_last_words[stop_signal_count];

// The latest signal wins: SIGINT followed by SIGTERM leaves SIGTERM's number.
extern "C" void request_stop(int signal) { stop_request.store(signal); }

extern "C" void end_with_last_words(int signal) {
    for (int i = 0; i < stop_signal_count; ++i) {
        if (stop_signal_numbers[i] != signal) continue;
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, last_words[i].data(), last_words[i].size());
    }
    end_by_signal(signal);
}

}  // namespace

bool occupy_closed_standard_descriptors() {
    bool output_closed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        output_closed |= fd == STDOUT_FILENO;
        // open takes the lowest free number, so with 0 open and 1 closed it normally returns 1
        // itself, which must then stay open; dup2 serves the case where it lands elsewhere.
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
        // An ignored signal, such as SIGHUP under nohup, keeps its action.
        if (previous[i].sa_handler != SIG_IGN) sigaction(stop_signal_numbers[i], &action, nullptr);
    }
}

stop_signals::~stop_signals() {
    for (int i = 0; i < stop_signal_count; ++i) sigaction(stop_signal_numbers[i], &previous[i], nullptr);
}

stop_ends_process::stop_ends_process(const std::string& what_is_kept) {
    struct sigaction action {};
    action.sa_handler = end_with_last_words;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < stop_signal_count; ++i) {
        // The line must be complete before the handler that reads it is installed; building it
        // there would allocate memory inside a signal handler.
        last_words[i] =
            command_name() + ": stopped by " + signal_name(stop_signal_numbers[i]) + "; " + what_is_kept + "\n";
        sigaction(stop_signal_numbers[i], nullptr, &before_last_words[i]);
        if (before_last_words[i].sa_handler != SIG_IGN) sigaction(stop_signal_numbers[i], &action, nullptr);
    }
}

stop_ends_process::~stop_ends_process() {
    for (int i = 0; i < stop_signal_count; ++i) sigaction(stop_signal_numbers[i], &before_last_words[i], nullptr);
}

const std::atomic<int>& stop_signals::requested() { return stop_request; }

void end_by_signal(int signal) {
    // Without the default action back in place, raise would run our handler again.
    std::signal(signal, SIG_DFL);
    // Inside its own handler the signal is blocked; unblocked, it ends the process at once.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    // The status follows the shells' convention: SIGTERM, 15, gives 143.
    std::_Exit(128 + signal);  // reached only if the signal could not end the process
}

const char* signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace shufadd::process
