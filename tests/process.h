// Runs a program as a child process and captures what it shows the outside world.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// What the child's standard output is connected to.
enum class output_sink { pipe, full_device, closed };

struct outcome {
    int status = -1;  // exit status, or 128 + signal number if it was killed
    std::string out;
    std::string err;
};

// Runs path (searched in PATH when it has no slash) with args, argv[0] being path, stdin
// from /dev/null, and waits for it. A nonzero data_limit caps the child's data segment and
// heap (RLIMIT_DATA) at that many bytes.
outcome run(const std::string& path, const std::vector<std::string>& args,
            output_sink sink = output_sink::pipe, unsigned long data_limit = 0);

}  // namespace testing_support
