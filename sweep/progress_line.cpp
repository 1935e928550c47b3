// The progress lines on standard error.
#include "sweep/progress_line.h"

#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "common/command_name.h"

namespace shufadd::sweep {

namespace {

// Seconds in a minute and an hour, and the most seconds shown as seconds or as minutes.
constexpr double minute = 60;
constexpr double hour = 3600;
// Both limits are exclusive: 119 seconds is still shown in seconds, 120 becomes "2 min left", and
// 7200 becomes "2.0 h left".
constexpr double most_seconds_shown = 2 * minute;
constexpr double most_minutes_shown = 2 * hour;

}  // namespace

status_line::status_line(progress_mode mode)
    : enabled_(mode == progress_mode::always || (mode == progress_mode::automatic && isatty(STDERR_FILENO) == 1)),
      delayed_(mode != progress_mode::always) {}

bool status_line::due() const {
    const auto now = clock::now();
    if (!enabled_) return false;
    // pause() clears shown_, so this branch also decides the first update after a pause; with
    // progress_delay already behind it, that update is due at once.
    if (!shown_) return !delayed_ || now - start_ >= progress_delay;
    return now - last_ >= progress_interval;
}

void status_line::show(const std::string& text) {
    if (!enabled_) return;
    last_ = clock::now();
    const std::string line = command_name() + ": " + text;
    // A carriage return moves the cursor but erases nothing, so a shorter text must blank the old
    // tail: 40 characters followed by 34 gives 6 spaces.
    const std::size_t pad = shown_length_ > line.size() ? shown_length_ - line.size() : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    std::fflush(stderr);
    shown_length_ = line.size();
    shown_ = true;
}

double status_line::seconds() const { return std::chrono::duration<double>(clock::now() - start_).count(); }

void status_line::pause() {
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
    // The next text starts on a fresh row, where there is nothing left to blank.
    shown_length_ = 0;
}

// Calling this again prints nothing, because pause() has cleared shown_; the destructor can
// therefore follow an explicit end().
void status_line::end() {
    pause();
    enabled_ = false;
}

status_line::~status_line() { end(); }

std::string time_left_text(double seconds) {
    // A remaining count divided by a zero rate gives infinity or NaN, which ends here as an empty
    // text.
    if (!std::isfinite(seconds) || seconds < 0) return "";
    char text[32];
    if (seconds < most_seconds_shown) {
        std::snprintf(text, sizeof text, "%.0f s left", seconds);
    } else if (seconds < most_minutes_shown) {
        std::snprintf(text, sizeof text, "%.0f min left", seconds / minute);
    } else {
        std::snprintf(text, sizeof text, "%.1f h left", seconds / hour);
    }
    return text;
}

std::string grouped(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: "1234567" gets them at i = 1 and i = 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

progress_line::progress_line(progress_mode mode, std::uint64_t total, std::uint64_t already_done)
    : line_(mode), total_(total), already_done_(already_done) {}

void progress_line::update(std::uint64_t done) {
    if (!line_.due()) return;
    // Only this run's seeds count towards the rate: with 400 done earlier and 600 now after 10
    // seconds, it is 20 seeds/s. done must not be below already_done_, or the unsigned difference
    // wraps.
    const double rate = static_cast<double>(done - already_done_) / line_.seconds();
    char text[160];
    std::snprintf(text, sizeof text, "%5.1f %% of %" PRIu64 " seeds, %.0f seeds/s, %.0f s left   ",
                  100.0 * static_cast<double>(done) / static_cast<double>(total_), total_, rate,
                  static_cast<double>(total_ - done) / rate);
    line_.show(text);
}

}  // namespace shufadd::sweep
