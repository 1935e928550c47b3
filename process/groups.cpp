// The registry of live process groups, the handlers that end them, and starting and reaping the
// programs that lead them.
#include "process/groups.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "process/pipes.h"
#include "process/process.h"
#include "process/reaping.h"
#include "process/spawn.h"

extern char** environ;

namespace shufadd::process {

namespace {

// A registry entry: free, reserved while a program is being started into it, a group's id, or
// that id negated while its program is being reaped (no more signals for it; no sweep reaps it).
constexpr pid_t free_entry = 0;
constexpr pid_t reserved_entry = -1;
static_assert(std::atomic<pid_t>::is_always_lock_free, "read by a signal handler");
std::array<std::atomic<pid_t>, max_live_groups> live_groups{};

// How long end_all_groups waits for an entry still reserved: this many pauses of this length.
constexpr int reserved_wait_pauses = 300;
constexpr long reserved_wait_pause_ns = 1'000'000;

// Without an exit descriptor, how often a wait checks whether a program has exited.
constexpr int exit_check_interval_ms = 20;

// The signals that end every group, and the actions they had before ours.
constexpr std::array<int, 3> ending_signals{SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, ending_signals.size()> actions_before{};
std::once_flag handlers_installed;

// Returns what entry holds once it is no longer reserved (waiting a bounded time).
pid_t settled_value(const std::atomic<pid_t>& entry) {
    pid_t id = entry.load();
    const timespec pause{0, reserved_wait_pause_ns};
    for (int i = 0; id == reserved_entry && i < reserved_wait_pauses; ++i) {
        nanosleep(&pause, nullptr);
        id = entry.load();
    }
    return id;
}

// Returns the group id in entry once it is no longer reserved (waiting a bounded time), or 0.
pid_t settled_entry(const std::atomic<pid_t>& entry) {
    const pid_t id = settled_value(entry);
    return id > 0 ? id : free_entry;
}

// Ends the process by signal with its default action (the signal is blocked inside its handler).
[[noreturn]] void end_by_default_action(int signal) {
    detail::retire_watchdog();  // every group has been ended: nothing is left for it to end
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(signal_status_base + signal);  // reached only if the signal could not end the process
}

// Ends every group, then hands the signal to the handler before ours or to the default action.
extern "C" void end_groups_on_signal(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    end_all_groups();
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        if (ending_signals[i] != signal) continue;
        const struct sigaction& before = actions_before[i];
        if ((before.sa_flags & SA_SIGINFO) != 0) {
            before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(signal);
        } else {
            end_by_default_action(signal);
        }
    }
    errno = saved_errno;
}

extern "C" void end_groups_at_exit() {
    end_all_groups();
    detail::retire_watchdog();
}

// Returns the set of the signals that end every group.
sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : ending_signals) sigaddset(&set, signal);
    return set;
}

// Installs end_groups_on_signal for each ending signal that is not ignored, and the exit handler;
// makes our process the reaper of its orphans, and starts the watchdog.
void install_handlers() {
    detail::become_subreaper();
    detail::start_watchdog();
    struct sigaction ours {};
    ours.sa_sigaction = end_groups_on_signal;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    ours.sa_mask = ending_signal_set();  // one handler at a time
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        sigaction(ending_signals[i], nullptr, &actions_before[i]);
        const bool ignored = (actions_before[i].sa_flags & SA_SIGINFO) == 0 && actions_before[i].sa_handler == SIG_IGN;
        if (!ignored) sigaction(ending_signals[i], &ours, nullptr);
    }
    std::atexit(end_groups_at_exit);
}

// Returns a free registry entry, now reserved, or −1 if there is none.
int reserve_entry() {
    for (std::size_t i = 0; i < live_groups.size(); ++i) {
        pid_t expected = free_entry;
        if (live_groups[i].compare_exchange_strong(expected, reserved_entry)) return static_cast<int>(i);
    }
    return -1;
}

// Owns a posix_spawn attribute object.
struct spawn_attributes {
    posix_spawnattr_t attributes;
    spawn_attributes() { posix_spawnattr_init(&attributes); }
    ~spawn_attributes() { posix_spawnattr_destroy(&attributes); }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
};

