#include "sweep/session.h"

#include <unistd.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/command_name.h"
#include "common/error.h"
#include "common/exit_status.h"
#include "common/shown_text.h"
#include "files/outputs.h"
#include "process/signals.h"
#include "sweep/checkpoint.h"
#include "sweep/checkpoint_file.h"
#include "sweep/json_fields.h"
#include "sweep/lines_file.h"
#include "sweep/summary_output.h"

namespace shufadd::sweep {

using namespace shufadd::files;
using process::signal_name;
using process::stop_ends_process;
using process::stop_signals;

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Returns the size of the file at path, or −1 if there is none.
long long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Returns seconds as the shortest decimal text that reads back as the same number.
std::string shortest_text(double seconds) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, seconds).ptr;
    return std::string(text, end);
}

// Returns "D of T seeds (P %)" for done seeds of range.
std::string how_far(std::uint64_t done, const seed_range& range) {
    const std::uint64_t total = range.size();
    char share[32];
    std::snprintf(share, sizeof share, "%.1f", 100.0 * static_cast<double>(done) / static_cast<double>(total));
    return std::to_string(done) + " of " + std::to_string(total) + " seeds (" + share + " %)";
}

// One sweep of a plan, from a state, with its outputs and checkpoint.
class session {
public:
    // held is the checkpoint of a resumed sweep, locked by this run.
    session(const sweep_plan& plan, const run_settings& settings, const workload& w,
            std::optional<checkpoint_file> held)
        : plan_(plan),
          settings_(settings),
          workload_(w),
          unfinished_lines_(saving() && !plan.lines.empty() ? unfinished_path_of(plan.lines) : ""),
          held_(std::move(held)) {}

    // Sweeps from state to the end; returns the exit status, or sets stopped_by.
    int run(sweep_state state, int& stopped_by) {
        check_distinct({{"--checkpoint", settings_.checkpoint},
                        {"--json", plan_.json},
                        {"--lines", plan_.lines},
                        {"--svg", plan_.svg},
                        {"the unfinished lines", unfinished_lines_}});
        open_outputs(state);
        saved_done_ = state.done;
        if (saving()) save_at_start(state);
        const sweep_result result = sweep(std::move(state));
        if (result.end == sweep_end::stopped) return report_stop(stopped_by);
        if (result.end == sweep_end::failed) {
            work_error failed = *result.failure;
            failed.add_note(resume_hint(result.state.done));
            throw failed;
        }
        try {
            // A final write can block for ever (a FIFO nobody reads): a stop then ends the process
            // at once, saying what is kept.
            const stop_ends_process stop_now(resume_hint(result.state.done));
            commit_files(result.state.prefix);
        } catch (shufadd::error& e) {
            if (saving()) e.add_note(resume_hint(result.state.done));
            throw;
        }
        if (held_) held_->remove();
        print_summary(result.state.prefix, workload_.identity.exact, settings_.threads);
        return exit_ok;
    }

private:
    bool saving() const { return !settings_.checkpoint.empty(); }

    // Opens the outputs, each checked before the first seed; a new lines file gets its header.
    void open_outputs(sweep_state& state) {
        // A finished sweep killed after committing its lines has no unfinished lines left.
        const bool lines_committed = settings_.resuming && state.done == plan_.range.size() &&
                                     !unfinished_lines_.empty() && !exists(unfinished_lines_);
        if (lines_committed && file_size(plan_.lines) != static_cast<long long>(state.lines_bytes)) {
            throw work_error(shown_path(plan_.lines), "neither its unfinished lines nor the complete file of " +
                                                          std::to_string(state.lines_bytes) + " bytes is there");
        }
        json_ = open_output("--json", plan_.json);
        svg_ = open_output("--svg", plan_.svg);
        if (!lines_committed) {
            lines_ = saving() ? open_output("--lines", plan_.lines, output_mode::resumable,
                                            settings_.resuming ? std::optional(state.lines_bytes) : std::nullopt)
                              : open_output("--lines", plan_.lines);
        }
        if (lines_ && !settings_.resuming) {
            std::fputs(lines_header, lines_->stream());
            state.lines_bytes = sizeof lines_header - 1;
        }
    }

