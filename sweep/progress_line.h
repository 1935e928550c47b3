// The progress lines shown on standard error while long work runs: a sweep's done %, seeds per
// second and time left; reveal's and explain's step, count and time left.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace shufadd::sweep {

// When the progress line is shown on standard error.
enum class progress_mode { automatic, never, always };

// A progress line is shown once the work has run this long, and then at most this often.
inline constexpr auto progress_delay = std::chrono::seconds(1);
inline constexpr auto progress_interval = std::chrono::milliseconds(250);

// One line on standard error, rewritten in place ("\r", the text, spaces over what is left of a
// longer text before), and ended with a newline when it goes out of scope, if it was shown.
class status_line {
public:
    using clock = std::chrono::steady_clock;

    // A line shown always, never, or (automatic) when standard error is a terminal.
    explicit status_line(progress_mode mode);
    ~status_line();
    status_line(const status_line&) = delete;
    status_line& operator=(const status_line&) = delete;

    // Returns whether an update is due: the line is enabled, and progress_interval has passed
    // since it was last shown, or (the first time) progress_delay since it was made, unless it
    // is shown always: then at once.
    bool due() const;
    // Shows text (prefixed with the command's name) at once, if the line is enabled.
    void show(const std::string& text);
    // Ends the line with a newline if it was shown; pause() lets the next show() start a new
    // line, after end() nothing is shown.
    void pause();
    void end();
    // Returns the seconds since the line was made.
    double seconds() const;

private:
    bool enabled_;
    bool delayed_;  // not shown before progress_delay has passed
    std::size_t shown_length_ = 0;
    bool shown_ = false;
    clock::time_point start_ = clock::now(), last_ = start_;
};

// Returns "N s left" (minutes or hours when longer) for the seconds still to go, or "" when
// they cannot be told (no rate yet).
std::string time_left_text(double seconds);

// Returns count with thousands separated by commas: "1,234,567".
std::string grouped(std::uint64_t count);

// Shows "done %, seeds per second, time left" on a status_line.
class progress_line {
public:
    // A line for a sweep of total seeds, already_done of them swept before this run; shown
    // always, never, or (automatic) when standard error is a terminal.
    progress_line(progress_mode mode, std::uint64_t total, std::uint64_t already_done);

    // Shows done seeds of the total, if the line is enabled and an update is due.
    void update(std::uint64_t done);

private:
    status_line line_;
    std::uint64_t total_, already_done_;
};

}  // namespace shufadd::sweep
