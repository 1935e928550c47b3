// Paths that stand for a descriptor of a process rather than for a file of their own:
// /dev/stdout, /dev/fd/N, /proc/self/fd/N in any of their spellings, and the regular file that
// this process's standard output or standard error is. Such a path is written directly, never
// replaced by a rename, and a checkpoint never records one.
#pragma once

#include <string>

namespace shufadd::files {

// How a path names a descriptor.
enum class descriptor_naming {
    none,           // a file of its own
    spelled,        // /dev/stdout, /dev/fd/N or /proc/{self,thread-self,PID,…}/fd/N of this process
    same_file,      // the very file (device and inode) this process's standard output or error is
    other_process,  // /proc/PID/fd/N or /proc/PID/task/TID/fd/N of another process
};

// A descriptor a path names: fd is this process's descriptor (−1 for none or another
// process's).
struct named_fd {
    int fd = -1;
    descriptor_naming how = descriptor_naming::none;
};

// Returns the descriptor path names, and how. A path is read lexically (made absolute, "." and
// ".." taken out, repeated slashes joined) for the descriptor spellings of Linux: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, and /proc/P/fd/N or /proc/P/task/T/fd/N with P self,
// thread-self or a process number. Any other path names standard output or standard error if it
// is the same file (symbolic links followed) and that file is a regular file, or a pipe or
// socket that only a descriptor reaches; never a terminal or a device such as /dev/null.
named_fd descriptor_named_by(const std::string& path);

// Returns the descriptor of this process that path names (spelled so, or the same file as
// standard output or error), or −1 for any other path.
int named_descriptor(const std::string& path);

// Returns how a message names descriptor fd: "standard output", …, or "descriptor N".
std::string descriptor_name(int fd);

}  // namespace shufadd::files
