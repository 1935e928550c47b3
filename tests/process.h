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

// Runs path with args (argv[0] is path), stdin from /dev/null, and waits for it.
outcome run(const std::string& path, const std::vector<std::string>& args,
            output_sink sink = output_sink::pipe);

}  // namespace testing_support
