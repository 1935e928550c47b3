// Inside the process runner: starting a program in a group of its own that is entered in the
// registry of live groups (groups.h), and ending and reaping it.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "process/process.h"

namespace shufadd::process::detail {

// Owns a posix_spawn file-action list.
struct file_actions {
    posix_spawn_file_actions_t list;
    file_actions() { posix_spawn_file_actions_init(&list); }
    ~file_actions() { posix_spawn_file_actions_destroy(&list); }
    file_actions(const file_actions&) = delete;
    file_actions& operator=(const file_actions&) = delete;
};

// A program started in its own process group, whose id is its pid.
struct started {
    pid_t pid = -1;
    int slot = -1;     // its entry in the registry of live groups
    int exit_fd = -1;  // readable once it has exited (a Linux pidfd), or −1 where there is none
};

// Held from the creation of a child's pipes until it has been started, so that no other child
// started meanwhile by another thread inherits them before they are marked close-on-exec.
std::mutex& starting_lock();

// Starts command (command[0] searched in PATH when it has no slash) with the file actions, in a
// new process group entered in the registry, in this process's environment with the variables
// of environment ("NAME=value" each) set over it; installs the signal handlers on the first call.
// Throws start_error naming command[0] and the reason if it cannot be started.
started spawn_in_group(const std::vector<std::string>& command, const posix_spawn_file_actions_t* actions,
                       const std::vector<std::string>& environment = {});

// Returns whether the program has exited (it is not reaped: its pid stays reserved).
bool has_exited(const started& program);

// Returns the milliseconds a poll that also watches the program's exit may wait until deadline:
// −1 for none, 0 once it has passed; where the program has no exit descriptor, no more than the
// interval at which a wait checks whether it has exited.
int exit_poll_timeout(const started& program, std::chrono::steady_clock::time_point deadline);

// Sends SIGKILL to the program's whole group, and to the program itself should it have left it.
void end_group(const started& program);

// Ends the group, takes it out of the registry, waits for the program to end and returns its
// status: exit status, or 128 + signal number if a signal ended it. Leaves program empty.
int end_and_reap(started& program);

}  // namespace shufadd::process::detail
