// The progress line of a sweep on standard error.
#include "sweep/progress_line.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "common/command_name.h"

namespace shufadd::sweep {

progress_line::progress_line(progress_mode mode, std::uint64_t total, std::uint64_t already_done)
    : enabled_(mode == progress_mode::always || (mode == progress_mode::automatic && isatty(STDERR_FILENO) == 1)),
      total_(total),
      already_done_(already_done) {}

void progress_line::update(std::uint64_t done) {
    const auto now = clock::now();
    // Because start_ and last_ begin equal, the first line waits for the longer progress_delay,
    // which also keeps seconds at 1 or more for the division below.
    if (!enabled_ || now - start_ < progress_delay || now - last_ < progress_interval) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Seeds from earlier runs would inflate the rate: with 200 already done, 600 done after 4 s
    // gives 100 seeds/s, and a total of 1000 leaves 4 s.
    const double rate = static_cast<double>(done - already_done_) / seconds;
    std::fprintf(stderr, "\r%s: %5.1f %% of %" PRIu64 " seeds, %.0f seeds/s, %.0f s left   ", command_name().c_str(),
                 100.0 * static_cast<double>(done) / static_cast<double>(total_), total_, rate,
                 static_cast<double>(total_ - done) / rate);
    shown_ = true;
}

progress_line::~progress_line() {
    if (shown_) std::fputc('\n', stderr);
}

}  // namespace shufadd::sweep
