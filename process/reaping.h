// Inside the process runner: what finds and ends the processes that left a program's group
// (groups.h). On Linux only; elsewhere each of these does nothing (for_each_process finds nothing).
// Every function here but start_watchdog and tell_watchdog (used only as a program starts or is
// reaped) is async-signal-safe: no allocation, no lock, only system calls.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace shufadd::process::detail {

// One process as /proc shows it.
struct process_entry {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    char state = '?';  // R, S, D, T, t, Z (ended, not yet reaped), X...
};

// Called for each process found, with the context given to for_each_process.
using process_visitor = void (*)(const process_entry& entry, void* context);

// Calls visit for each process in /proc, in no set order (one that starts or ends meanwhile may
// be missed); returns false if /proc cannot be read (or the system has none).
bool for_each_process(process_visitor visit, void* context) noexcept;

// Calls look(entry) for each process in /proc, as for_each_process does.
template <class Look>
bool for_each_process(Look& look) noexcept {
    return for_each_process([](const process_entry& entry, void* context) { (*static_cast<Look*>(context))(entry); },
                            &look);
}

// Reads the children of process pid's main thread (where the kernel hands a subreaper its
// orphans) into children, at most most of them; returns how many, or −1 if they cannot be read.
long read_main_thread_children(pid_t pid, pid_t* children, std::size_t most) noexcept;

// Returns whether a state letter is that of a process that still runs (not ended).
inline bool still_runs(char state) { return state != 'Z' && state != 'X' && state != 'x'; }

// Makes our process the reaper of every orphan among its descendants, so that none leaves our
// tree (Linux's child subreaper).
void become_subreaper() noexcept;

// Ends (SIGKILL) and reaps every child of ours that is neither a registered program nor the
// watchdog: the orphans reparented to us, and what they started, one generation per round
// (a parent's end hands its children to us). Before it returns, it also waits until no process
// of the given groups (just ended) still runs, since one that is dying may yet hand us its
// children. Gives up after a bounded number of rounds. Each round scans the whole of /proc.
void end_orphans(const pid_t* ended_groups, std::size_t count) noexcept;

// Ends our orphans as end_orphans does once a run's end has reaped the leader of group, the one
// group ended; quicker, as it reads only the lists of our children where the system has them.
void end_orphans_of(pid_t reaped_group) noexcept;

// Returns whether pid is that of a registered program, one that is being reaped included (after
// waiting, a bounded time, for a start another thread is making now). groups.cpp.
bool is_registered_program(pid_t pid) noexcept;

// Starts the watchdog (watchdog.cpp), once: a child process that holds the read end of a pipe
// whose only write end is ours, learns through it each group as it starts and ends, and when the
// pipe reads end of file (our process ended without retire_watchdog: SIGKILL, a crash) stops every
// process of those groups and of their trees, then kills them all and exits.
void start_watchdog() noexcept;

// Tells the watchdog that the group has started (or, ended = true, ended). Never blocks: a
// message that finds the pipe full is dropped.
void tell_watchdog(pid_t group, bool ended) noexcept;

// The watchdog's pid, or 0 where there is none.
pid_t watchdog_pid() noexcept;

// Ends and reaps the watchdog, once our process has ended every group itself (at exit, or before
// a signal ends it).
void retire_watchdog() noexcept;

}  // namespace shufadd::process::detail
