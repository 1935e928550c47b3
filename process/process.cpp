/*
 * Starts a program with its output on pipes, collects what it writes within a time and output
 * limit, and returns its status. A start builds the command line, makes the pipes and hands both
 * to the group registry, which spawns the program; the resulting child carries the descriptors,
 * limits and registry entry to wait. There the output is followed until the program exits or a
 * limit is passed, then its group is killed, the pipes are drained and the program is reaped, in
 * that order. The run functions join both halves, one of them repeating runs under an emulator.
 */
#include "process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "process/pipes.h"
#include "process/spawn.h"

namespace shufadd::process {

namespace {

using detail::clock;
using detail::file_actions;

// The end of a pipe that is ours: we read what the child writes.
constexpr int read_end = 0;

// Returns the whole command line: the data limit's prlimit, the emulator, the program, its args.
std::vector<std::string> command_line(const std::string& path, const std::vector<std::string>& args,
                                      const options& how) {
    // A data limit is set by util-linux's prlimit, which then starts the rest itself.
    std::vector<std::string> command;
    // The "--" ends prlimit's own options, so what follows is taken as the command: a limit of
    // 4096, no emulator and path "a" give prlimit --data=4096 -- a.
    if (how.data_limit != 0) command = {"prlimit", "--data=" + std::to_string(how.data_limit), "--"};
    command.insert(command.end(), how.emulator.begin(), how.emulator.end());
    command.push_back(path);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Adds to actions what connects the child's standard output as sink says, given the pipe.
void connect_output(file_actions& actions, output_sink sink, int pipe_write_end) {
    // A broken pipe is connected like a normal one; start makes the difference by closing the read
    // end.
    switch (sink) {
        case output_sink::pipe:
        case output_sink::broken_pipe:
            posix_spawn_file_actions_adddup2(&actions.list, pipe_write_end, STDOUT_FILENO);
            break;
        case output_sink::full_device:
            posix_spawn_file_actions_addopen(&actions.list, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
            break;
        case output_sink::closed:
            posix_spawn_file_actions_addclose(&actions.list, STDOUT_FILENO);
            break;
    }
}

// Returns the child's part that the group registry knows.
detail::started as_started(const child& c) { return detail::started{c.pid, c.group_entry, c.exit_fd}; }

// Reads the child's output until it exits (true), outruns its deadline (false) or writes more than
// its output limit (true, with out.over set).
bool follow(child& c, detail::kept_text& out, detail::kept_text& err) {
    const detail::started program = as_started(c);
    // has_exited leaves the program unreaped, so its pid stays valid for the kill in wait. Only
    // standard output past its limit stops the loop; excess standard error is dropped while
    // reading goes on.
    while (!out.over && !detail::has_exited(program)) {
        const int timeout = detail::exit_poll_timeout(program, c.deadline);
        if (timeout == 0) return false;
        // poll skips negative descriptors, so a pipe already closed, or a missing exit descriptor,
        // needs no special case.
        std::array<pollfd, 3> fds{pollfd{c.out_fd, POLLIN, 0}, pollfd{c.err_fd, POLLIN, 0},
                                  pollfd{c.exit_fd, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), timeout) <= 0) continue;  // nothing yet, or a signal
        // Any event leads to a read, not just POLLIN: a hang-up alone must reach the end of file
        // and close the pipe, or poll would return at once on every pass.
        if (fds[0].revents != 0 && detail::read_into(c.out_fd, out) == detail::read_result::end) {
            detail::close_fd(c.out_fd);
        }
        if (fds[1].revents != 0 && detail::read_into(c.err_fd, err) == detail::read_result::end) {
            detail::close_fd(c.err_fd);
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> split_words(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    // The added space flushes the last word, and empty words are skipped: "a  b" gives "a" and
    // "b". Quotes have no special meaning.
    for (const char c : command + ' ') {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

start_error::start_error(const std::string& word, const std::string& why)
    : work_error("cannot start " + detail::shown_word(word), why), word_(word) {}

child start(const std::string& path, const std::vector<std::string>& args, const options& how) {
    const std::vector<std::string> command = command_line(path, args, how);
    // child_pipe marks its ends close-on-exec only after making them, so a start in another thread
    // could otherwise leak them into its program.
    const std::lock_guard<std::mutex> hold(detail::starting_lock());
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    const auto close_all = [&] {
        for (int* end : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) detail::close_fd(*end);
    };
    if (!detail::child_pipe(out_pipe, read_end) || !detail::child_pipe(err_pipe, read_end)) {
        // Saved first, since closing the pipes may change errno.
        const int pipe_errno = errno;
        close_all();
        throw start_error(path, std::strerror(pipe_errno));
    }
    file_actions actions;
    posix_spawn_file_actions_addopen(&actions.list, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    connect_output(actions, how.sink, out_pipe[1]);
    // Closed before the spawn, so that even the program's first write finds no reader. The −1 left
    // behind makes later polls and reads skip this pipe.
    if (how.sink == output_sink::broken_pipe) detail::close_fd(out_pipe[0]);  // nobody will read it
    posix_spawn_file_actions_adddup2(&actions.list, err_pipe[1], STDERR_FILENO);
    detail::started program;
    try {
        program = detail::spawn_in_group(command, &actions.list);
    } catch (...) {
        close_all();
        throw;
    }
    // While we held a write end, our reads could never reach end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    child c;
    c.pid = program.pid;
    c.exit_fd = program.exit_fd;
    c.group_entry = program.slot;
    c.out_fd = out_pipe[0];
    c.err_fd = err_pipe[0];
    c.out_limit = how.out_limit;
    c.err_limit = how.err_limit;
    if (how.time_limit.count() > 0) c.deadline = clock::now() + how.time_limit;
    return c;
}

child start(const std::string& path, const std::vector<std::string>& args, output_sink sink, unsigned long data_limit) {
    options how;
    how.sink = sink;
    how.data_limit = data_limit;
    return start(path, args, how);
}

outcome wait(child& c) {
    outcome result;
    detail::kept_text out{&result.out, c.out_limit};
    detail::kept_text err{&result.err, c.err_limit};
    result.timed_out = !follow(c, out, err);
    detail::started program = as_started(c);
    // Killed before the drain, so that the group's background jobs stop writing, and before the
    // reaping, while the pid cannot be reused.
    detail::end_group(program);
    // What it wrote before it ended is in the pipes still (its group is gone: no more will come).
    detail::read_what_is_there(c.out_fd, out);
    detail::read_what_is_there(c.err_fd, err);
    detail::close_fd(c.out_fd);
    detail::close_fd(c.err_fd);
    result.status = detail::end_and_reap(program);
    // Read only after the drain, which may itself pass a limit.
    result.out_capped = out.over;
    result.err_capped = err.over;
    // The registry entry and exit descriptor were released through the copy in program, so c must
    // not keep its old values.
    c = child{};
    return result;
}

outcome run(const std::string& path, const std::vector<std::string>& args, const options& how) {
    child c = start(path, args, how);
    return wait(c);
}

outcome run_retrying_emulator(const std::string& path, const std::vector<std::string>& args, const options& how,
                              const std::function<void(const outcome&, int)>& retrying) {
    outcome got = run(path, args, how);
    const auto ended_silently = [&] { return got.status != 0 && !got.timed_out && got.out.empty() && got.err.empty(); };
    for (int retry = 1; retry <= emulator_retries && !how.emulator.empty() && ended_silently(); ++retry) {
        // The callback gets the failed outcome and the number of the coming attempt: 2 before the
        // first retry.
        if (retrying) retrying(got, retry + 1);
        got = run(path, args, how);
    }
    return got;
}

outcome run(const std::string& path, const std::vector<std::string>& args, output_sink sink, unsigned long data_limit) {
    child c = start(path, args, sink, data_limit);
    return wait(c);
}

}  // namespace shufadd::process
