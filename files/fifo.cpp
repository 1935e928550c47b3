#include "files/fifo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/shown_text.h"
#include "files/output_file.h"

namespace shufadd::files {

namespace {

// Longest wait for a reader to open an output FIFO: opening one blocks until a reader comes, so a
// FIFO nobody reads would hold the command before it starts. Fixed; docs/sweep.md says it.
constexpr std::chrono::seconds fifo_reader_wait{10};
// Pause between attempts at opening a FIFO that has no reader yet.
constexpr std::chrono::milliseconds fifo_retry_pause{10};

}  // namespace

int open_fifo_for_writing(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + fifo_reader_wait;
    while (true) {
        // Without a reader, a non-blocking open fails at once (ENXIO) instead of waiting for one.
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            const int flags = fcntl(fd, F_GETFL);
            if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
                const int error = errno;
                close(fd);
                throw file_failure(path, "cannot open", error);
            }
            return fd;
        }
        if (errno != ENXIO && errno != EINTR) throw file_failure(path, "cannot open", errno);
        if (std::chrono::steady_clock::now() >= deadline) {
            throw work_error(shown_path(path),
                             "no reader opened it within " + std::to_string(fifo_reader_wait.count()) + " s");
        }
        std::this_thread::sleep_for(fifo_retry_pause);
    }
}

}  // namespace shufadd::files
