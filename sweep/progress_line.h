// The progress line a sweep shows on standard error: done %, seeds per second, time left.
#pragma once

#include <chrono>
#include <cstdint>

namespace shufadd::sweep {

// When the progress line is shown on standard error.
enum class progress_mode { automatic, never, always };

// A sweep shows progress once it has run this long, and then at most this often.
inline constexpr auto progress_delay = std::chrono::seconds(1);
inline constexpr auto progress_interval = std::chrono::milliseconds(250);

// Shows "done %, seeds per second, time left" on standard error, rewriting one line, and ends
// it with a newline when it goes out of scope, if it was shown.
class progress_line {
public:
    // A line for a sweep of total seeds, already_done of them swept before this run; shown
    // always, never, or (automatic) when standard error is a terminal.
    progress_line(progress_mode mode, std::uint64_t total, std::uint64_t already_done);
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    // Shows done seeds of the total, if the line is enabled and an update is due.
    void update(std::uint64_t done);

private:
    using clock = std::chrono::steady_clock;

    bool enabled_;
    bool shown_ = false;
    std::uint64_t total_, already_done_;
    clock::time_point start_ = clock::now(), last_ = start_;
};

}  // namespace shufadd::sweep
