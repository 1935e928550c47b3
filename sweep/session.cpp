#include "session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "checkpoint.h"
#include "error.h"
#include "outputs.h"
#include "process_guard.h"

namespace shufadd::sweep {

namespace {

// The header row of the lines file.
constexpr char lines_header[] = "seed,strict,relaxed\n";
// Name of the lines a sweep with a checkpoint writes until it completes, after the lines file's.
constexpr char unfinished_suffix[] = ".unfinished";

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Returns the size of the file at path, or −1 if there is none.
long long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// One sweep of a plan, from a state, with its outputs and checkpoint.
class session {
public:
    session(const sweep_plan& plan, const run_settings& settings, const workload& w)
        : plan_(plan), settings_(settings), workload_(w),
          unfinished_lines_(saving() && !plan.lines.empty() ? plan.lines + unfinished_suffix : "") {}

    // Sweeps from state to the end; returns the exit status, or sets stopped_by.
    int run(sweep_state state, int& stopped_by) {
        check_distinct({{"--checkpoint", settings_.checkpoint},
                        {"--json", plan_.json},
                        {"--lines", plan_.lines},
                        {"--svg", plan_.svg},
                        {"the unfinished lines", unfinished_lines_}});
        open_outputs(state);
        saved_done_ = state.done;
        if (saving() && !settings_.resuming) save_at_start(state);
        const sweep_result result = sweep(std::move(state));
        if (result.end == sweep_end::stopped) {
            stopped_by = stop_signals::requested().load();
            std::fprintf(stderr, "shufadd_sweep: stopped by %s; %s\n", signal_name(stopped_by),
                         resume_hint(result.state.done).c_str());
            return exit_failure;
        }
        if (result.end == sweep_end::failed) {
            throw failure(std::string(result.failure->what()) + "; " + resume_hint(result.state.done));
        }
        commit(result);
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
            throw failure(plan_.lines + ": neither its unfinished lines nor the complete file of " +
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

    // Saves now in the checkpoint in one step; throws command_error naming --checkpoint.
    void save(const sweep_state& now) {
        try {
            write_file_atomically(settings_.checkpoint,
                                  checkpoint_text({plan_, now, settings_.checkpoint_every}, workload_.identity));
        } catch (const command_error& e) {
            throw command_error(e.status, "--checkpoint " + std::string(e.what()));
        }
        saved_done_ = now.done;
    }

    // Saves the state of a new sweep before its first seed, so that a kill at once can resume;
    // a checkpoint that cannot be saved takes the unfinished lines with it.
    void save_at_start(const sweep_state& state) {
        try {
            if (lines_) lines_->sync();
            save(state);
        } catch (const command_error&) {
            if (!unfinished_lines_.empty()) unlink(unfinished_lines_.c_str());
            throw;
        }
    }

    // Sweeps from state, stop signals asking it to stop and save.
    sweep_result sweep(sweep_state state) {
        sweep_options options{plan_.range, settings_.threads, settings_.progress, lines_.get(), {},
                              std::chrono::duration<double>(settings_.checkpoint_every), &stop_signals::requested()};
        if (saving()) options.save = [this](const sweep_state& now) { save(now); };
        const stop_signals signals;
        return run_sweep(workload_.tables, options, std::move(state));
    }

    // Returns "D of T seeds (P %)".
    std::string how_far(std::uint64_t done) const {
        const std::uint64_t total = plan_.range.size();
        char share[32];
        std::snprintf(share, sizeof share, "%.1f", 100.0 * static_cast<double>(done) / static_cast<double>(total));
        return std::to_string(done) + " of " + std::to_string(total) + " seeds (" + share + " %)";
    }

    // Returns what is kept of a sweep that ended early having swept seeds, and how to resume it.
    std::string resume_hint(std::uint64_t swept) const {
        if (!saving()) return "swept " + how_far(swept) + ", none of them kept without --checkpoint";
        return settings_.checkpoint + " keeps " + how_far(saved_done_) +
               "; resume with: shufadd_sweep --resume " + shell_quoted(settings_.checkpoint);
    }

    // Commits the files of a finished sweep in order (the JSON and SVG, then the lines), removes
    // its checkpoint and prints the summary.
    void commit(const sweep_result& result) {
        const summary& swept = result.state.prefix;
        commit_summary_files(json_.get(), svg_.get(), swept, workload_.identity);
        if (lines_) {
            try {
                lines_->commit();
            } catch (const command_error& e) {
                throw command_error(e.status, std::string(e.what()) + "; " + resume_hint(result.state.done));
            }
        }
        if (saving()) unlink(settings_.checkpoint.c_str());
        print_summary(swept, workload_.identity.exact, settings_.threads);
    }

    const sweep_plan& plan_;
    const run_settings& settings_;
    const workload& workload_;
    const std::string unfinished_lines_;
    std::unique_ptr<output_file> json_, svg_, lines_;
    std::uint64_t saved_done_ = 0;  // seeds done in the last state saved
};

// Returns the checkpoint at path, read and checked; throws command_error naming the path.
checkpoint read_checkpoint(const std::string& path, const workload& w) {
    try {
        return read_checkpoint_text(read_whole_file(path), w);
    } catch (const command_error& e) {
        throw in_context(path, e);
    }
}

// Throws a usage error unless the plan saved in the checkpoint at path is the one asked for.
void check_same_plan(const sweep_plan& saved, const sweep_plan& asked, const std::string& path) {
    const auto differs = [&](const std::string& what, const std::string& there, const std::string& here) {
        return usage_error("--checkpoint " + path + ": saved by a sweep of other options (" + what + " " + there +
                           " there, " + here + " here); resume it with --resume " + shell_quoted(path) +
                           ", or remove it to start afresh");
    };
    const auto range_text = [](const seed_range& r) { return std::to_string(r.first) + " … " + std::to_string(r.last); };
    const auto path_text = [](const std::string& p) { return p.empty() ? std::string("none") : p; };
    if (saved.range != asked.range) throw differs("seeds", range_text(saved.range), range_text(asked.range));
    for (const auto& [option, there, here] : {std::tuple{"--json", saved.json, asked.json},
                                              std::tuple{"--lines", saved.lines, asked.lines},
                                              std::tuple{"--svg", saved.svg, asked.svg}}) {
        if (there != here) throw differs(option, path_text(there), path_text(here));
    }
}

}  // namespace

int run_planned_sweep(const planned_sweep& planned, const workload& w, int& stopped_by) {
    run_settings settings = planned.settings;
    if (!settings.resuming && planned.resume_if_saved && exists(settings.checkpoint)) {
        settings.resuming = true;
    }
    if (settings.resuming) {
        checkpoint saved = read_checkpoint(settings.checkpoint, w);
        if (planned.resume_if_saved) check_same_plan(saved.plan, planned.plan, settings.checkpoint);
        if (!planned.checkpoint_every_given) settings.checkpoint_every = saved.save_every;
        return session(saved.plan, settings, w).run(std::move(saved.state), stopped_by);
    }
    if (!settings.checkpoint.empty() && exists(settings.checkpoint)) {
        throw usage_error("--checkpoint " + settings.checkpoint + ": already exists; resume it with --resume " +
                          shell_quoted(settings.checkpoint) + ", or remove it to start afresh");
    }
    return session(planned.plan, settings, w).run({}, stopped_by);
}

}  // namespace shufadd::sweep
