// The progress line of reveal and explain.
#include "cli/work_progress.h"

#include <cstdio>
#include <map>

#include <CLI/CLI.hpp>

#include "cli/parse_errors.h"

namespace shufadd::cli {

// Shows how far a long job has come, as one status line built from running totals. A job is a
// series of named steps, each optionally split into batches; step and batch record where the total
// stood and when, and update subtracts that start to get the count, rate and time left. Callers
// pass totals for the whole job, not increments.
CLI::Option* add_progress_option(CLI::App& app, std::string& mode) {
    return app
        .add_option("--progress", mode,
                    "progress line on standard error: step, count, time left (default auto: when it is a terminal)")
        ->check(one_of({"auto", "never", "always"}));
}

sweep::progress_mode progress_mode_of(const std::string& mode) {
    static const std::map<std::string, sweep::progress_mode> modes{{"auto", sweep::progress_mode::automatic},
                                                                   {"never", sweep::progress_mode::never},
                                                                   {"always", sweep::progress_mode::always}};
    // at throws std::out_of_range for a word outside the map, so its keys must match the list the
    // option accepts.
    return modes.at(mode);
}

work_progress::work_progress(sweep::progress_mode mode, std::string unit) : line_(mode), unit_(std::move(unit)) {}

// An expected of 0 means the size is unknown. Clearing batch_size_ keeps update from counting by
// rounds until batch is called.
void work_progress::step(std::string name, std::int64_t expected) {
    name_ = std::move(name);
    expected_ = expected;
    step_start_ = batch_start_ = done_;
    batch_size_ = rounds_ = 0;
    fresh_ = true;
    started_ = batch_started_ = sweep::status_line::clock::now();
}

void work_progress::batch(std::int64_t size, std::int64_t done_in_all) {
    done_ = batch_start_ = done_in_all;
    if (fresh_) step_start_ = done_in_all;  // the step counts from its first batch
    fresh_ = false;
    batch_size_ = size;
    ++rounds_;
    batch_started_ = sweep::status_line::clock::now();
}

void work_progress::update(std::int64_t done_in_all) {
    // Stored even when no redraw is due, because the next step starts counting from it.
    done_ = done_in_all;
    if (!line_.due()) return;
    // A step of unknown size counts its current batch (a round); a known one counts itself.
    const bool by_round = expected_ == 0 && batch_size_ > 0;
    // With expected 0, batch(64, 100) then update(130) gives 30 of 64, with 130 in all.
    const std::int64_t from = by_round ? batch_start_ : step_start_;
    const std::int64_t done = done_ - from;
    // An expectation the work has outgrown is no longer told (nor a time left from it).
    const std::int64_t of = (by_round ? batch_size_ : expected_) >= done ? (by_round ? batch_size_ : expected_) : 0;
    const auto since = by_round ? batch_started_ : started_;
    const double seconds = std::chrono::duration<double>(sweep::status_line::clock::now() - since).count();
    std::string text = name_;
    if (by_round) text += ", round " + std::to_string(rounds_);
    if (of == 0 && done == 0) {  // a step that is not counted
        line_.show(text);
        return;
    }
    text += ": " + sweep::grouped(static_cast<std::uint64_t>(done));
    if (of > 0) text += " of " + sweep::grouped(static_cast<std::uint64_t>(of));
    text += " " + unit_;
    if (done_ != done) text += " (" + sweep::grouped(static_cast<std::uint64_t>(done_)) + " in all)";
    // A positive count and time keep the rate above zero, since the time left divides by it.
    if (done > 0 && seconds > 0) {
        const double rate = static_cast<double>(done) / seconds;
        char per_second[48];
        std::snprintf(per_second, sizeof per_second, ", %.0f/s", rate);
        text += per_second;
        if (of > done) {
            const std::string left = sweep::time_left_text(static_cast<double>(of - done) / rate);
            if (!left.empty()) text += ", " + left;
        }
    }
    line_.show(text);
}

void work_progress::pause() { line_.pause(); }

void work_progress::end() { line_.end(); }

}  // namespace shufadd::cli
