#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

extern char** environ;

namespace shufadd::process {

namespace {

// Bytes read from a pipe at a time.
constexpr std::size_t read_chunk = 4096;

// Owns a posix_spawn file-action list.
struct file_actions {
    posix_spawn_file_actions_t list;
    file_actions() { posix_spawn_file_actions_init(&list); }
    ~file_actions() { posix_spawn_file_actions_destroy(&list); }
    file_actions(const file_actions&) = delete;
    file_actions& operator=(const file_actions&) = delete;
};

// Held from the creation of a child's pipes until it has been started, so that no other child
// started meanwhile by another thread inherits them before they are marked close-on-exec.
std::mutex starting;

// Makes a pipe whose ends are closed in every program started later; returns false on failure.
bool close_on_exec_pipe(int ends[2]) {
    if (pipe(ends) != 0) return false;
    if (fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0) return true;
    close(ends[0]);
    close(ends[1]);
    return false;
}

// Returns the milliseconds poll may wait until deadline: −1 for none, 0 once it has passed.
int poll_timeout(std::chrono::steady_clock::time_point deadline) {
    if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// Reads both pipes until the child closes them, closing each and setting it to −1 at its end;
// returns false if the deadline passed first (the pipes still open are left open).
bool drain(int& out_fd, int& err_fd, std::chrono::steady_clock::time_point deadline, outcome& result) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    int* owners[] = {&out_fd, &err_fd};
    std::string* sinks[] = {&result.out, &result.err};
    int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
    while (open_count > 0) {
        const int ready = poll(fds.data(), fds.size(), poll_timeout(deadline));
        if (ready == 0) return false;
        if (ready < 0) continue;  // interrupted by a signal
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            std::array<char, read_chunk> buffer;
            const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                *owners[i] = -1;
                --open_count;
            }
        }
    }
    return true;
}

// Returns the whole command line: the data limit's prlimit, the emulator, the program, its args.
std::vector<std::string> command_line(const std::string& path, const std::vector<std::string>& args,
                                      const options& how) {
    // A data limit is set by util-linux's prlimit, which then starts the rest itself.
    std::vector<std::string> command;
    if (how.data_limit != 0) command = {"prlimit", "--data=" + std::to_string(how.data_limit), "--"};
    command.insert(command.end(), how.emulator.begin(), how.emulator.end());
    command.push_back(path);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Adds to actions what connects the child's standard output as sink says, given the pipe.
void connect_output(file_actions& actions, output_sink sink, int pipe_write_end) {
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

}  // namespace

std::vector<std::string> split_words(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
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

child start(const std::string& path, const std::vector<std::string>& args, const options& how) {
    std::vector<std::string> command = command_line(path, args, how);
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    const std::lock_guard<std::mutex> hold(starting);
    int out_pipe[2], err_pipe[2];
    if (!close_on_exec_pipe(out_pipe)) throw std::runtime_error("pipe failed");
    if (!close_on_exec_pipe(err_pipe)) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        throw std::runtime_error("pipe failed");
    }
    file_actions actions;
    posix_spawn_file_actions_addopen(&actions.list, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    connect_output(actions, how.sink, out_pipe[1]);
    if (how.sink == output_sink::broken_pipe) {  // nobody will ever read what it writes
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    posix_spawn_file_actions_adddup2(&actions.list, err_pipe[1], STDERR_FILENO);
    child c;
    const int spawned = posix_spawnp(&c.pid, argv[0], &actions.list, nullptr, argv.data(), environ);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        if (out_pipe[0] >= 0) close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(spawned));
    }
    c.out_fd = out_pipe[0];
    c.err_fd = err_pipe[0];
    if (how.time_limit.count() > 0) c.deadline = std::chrono::steady_clock::now() + how.time_limit;
    return c;
}

child start(const std::string& path, const std::vector<std::string>& args, output_sink sink,
            unsigned long data_limit) {
    options how;
    how.sink = sink;
    how.data_limit = data_limit;
    return start(path, args, how);
}

outcome wait(child& c) {
    outcome result;
    if (!drain(c.out_fd, c.err_fd, c.deadline, result)) {
        // Out of time: end it, and read no further (a process it started may hold the pipes).
        kill(c.pid, SIGKILL);
        result.timed_out = true;
        for (const int fd : {c.out_fd, c.err_fd}) {
            if (fd >= 0) close(fd);
        }
    }
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : signal_status_base + WTERMSIG(status);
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
        if (retrying) retrying(got, retry + 1);
        got = run(path, args, how);
    }
    return got;
}

outcome run(const std::string& path, const std::vector<std::string>& args, output_sink sink,
            unsigned long data_limit) {
    child c = start(path, args, sink, data_limit);
    return wait(c);
}

}  // namespace shufadd::process
