/*
 * Runs a program in a forked child and collects its two output streams and how it ended. The child
 * rewires its standard streams, sets its optional memory limit and then replaces itself with the
 * program. The parent meanwhile drains both pipes until each reaches end of file, and only then
 * waits for the exit status. A pipe or fork failure throws in the parent, while a setup or exec
 * failure in the child can be seen only as status 127.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace testing_support {

namespace {

// Exit status of a child whose exec failed.
constexpr int exec_failed = 127;
// Added to a signal number to report a killed child, as shells do.
constexpr int signal_status_base = 128;

// A failed open passes -1 here, which dup2 rejects, so callers need no check of their own. _exit
// skips the exit handlers and stdio buffers copied from the parent, which would otherwise run or
// be flushed twice.
void redirect(int from, int to) {
    if (dup2(from, to) < 0) _exit(exec_failed);
}

}  // namespace

outcome run(const std::string& path, const std::vector<std::string>& args, output_sink sink,
            unsigned long data_limit) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        redirect(open("/dev/null", O_RDONLY), STDIN_FILENO);
        // With the other sinks nothing is written to the output pipe, so the parent reads end of
        // file there and out stays empty.
        if (sink == output_sink::pipe) redirect(out_pipe[1], STDOUT_FILENO);
        if (sink == output_sink::full_device) redirect(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        if (sink == output_sink::closed) close(STDOUT_FILENO);
        redirect(err_pipe[1], STDERR_FILENO);
        // The limit survives exec, so it binds the program itself. Zero keeps the inherited limit.
        if (data_limit != 0) {
            const rlimit limit{data_limit, data_limit};
            if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(exec_failed);
        }
        // Descriptors 1 and 2 now hold what the program needs. A leftover write end would stay
        // open in the program and delay the parent's end of file.
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        // execvp wants a null-terminated array of non-const pointers. They point into path and
        // args, which outlive the call.
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(path.c_str(), argv.data());
        _exit(exec_failed);
    }
    // The parent must drop its own write ends, or its reads would never reach end of file and the
    // loop below would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);

    outcome result;
    std::array<pollfd, 2> fds{pollfd{out_pipe[0], POLLIN, 0}, pollfd{err_pipe[0], POLLIN, 0}};
    std::string* sinks[] = {&result.out, &result.err};
    int open_count = 2;
    // Both pipes are watched at once: reading one to its end first could deadlock with a child
    // blocked on the other, full one.
    while (open_count > 0 && poll(fds.data(), fds.size(), -1) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // poll skips negative descriptors and clears their revents, so a finished stream can
            // keep its slot, and index i still matches sinks.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            std::array<char, 4096> buffer;
            const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
            if (got > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
            } else {
                // A hang-up also wakes poll, and read then returns 0 once the buffered bytes are
                // consumed. A read error ends the stream the same way.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    // Waiting comes after draining, since a child stuck on a full pipe would never exit.
    waitpid(pid, &status, 0);
    // A normal exit with 4 gives 4; a child killed by signal 11 gives 128 + 11 = 139.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : signal_status_base + WTERMSIG(status);
    return result;
}

}  // namespace testing_support
