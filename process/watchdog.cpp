// The watchdog (reaping.h): a child process that ends what our process leaves running when it
// ends without ending it itself, by SIGKILL or by a crash. Linux only.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstring>

#include "process/groups.h"
#include "process/pipes.h"
#include "process/reaping.h"

namespace shufadd::process::detail {

namespace {

#ifdef __linux__

// The watchdog, the process that started it (a fork of ours has none), and our end of its pipe.
std::atomic<pid_t> watchdog{0};
std::atomic<pid_t> watchdog_owner{0};
std::atomic<int> watchdog_pipe{-1};

// A message on the pipe: a group's id, negated once the group has ended.
using message = std::int32_t;
// Bytes of messages the watchdog reads at once (a whole number of messages).
constexpr std::size_t messages_chunk = 1024 * sizeof(message);

// Most processes the watchdog stops and kills at the end: far more than programs start.
constexpr std::size_t max_survivors = 8192;
// Most rounds of looking for them: each finds another generation, or waits a pause for the
// ones found to stop; this bounds the watchdog's end to a few seconds.
constexpr int survivor_rounds = 1000;
constexpr long stopping_pause_ns = 1'000'000;
// Highest descriptor the watchdog closes one by one where close_range is missing.
constexpr int highest_closed_fd = 1 << 20;
// The end of the pipe the watchdog holds, on its standard input.
constexpr int watched_pipe_fd = 0;

// Signals the watchdog ignores: a terminal sends them to its whole foreground group, and our
// process decides what they do; the watchdog stays until the pipe says our process has ended.
constexpr int ignored_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE};

// How often the watchdog reads which processes our process has as children: an orphan it
// adopted (as a subreaper) less than this before it was killed is not found at the end.
constexpr int adopted_look_ms = 50;

// In the watchdog: the groups our process has running, and the processes found at its end.
pid_t watched[max_live_groups];
std::size_t watched_count = 0;
// Our process, and its children when last looked at: the orphans it adopted among them.
pid_t owner = 0;
pid_t adopted[max_survivors];
std::size_t adopted_count = 0;
pid_t survivors[max_survivors];
std::size_t survivor_count = 0;

// Returns whether pid is among the first count of list.
bool holds(const pid_t* list, std::size_t count, pid_t pid) {
    for (std::size_t i = 0; i < count; ++i) {
        if (list[i] == pid) return true;
    }
    return false;
}

// Takes in one message: a group started, or ended.
void note(message m) {
    if (m > 0 && watched_count < max_live_groups && !holds(watched, watched_count, m)) watched[watched_count++] = m;
    for (std::size_t i = 0; m < 0 && i < watched_count;) {
        if (watched[i] == -m) {
            watched[i] = watched[--watched_count];
        } else {
            ++i;
        }
    }
}

// Keeps only the pipe (on watched_pipe_fd), leaves our folder, and ignores ignored_signals.
void settle_in(int pipe_end) {
    if (pipe_end != watched_pipe_fd) {
        dup2(pipe_end, watched_pipe_fd);
        close(pipe_end);
    }
    if (syscall(SYS_close_range, watched_pipe_fd + 1, ~0U, 0U) != 0) {
        rlimit open_files{};
        getrlimit(RLIMIT_NOFILE, &open_files);
        const rlim_t highest = open_files.rlim_cur < highest_closed_fd ? open_files.rlim_cur : highest_closed_fd;
        for (int fd = watched_pipe_fd + 1; static_cast<rlim_t>(fd) < highest; ++fd) close(fd);
    }
    [[maybe_unused]] const int moved = chdir("/");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal : ignored_signals) sigaction(signal, &ignore, nullptr);
}

// Reads our process's children into adopted, in place of what was read before; leaves adopted
// as it was when they cannot be read.
void look_at_adopted() {
    const long count = read_main_thread_children(owner, adopted, max_survivors);
    if (count >= 0) adopted_count = static_cast<std::size_t>(count);
}

// What one round of looking for survivors found.
struct survivor_round {
    pid_t self = getpid();
    pid_t reaper = getppid();  // who took our process's orphans, as it took the watchdog
    bool added = false;        // a process not found before
    bool stopping = false;     // one found that has not stopped yet