// Sets attributes to start a program in a new group, with SIGPIPE at its default and mask.
void in_new_group(spawn_attributes& attributes, const sigset_t& mask) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes.attributes, 0);
    posix_spawnattr_setsigmask(&attributes.attributes, &mask);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
}

// Returns a descriptor that becomes readable when pid exits (close-on-exec), or −1 if the system
// has none.
int open_exit_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

void end_all_groups() noexcept {
    std::array<pid_t, max_live_groups> ended;
    std::size_t count = 0;
    for (const auto& entry : live_groups) {
        if (const pid_t id = settled_entry(entry); id != free_entry) {
            kill(-id, SIGKILL);
            ended[count++] = id;
        }
    }
    detail::end_orphans(ended.data(), count);
}

namespace detail {

bool is_registered_program(pid_t pid) noexcept {
    for (const auto& entry : live_groups) {
        const pid_t id = settled_value(entry);
        if (id == pid || id == -pid) return true;
    }
    return false;
}

namespace {

// Returns this process's environment with settings ("NAME=value", which it points into) in
// place of the variables of their names, null-terminated.
std::vector<char*> environment_with(std::vector<std::string>& settings) {
    std::vector<char*> envp;
    if (settings.empty()) return envp;
    const auto named = [](const char* entry, const std::string& setting) {
        const std::size_t name = setting.find('=');
        return std::strncmp(entry, setting.c_str(), name) == 0 && entry[name] == '=';
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const std::string& setting : settings) replaced = replaced || named(*entry, setting);
        if (!replaced) envp.push_back(*entry);
    }
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    return envp;
}

}  // namespace

std::mutex& starting_lock() {
    static std::mutex lock;
    return lock;
}

started spawn_in_group(const std::vector<std::string>& command, const posix_spawn_file_actions_t* actions,
                       const std::vector<std::string>& environment) {
    std::call_once(handlers_installed, install_handlers);
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings = environment;
    std::vector<char*> envp = environment_with(settings);

    // Between the start and the registry entry, an ending signal waits, so that it ends this group too.
    const sigset_t ending = ending_signal_set();
    sigset_t mask_before;
    pthread_sigmask(SIG_BLOCK, &ending, &mask_before);
    started program;
    program.slot = reserve_entry();
    int failure = 0;
    if (program.slot < 0) {
        failure = EAGAIN;
    } else {
        spawn_attributes attributes;
        in_new_group(attributes, mask_before);
        failure = posix_spawnp(&program.pid, argv[0], actions, &attributes.attributes, argv.data(),
                               settings.empty() ? environ : envp.data());
        live_groups[static_cast<std::size_t>(program.slot)].store(failure == 0 ? program.pid : free_entry);
    }
    pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    if (program.slot < 0) {
        throw start_error(command.front(),
                          "more than " + std::to_string(max_live_groups) + " programs running at once");
    }
    if (failure != 0) {
        throw start_error(command.front(), std::strerror(failure));
    }
    tell_watchdog(program.pid, false);
    program.exit_fd = open_exit_fd(program.pid);
    return program;
}

bool has_exited(const started& program) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == program.pid;
}

int exit_poll_timeout(const started& program, std::chrono::steady_clock::time_point deadline) {
    const int timeout = poll_timeout(deadline);
    if (program.exit_fd >= 0 || (timeout >= 0 && timeout <= exit_check_interval_ms)) return timeout;
    return exit_check_interval_ms;
}

void end_group(const started& program) {
    kill(-program.pid, SIGKILL);
    kill(program.pid, SIGKILL);
}

int end_and_reap(started& program) {
    // Until it is reaped, its pid (the group's id) cannot be taken by another process.
    end_group(program);
    std::atomic<pid_t>& entry = live_groups[static_cast<std::size_t>(program.slot)];
    entry.store(-program.pid);
    if (program.exit_fd >= 0) close(program.exit_fd);
    int status = 0;
    while (waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {}
    entry.store(free_entry);
    // What left the group, and was handed to us as its parents ended, ends now too.
    end_orphans_of(program.pid);
    tell_watchdog(program.pid, true);
    program = started{};
    return WIFEXITED(status) ? WEXITSTATUS(status) : signal_status_base + WTERMSIG(status);
}

}  // namespace detail

}  // namespace shufadd::process
