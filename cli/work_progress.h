// The progress line of reveal and explain on standard error: the step under way, how far it
// has come, the rate and the time left; and the --progress option that says when it is shown.
#pragma once

#include <cstdint>
#include <string>

#include "sweep/progress_line.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace shufadd::cli {

// Declares --progress auto|never|always on app, bound to mode's text.
CLI::Option* add_progress_option(CLI::App& app, std::string& mode);

// Returns the mode --progress's text names (one of those add_progress_option accepts).
sweep::progress_mode progress_mode_of(const std::string& mode);

// "STEP[, round R]: DONE of EXPECTED UNIT (ALL in all), RATE UNIT/s, T s left" on a status line.
class work_progress {
public:
    // A line counting unit ("requests", "seeds"), shown as mode says.
    work_progress(sweep::progress_mode mode, std::string unit);

    // Begins a step of expected units (0: not known; then each batch of it is a round).
    void step(std::string name, std::int64_t expected);
    // Begins a batch of size units within the step, all done so far being done_in_all.
    void batch(std::int64_t size, std::int64_t done_in_all);
    // Shows done_in_all (units done over the whole work), if an update is due.
    void update(std::int64_t done_in_all);
    // Ends the line (a newline, if it was shown), so that what is printed next starts a line;
    // pause() shows it again at the next update, end() never.
    void pause();
    void end();

private:
    sweep::status_line line_;
    std::string unit_, name_;
    std::int64_t expected_ = 0, step_start_ = 0, done_ = 0;
    std::int64_t batch_size_ = 0, batch_start_ = 0, rounds_ = 0;
    bool fresh_ = true;  // no batch of the step yet
    sweep::status_line::clock::time_point started_ = sweep::status_line::clock::now(), batch_started_ = started_;
};

}  // namespace shufadd::cli
