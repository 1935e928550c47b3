#include "process/pipes.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "common/shown_text.h"
#include "process/process.h"

namespace shufadd::process::detail {

namespace {

// Milliseconds in a second, for shown_duration.
constexpr long long ms_per_second = 1000;
// Characters of a command word shown in a message: a whole path, within reason.
constexpr std::size_t shown_word_limit = 1024;
// Most reads of what a pipe holds after its writers were ended: a process outside the group that
// still writes to it cannot keep us reading.
constexpr int reads_after_end = 32;

// Sets O_NONBLOCK on fd's status; returns false on failure.
bool set_nonblocking(int fd) {
    const int status = fcntl(fd, F_GETFL);
    return status >= 0 && fcntl(fd, F_SETFL, status | O_NONBLOCK) == 0;
}

}  // namespace

bool child_pipe(int ends[2], int ours) {
    if (pipe(ends) != 0) {
        ends[0] = ends[1] = -1;
        return false;
    }
    if (fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0 &&
        set_nonblocking(ends[ours])) {
        return true;
    }
    close_fd(ends[0]);
    close_fd(ends[1]);
    return false;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

int poll_timeout(clock::time_point deadline) {
    if (deadline == clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

read_result read_into(int fd, kept_text& kept) {
    std::array<char, pipe_chunk> buffer;
    ssize_t got = 0;
    do {
        got = read(fd, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN) return read_result::nothing_yet;
    if (got <= 0) return read_result::end;  // its end, or an error that ends it as well
    const std::size_t room = kept.limit - std::min(kept.limit, kept.text->size());
    const std::size_t count = static_cast<std::size_t>(got);
    kept.text->append(buffer.data(), std::min(room, count));
    kept.over |= count > room;
    return read_result::data;
}

void read_what_is_there(int& fd, kept_text& kept) {
    for (int i = 0; i < reads_after_end && fd >= 0; ++i) {
        const read_result got = read_into(fd, kept);
        if (got == read_result::end) close_fd(fd);
        if (got != read_result::data) return;
    }
}

long write_some(int fd, const char* data, std::size_t size) {
    // SIGPIPE stays blocked over the write, and one that it raised is taken before it is unblocked.
    sigset_t pipe_signal, mask_before, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &mask_before);
    sigpending(&pending);
    const bool pending_before = sigismember(&pending, SIGPIPE) == 1;
    ssize_t written = 0;
    do {
        written = write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    const int write_errno = errno;
    if (written < 0 && write_errno == EPIPE && !pending_before) {
        const timespec no_wait{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    if (written < 0 && (write_errno == EAGAIN || write_errno == EWOULDBLOCK)) return 0;
    errno = write_errno;
    return static_cast<long>(written);
}

std::string shown_word(const std::string& word) { return shown_text(word, shown_word_limit); }

std::string shown_status(int status) {
    if (status <= signal_status_base) return "status " + std::to_string(status);
    const int signal = status - signal_status_base;
    return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

std::string shown_duration(std::chrono::milliseconds duration) {
    const long long ms = duration.count();
    if (ms < ms_per_second) return std::to_string(ms) + " ms";
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms) / static_cast<double>(ms_per_second));
    return text;
}

}  // namespace shufadd::process::detail
