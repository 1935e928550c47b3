// Runs a program as a child process and captures what it shows the outside world.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// What the child's standard output is connected to.
enum class output_sink { pipe, full_device, closed, broken_pipe };

struct outcome {
    int status = -1;  // exit status, or 128 + signal number if it was killed
    std::string out;
    std::string err;
};

// A child process started by start(); its output is read by wait().
struct child {
    pid_t pid = -1;
    int out_fd = -1;  // read end of its standard output, or −1
    int err_fd = -1;  // read end of its standard error
};

// Starts path (searched in PATH when it has no slash) with args, argv[0] being path, stdin
// from /dev/null. A nonzero data_limit caps the child's data segment and heap (RLIMIT_DATA)
// at that many bytes. Throws std::runtime_error if it cannot be started.
child start(const std::string& path, const std::vector<std::string>& args,
            output_sink sink = output_sink::pipe, unsigned long data_limit = 0);

// Reads the child's output until it closes it, and waits for it to end.
outcome wait(child& c);

// Starts path as start() does and waits for it.
outcome run(const std::string& path, const std::vector<std::string>& args,
            output_sink sink = output_sink::pipe, unsigned long data_limit = 0);

}  // namespace testing_support