    // Saves now in the checkpoint in one step, creating it for a new sweep; throws
    // an error naming --checkpoint.
    void save(const sweep_state& now) {
        const std::string text = checkpoint_text({plan_, now, settings_.checkpoint_every}, workload_.identity);
        try {
            if (held_) {
                held_->replace(text);
            } else {
                held_ = checkpoint_file::create(settings_.checkpoint, text);
            }
        } catch (shufadd::error& e) {
            e.named_by("--checkpoint");
            throw;
        }
        saved_done_ = now.done;
    }

    // Saves the state before the first seed: a new sweep's, so that a kill at once can resume
    // (a checkpoint that cannot be made takes the unfinished lines with it); a resumed one's, so
    // that a checkpoint that cannot be replaced is found before any work.
    void save_at_start(const sweep_state& state) {
        try {
            if (lines_) lines_->sync();
            save(state);
        } catch (const shufadd::error&) {
            if (!settings_.resuming && !unfinished_lines_.empty()) unlink(unfinished_lines_.c_str());
            throw;
        }
    }

    // Sweeps from state, stop signals asking it to stop and save.
    sweep_result sweep(sweep_state state) {
        const stop_signals signals;
        sweep_options options{plan_.range,
                              settings_.threads,
                              settings_.progress,
                              lines_.get(),
                              {},
                              std::chrono::duration<double>(settings_.checkpoint_every),
                              &stop_signals::requested()};
        if (saving()) options.save = [this](const sweep_state& now) { save(now); };
        return run_sweep(workload_.tables, options, std::move(state));
    }

    // Says on standard error which signal stopped the sweep and what is kept; returns the status
    // and sets stopped_by to the signal.
    int report_stop(int& stopped_by) const {
        stopped_by = stop_signals::requested().load();
        std::fprintf(stderr, "%s: stopped by %s; %s\n", command_name().c_str(), signal_name(stopped_by),
                     resume_hint(saved_done_).c_str());
        return exit_failure;
    }

    // Returns what is kept of a sweep that ended early having swept seeds, and how to resume it
    // (or, its unfinished lines lost, how to start it again).
    std::string resume_hint(std::uint64_t swept) const {
        if (!saving()) return "swept " + how_far(swept, plan_.range) + ", none of them kept without --checkpoint";
        if (lines_ && lines_->lost()) return restart_advice();
        return shown_path(settings_.checkpoint) + " keeps " + how_far(saved_done_, plan_.range) +
               "; resume with: " + sweep_command_text() + " --resume " + shell_quoted(settings_.checkpoint);
    }

    // Returns the advice for a sweep whose unfinished lines went from under it: the rows its
    // checkpoint counts were in that file alone, so resuming would continue lines that are not
    // there. It names the files to remove and the command that starts the same sweep again.
    std::string restart_advice() const {
        std::string advice = "the rows " + shown_path(settings_.checkpoint);
        advice += " counts went with it, so it cannot be resumed; start again with: rm -- ";
        advice += shell_quoted(settings_.checkpoint);
        if (exists(unfinished_lines_)) advice += ' ' + shell_quoted(unfinished_lines_);  // not the sweep's file
        return advice + " && " + restart_command();
    }

    // Returns the command that starts this sweep afresh with its checkpoint.
    std::string restart_command() const {
        std::string command = sweep_command_text() + " --from " + std::to_string(plan_.range.first) + " --to " +
                              std::to_string(plan_.range.last);
        for (const auto& [option, path] :
             {named_path{"--json", plan_.json}, named_path{"--lines", plan_.lines}, named_path{"--svg", plan_.svg}}) {
            if (!path.empty()) command += " " + option + " " + shell_quoted(path);
        }
        command += " --checkpoint " + shell_quoted(settings_.checkpoint);
        if (settings_.checkpoint_every != default_save_every) {
            command += " --checkpoint-every " + shortest_text(settings_.checkpoint_every);
        }
        return command;
    }

    // Commits the files of a finished sweep in order: the JSON and SVG, then the lines.
    void commit_files(const summary& swept) {
        commit_summary_files(json_.get(), svg_.get(), swept, workload_.identity);
        try {
            if (lines_) lines_->commit();
        } catch (shufadd::error& e) {
            e.named_by("--lines");
            throw;
        }
    }

