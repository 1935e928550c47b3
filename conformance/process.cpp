/*
 * Spawns a child with its output redirected into pipes, collects both streams, then turns the wait
 * status into one number. The start step hands the pipes' read ends to the caller in a child, and
 * the wait step drains and closes them before reaping the process, so each started child needs one
 * wait. Running a program is simply those two steps in a row.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

// Added to a signal number to report a killed child, as shells do.
constexpr int signal_status_base = 128;

// Owns a posix_spawn file-action list.
struct file_actions {
    posix_spawn_file_actions_t list;
    file_actions() { posix_spawn_file_actions_init(&list); }
    ~file_actions() { posix_spawn_file_actions_destroy(&list); }
    // A copy would make two destructors destroy the same list.
    file_actions(const file_actions&) = delete;
    file_actions& operator=(const file_actions&) = delete;
};

// Reads both pipes until the child closes them.
void drain(int out_fd, int err_fd, outcome& result) {
    // Both pipes are polled together because a child blocked on a full stderr pipe would never
    // finish stdout, and the reverse. poll skips an entry whose descriptor is negative, so a
    // missing stdout needs no special case.
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::string* sinks[] = {&result.out, &result.err};
    int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
    while (open_count > 0 && poll(fds.data(), fds.size(), -1) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            std::array<char, 4096> buffer;
            const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

child start(const std::string& path, const std::vector<std::string>& args, output_sink sink,
            unsigned long data_limit) {
    // A data limit is set by util-linux's prlimit, which then starts the program itself.
    std::vector<std::string> command;
    if (data_limit != 0) command = {"prlimit", "--data=" + std::to_string(data_limit), "--"};
    command.push_back(path);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into command's strings, so command must not change until the spawn is
    // done.
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies dup2 makes onto 1
    // and 2 stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    file_actions actions;
    posix_spawn_file_actions_addopen(&actions.list, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    switch (sink) {
        case output_sink::pipe:
        case output_sink::broken_pipe:
            posix_spawn_file_actions_adddup2(&actions.list, out_pipe[1], STDOUT_FILENO);
            break;
        case output_sink::full_device:
            posix_spawn_file_actions_addopen(&actions.list, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
            break;
        case output_sink::closed:
            posix_spawn_file_actions_addclose(&actions.list, STDOUT_FILENO);
            break;
    }
    if (sink == output_sink::broken_pipe) {  // nobody will ever read what it writes
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    posix_spawn_file_actions_adddup2(&actions.list, err_pipe[1], STDERR_FILENO);
    child c;
    const int spawned = posix_spawnp(&c.pid, argv[0], &actions.list, nullptr, argv.data(), environ);
    // While the parent holds a write end, drain would never see end of file. With the full or
    // closed sink, this leaves the stdout pipe without a writer, so it reads as empty.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        if (out_pipe[0] >= 0) close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + command.front());
    }
    c.out_fd = out_pipe[0];
    c.err_fd = err_pipe[0];
    return c;
}

outcome wait(child& c) {
    outcome result;
    drain(c.out_fd, c.err_fd, result);
    int status = 0;
    waitpid(c.pid, &status, 0);
    // An exit with 3 gives 3; a kill by signal 9 gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : signal_status_base + WTERMSIG(status);
    // The descriptors are closed and the pid reaped, so the stale numbers are reset to −1.
    c = child{};
    return result;
}

outcome run(const std::string& path, const std::vector<std::string>& args, output_sink sink,
            unsigned long data_limit) {
    child c = start(path, args, sink, data_limit);
    return wait(c);
}

}  // namespace testing_support