    // Takes in one process: stops it if it is in a watched group, is a watched group's leader,
    // or is a survivor's child.
    void take(const process_entry& entry) {
        if (entry.pid == self) return;
        const bool known = holds(survivors, survivor_count, entry.pid);
        // An orphan our process had adopted has the watchdog's new parent as its own.
        const bool orphan = entry.parent == reaper && holds(adopted, adopted_count, entry.pid);
        const bool ours = holds(watched, watched_count, entry.group) || holds(watched, watched_count, entry.pid) ||
                          holds(survivors, survivor_count, entry.parent) || orphan;
        if (!known && ours && survivor_count < max_survivors) {
            survivors[survivor_count++] = entry.pid;
            kill(entry.pid, SIGSTOP);
            added = stopping = true;
        } else if (known && entry.state != 'T' && entry.state != 't' && still_runs(entry.state)) {
            stopping = true;
        }
    }
};

// Stops every process of the watched groups and of their trees (stopped, none can start another
// or hand its children to init), then kills them all, and exits.
[[noreturn]] void end_survivors() {
    const timespec pause{0, stopping_pause_ns};
    for (int round = 0; round < survivor_rounds; ++round) {
        survivor_round found;
        auto take = [&found](const process_entry& entry) { found.take(entry); };
        if (!for_each_process(take) || (!found.added && !found.stopping)) break;
        if (!found.added) nanosleep(&pause, nullptr);
    }
    for (std::size_t i = 0; i < watched_count; ++i) kill(-watched[i], SIGKILL);
    for (std::size_t i = 0; i < survivor_count; ++i) kill(survivors[i], SIGKILL);
    _exit(0);
}

// The watchdog: takes in messages until the pipe ends, then ends what is left.
[[noreturn]] void watch(int pipe_end) {
    owner = getppid();
    settle_in(pipe_end);
    alignas(message) unsigned char buffer[messages_chunk];
    std::size_t kept = 0;
    for (;;) {
        pollfd pipe{watched_pipe_fd, POLLIN, 0};
        const int ready = poll(&pipe, 1, adopted_look_ms);
        if (ready == 0 || (ready < 0 && errno == EINTR)) {
            if (getppid() == owner) look_at_adopted();
            continue;
        }
        const ssize_t got = read(watched_pipe_fd, buffer + kept, sizeof buffer - kept);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        kept += static_cast<std::size_t>(got);
        const std::size_t whole = kept - kept % sizeof(message);
        for (std::size_t at = 0; at < whole; at += sizeof(message)) {
            message m = 0;
            std::memcpy(&m, buffer + at, sizeof m);
            note(m);
        }
        std::memmove(buffer, buffer + whole, kept - whole);
        kept -= whole;
    }
    end_survivors();
}

#endif

}  // namespace

void start_watchdog() noexcept {
#ifdef __linux__
    int ends[2] = {-1, -1};
    constexpr int write_end = 1;
    if (!child_pipe(ends, write_end)) return;  // both close-on-exec; ours never blocks
    const pid_t pid = fork();
    if (pid == 0) watch(ends[0]);
    close(ends[0]);
    if (pid < 0) {
        close(ends[write_end]);
        return;
    }
    watchdog_pipe.store(ends[write_end]);
    watchdog_owner.store(getpid());
    watchdog.store(pid);
#endif
}

void tell_watchdog(pid_t group, bool ended) noexcept {
#ifdef __linux__
    const int fd = watchdog_pipe.load();
    if (fd < 0 || watchdog_pid() == 0) return;
    const message m = ended ? -group : group;
    write_some(fd, reinterpret_cast<const char*>(&m), sizeof m);
#else
    (void)group;
    (void)ended;
#endif
}

pid_t watchdog_pid() noexcept {
#ifdef __linux__
    return watchdog_owner.load() == getpid() ? watchdog.load() : 0;
#else
    return 0;
#endif
}

void retire_watchdog() noexcept {
#ifdef __linux__
    pid_t pid = watchdog_pid();
    if (pid == 0 || !watchdog.compare_exchange_strong(pid, 0)) return;  // once, whichever thread comes first
    kill(pid, SIGKILL);
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) < 0 && errno == EINTR) {}
    const int fd = watchdog_pipe.exchange(-1);
    if (fd >= 0) close(fd);
#endif
}

}  // namespace shufadd::process::detail