    const sweep_plan& plan_;
    const run_settings& settings_;
    const workload& workload_;
    const std::string unfinished_lines_;
    std::optional<checkpoint_file> held_;  // the checkpoint, once this run holds it
    std::unique_ptr<output_file> json_, svg_, lines_;
    std::uint64_t saved_done_ = 0;  // seeds done in the last state saved
};

// Returns the checkpoint held, read and checked; throws an error naming path, a work_error for
// a path the checkpoint records that it cannot keep.
checkpoint read_checkpoint(const checkpoint_file& held, const std::string& path, const workload& w) {
    try {
        checkpoint saved = read_checkpoint_text(held.read(max_json_file_bytes), w);
        if (const auto unrecordable = find_unrecordable(saved.plan)) {
            throw work_error(unrecordable->subject, unrecordable->reason);
        }
        return saved;
    } catch (shufadd::error& e) {
        e.within(shown_path(path));
        throw;
    }
}

// Says on standard error, before the first seed, which sweep is resumed and the files it will
// write: a checkpoint received from elsewhere names them.
void announce_resume(const std::string& path, const checkpoint& saved) {
    std::string outputs;
    for (const auto& [option, output] : {named_path{"--json", saved.plan.json}, named_path{"--lines", saved.plan.lines},
                                         named_path{"--svg", saved.plan.svg}}) {
        if (!output.empty()) outputs += (outputs.empty() ? "" : ", ") + option + " " + shell_quoted(output);
    }
    std::fprintf(stderr, "%s: resuming %s at %s; writing %s\n", command_name().c_str(), shell_quoted(path).c_str(),
                 how_far(saved.state.done, saved.plan.range).c_str(), outputs.empty() ? "no file" : outputs.c_str());
}

// Returns the input_error of a checkpoint path that exists at the start of a new sweep.
input_error existing_checkpoint(const std::string& path) {
    if (held_by_another_sweep(path)) return in_use_error(path, "--checkpoint");
    return {"--checkpoint " + shown_path(path),
            "already exists; resume it with --resume " + shell_quoted(path) + ", or remove it to start afresh"};
}

// Throws an input_error unless the plan saved in the checkpoint at path is the one asked for.
void check_same_plan(const sweep_plan& saved, const sweep_plan& asked, const std::string& path) {
    const auto differs = [&](const std::string& what, const std::string& there, const std::string& here) {
        return input_error("--checkpoint " + shown_path(path),
                           "saved by a sweep of other options (" + what + " " + there + " there, " + here +
                               " here); resume it with --resume " + shell_quoted(path) +
                               ", or remove it to start afresh");
    };
    const auto range_text = [](const seed_range& r) {
        return std::to_string(r.first) + " … " + std::to_string(r.last);
    };
    const auto path_text = [](const std::string& p) { return p.empty() ? std::string("none") : shown_path(p); };
    if (saved.range != asked.range) throw differs("seeds", range_text(saved.range), range_text(asked.range));
    for (const auto& [option, there, here] :
         {std::tuple{"--json", saved.json, asked.json}, std::tuple{"--lines", saved.lines, asked.lines},
          std::tuple{"--svg", saved.svg, asked.svg}}) {
        if (there != here) throw differs(option, path_text(there), path_text(here));
    }
}

}  // namespace

int run_planned_sweep(const planned_sweep& planned, const workload& w, int& stopped_by) {
    run_settings settings = planned.settings;
    settings.resuming = settings.resuming || (planned.resume_if_saved && exists(settings.checkpoint));
    if (!settings.resuming) {
        if (!settings.checkpoint.empty() && exists(settings.checkpoint)) throw existing_checkpoint(settings.checkpoint);
        return session(planned.plan, settings, w, std::nullopt).run({}, stopped_by);
    }
    checkpoint_file held = checkpoint_file::lock_existing(settings.checkpoint);
    checkpoint saved = read_checkpoint(held, settings.checkpoint, w);
    if (planned.resume_if_saved) check_same_plan(saved.plan, planned.plan, settings.checkpoint);
    if (!planned.checkpoint_every_given) settings.checkpoint_every = saved.save_every;
    announce_resume(settings.checkpoint, saved);
    return session(saved.plan, settings, w, std::move(held)).run(std::move(saved.state), stopped_by);
}

}  // namespace shufadd::sweep
