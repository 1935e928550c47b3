// Inside the process runner: the pipes to and from a child, read and written without blocking.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace shufadd::process::detail {

using clock = std::chrono::steady_clock;

// Bytes read from a pipe at a time, and written to one at most.
inline constexpr std::size_t pipe_chunk = 65536;

// Makes a pipe whose ends are closed in every program started later, the end ours (0: the read
// end, 1: the write end) not blocking; the child's end blocks as a program expects. Returns false
// on failure (nothing is left open; both ends are −1).
bool child_pipe(int ends[2], int ours);

// Closes fd if it is open, and sets it to −1.
void close_fd(int& fd);

// Returns the milliseconds poll may wait until deadline: −1 for none, 0 once it has passed.
int poll_timeout(clock::time_point deadline);

// What one read from a pipe found.
enum class read_result { data, end, nothing_yet };

// A pipe's text as far as it is kept: the first `limit` bytes; whether more came.
struct kept_text {
    std::string* text;
    std::size_t limit;
    bool over = false;  // more than limit bytes arrived; those past it were dropped
};

// Reads once from fd into kept (dropping what is past its limit); returns what it found.
read_result read_into(int fd, kept_text& kept);

// Reads what fd holds now into kept, until it ends or has nothing more now (a bounded number of
// reads); closes it at its end.
void read_what_is_there(int& fd, kept_text& kept);

// Writes up to size bytes of data to fd without blocking and without SIGPIPE ending our process;
// returns the bytes written (0 if the pipe is full), or −1 with errno set (EPIPE: no reader).
long write_some(int fd, const char* data, std::size_t size);

// Returns a command word (a program's path) as a message names it, through shown_text.
std::string shown_word(const std::string& word);

// Returns how a status from end_and_reap reads: "status 3", or "signal 9 (Killed)".
std::string shown_status(int status);

// Returns a duration as a message shows it: "250 ms", "10 s", "2.5 s".
std::string shown_duration(std::chrono::milliseconds duration);

}  // namespace shufadd::process::detail
