// Finding processes through /proc, and ending the orphans reparented to our process (Linux).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "process/reaping.h"

namespace shufadd::process::detail {

namespace {

#ifdef __linux__

// Bytes of /proc's directory entries read at once.
constexpr std::size_t entries_chunk = 4096;
// Where a Linux directory entry (linux_dirent64) holds its record length (2 bytes) and its name.
constexpr std::size_t entry_length_at = 16;
constexpr std::size_t entry_name_at = 19;
// Bytes of /proc/PID/stat read: well past its fifth field (the command name, in parentheses,
// has at most 64 bytes).
constexpr std::size_t stat_head = 256;
// Longest directory name of a process (a pid's digits) this reads; longer ones are no process.
constexpr std::size_t pid_digits = 10;

// Reads an optional minus sign and decimal digits at text (before end) into value, after spaces;
// returns the character after them, or nullptr if there are none.
const char* read_number(const char* text, const char* end, long& value) {
    while (text < end && *text == ' ') ++text;
    const bool negative = text < end && *text == '-';
    if (negative) ++text;
    const char* const digits = text;
    value = 0;
    for (; text < end && *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
    if (text == digits) return nullptr;
    if (negative) value = -value;
    return text;
}

// Longest name of a file of a process's directory opened here ("children").
constexpr std::size_t leaf_chars = sizeof "children" - 1;

// Opens NAME/leaf under dir (/proc) read-only; returns its descriptor, or −1. Async-signal-safe.
int open_process_file(int dir, const char* name, std::size_t length, const char* leaf) {
    char path[pid_digits + 1 + leaf_chars + 1];
    const std::size_t leaf_length = std::strlen(leaf);
    if (length > pid_digits || leaf_length > leaf_chars) return -1;
    std::memcpy(path, name, length);
    path[length] = '/';
    std::memcpy(path + length + 1, leaf, leaf_length + 1);
    return openat(dir, path, O_RDONLY | O_CLOEXEC);
}

// Reads /proc/NAME/stat (dir being /proc) into entry; returns false if it is gone or unreadable.
bool read_entry(int dir, const char* name, std::size_t length, process_entry& entry) {
    const int fd = open_process_file(dir, name, length, "stat");
    if (fd < 0) return false;
    char text[stat_head];
    std::size_t size = 0;
    while (size < sizeof text) {
        const ssize_t got = read(fd, text + size, sizeof text - size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    close(fd);
    // "pid (name) state parent group ...": the name may hold anything, so its end is the last ')'.
    const char* at = text + size;
    while (at > text && at[-1] != ')') --at;
    const char* const end = text + size;
    if (at == text || end - at < 3) return false;
    long pid = 0, parent = 0, group = 0;
    if (read_number(text, end, pid) == nullptr) return false;
    entry.state = at[1];
    at = read_number(at + 2, end, parent);
    if (at == nullptr || read_number(at, end, group) == nullptr) return false;
    entry.pid = static_cast<pid_t>(pid);
    entry.parent = static_cast<pid_t>(parent);
    entry.group = static_cast<pid_t>(group);
    return true;
}

// Returns the length of name if it is a pid's digits (a process's directory), or 0.
std::size_t pid_name_length(const char* name) {
    std::size_t length = 0;
    while (name[length] >= '0' && name[length] <= '9' && length <= pid_digits) ++length;
    return name[length] == '\0' && length <= pid_digits ? length : 0;
}

// Calls each(name, digits) for each entry of the open directory dir whose name is a number.
template <class Each>
void for_each_numbered_entry(int dir, Each& each) {
    alignas(std::uint64_t) char entries[entries_chunk];
    for (long got; (got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
        for (long at = 0; at < got;) {
            std::uint16_t length = 0;
            std::memcpy(&length, entries + at + entry_length_at, sizeof length);
            const char* const name = entries + at + entry_name_at;
            at += length;
            if (const std::size_t digits = pid_name_length(name); digits != 0) each(name, digits);
        }
    }
}

// Bytes of a children file read at once.
constexpr std::size_t children_chunk = 512;

// Calls take(pid) for each number in the file NAME/children under dir (pids apart by spaces);
// returns false if it cannot be opened.
template <class Take>
bool read_children(int dir, const char* name, std::size_t length, Take& take) {
    const int fd = open_process_file(dir, name, length, "children");
    if (fd < 0) return false;
    char text[children_chunk];
    long number = 0;
    bool in_number = false;
    for (;;) {
        const ssize_t got = read(fd, text, sizeof text);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                number = number * 10 + (text[i] - '0');
                in_number = true;
            } else if (in_number) {
                take(static_cast<pid_t>(number));
                number = 0;
                in_number = false;
            }
        }
    }
    if (in_number) take(static_cast<pid_t>(number));
    close(fd);
    return true;
}

// Most orphans ended in one round of a sweep: the next round finds the rest.
constexpr std::size_t orphans_per_round = 256;
// Most rounds of a sweep: each ends a generation, or waits a pause for the ended groups' last
// processes to die; this bounds it to a few seconds whatever the programs do.
constexpr int orphan_rounds = 1000;
// How long a sweep pauses while a process of an ended group is still dying.
constexpr long dying_pause_ns = 1'000'000;

// What one round of a sweep found.
struct orphan_round {
    pid_t self = getpid();
    pid_t watchdog = watchdog_pid();
    const pid_t* ended_groups = nullptr;  // groups whose processes a scan of /proc looks for
    std::size_t ended_count = 0;
    pid_t orphans[orphans_per_round];
    std::size_t count = 0;
    bool more = false;        // more orphans than orphans_per_round
    bool group_runs = false;  // a process of an ended group still runs

    // Takes in a child of ours: an orphan unless it is a registered program or the watchdog.
    void take_child(pid_t pid) {
        if (pid == watchdog || is_registered_program(pid)) return;
        if (count < orphans_per_round) {
            orphans[count++] = pid;
        } else {
            more = true;
        }
    }

    // Takes in one process of a scan: a child of ours, or a process of an ended group.
    void take(const process_entry& entry) {
        if (entry.parent == self) take_child(entry.pid);
        for (std::size_t i = 0; i < ended_count && still_runs(entry.state); ++i) {
            group_runs |= entry.group == ended_groups[i];
        }
    }
};

// Fills found with our children, as the children files of our threads list them; returns false
// if one of those cannot be read (the system has none, or a thread ended meanwhile).
bool find_children(orphan_round& found) {
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return false;
    bool read_all = true;
    auto take = [&found](pid_t pid) { found.take_child(pid); };
    auto each = [&](const char* name, std::size_t digits) { read_all &= read_children(tasks, name, digits, take); };
    for_each_numbered_entry(tasks, each);
    close(tasks);
    return read_all;
}

// Waits for our child pid to end, and reaps it.
void reap(pid_t pid) {
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) < 0 && errno == EINTR) {}
}

// Ends and reaps our orphans round after round, as end_orphans says. With reaped_group (> 0),
// whose leader is reaped, the orphans come from the children files where there are some, and
// the group has processes as long as kill() finds one (an ended one not yet reaped included);
// otherwise a scan of /proc finds both, for the ended_groups.
void sweep(const pid_t* ended_groups, std::size_t count, pid_t reaped_group) {
    const int saved_errno = errno;
    const timespec pause{0, dying_pause_ns};
    for (int round = 0; round < orphan_rounds; ++round) {
        orphan_round found;
        found.ended_groups = ended_groups;
        found.ended_count = count;
        if (reaped_group <= 0 || !find_children(found)) {
            found.count = 0;
            found.more = false;
            auto take = [&found](const process_entry& entry) { found.take(entry); };
            if (!for_each_process(take)) break;
        }
        if (reaped_group > 0) found.group_runs = kill(-reaped_group, 0) == 0;
        for (std::size_t i = 0; i < found.count; ++i) {
            kill(found.orphans[i], SIGKILL);
            reap(found.orphans[i]);
        }
        if (found.count == 0 && !found.more && !found.group_runs) break;
        if (found.count == 0 && !found.more) nanosleep(&pause, nullptr);
    }
    errno = saved_errno;
}

#endif

}  // namespace

bool for_each_process(process_visitor visit, void* context) noexcept {
#ifdef __linux__
    const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    auto each = [&](const char* name, std::size_t digits) {
        process_entry entry;
        if (read_entry(dir, name, digits, entry)) visit(entry, context);
    };
    for_each_numbered_entry(dir, each);
    close(dir);
    return true;
#else
    (void)visit;
    (void)context;
    return false;
#endif
}

long read_main_thread_children(pid_t pid, pid_t* children, std::size_t most) noexcept {
#ifdef __linux__
    // "/proc/PID/task", and PID: the thread whose children file is read is the process's first.
    char name[pid_digits + 1];
    std::size_t length = 0;
    for (long rest = pid; length == 0 || rest > 0; rest /= 10) name[length++] = static_cast<char>('0' + rest % 10);
    std::reverse(name, name + length);
    char tasks_path[sizeof "/proc/" + pid_digits + sizeof "/task"] = "/proc/";
    std::memcpy(tasks_path + std::strlen(tasks_path), name, length);
    std::memcpy(tasks_path + std::strlen("/proc/") + length, "/task", sizeof "/task");
    const int tasks = open(tasks_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return -1;
    long count = 0;
    auto take = [&](pid_t child) {
        if (static_cast<std::size_t>(count) < most) children[count++] = child;
    };
    const bool read = read_children(tasks, name, length, take);
    close(tasks);
    return read ? count : -1;
#else
    (void)pid;
    (void)children;
    (void)most;
    return -1;
#endif
}

void become_subreaper() noexcept {
#ifdef __linux__
    syscall(SYS_prctl, PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L);
#endif
}

void end_orphans(const pid_t* ended_groups, std::size_t count) noexcept {
#ifdef __linux__
    sweep(ended_groups, count, 0);
#else
    (void)ended_groups;
    (void)count;
#endif
}

void end_orphans_of(pid_t reaped_group) noexcept {
#ifdef __linux__
    sweep(nullptr, 0, reaped_group);
#else
    (void)reaped_group;
#endif
}

}  // namespace shufadd::process::detail
