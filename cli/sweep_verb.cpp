// shufadd sweep [RANGE] [OUTPUTS] [--checkpoint FILE] | --resume FILE: the sweep itself.
#include <cstdio>
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/parse_errors.h"
#include "cli/verb.h"
#include "common/cores.h"
#include "sweep/plan.h"
#include "sweep/session.h"

namespace shufadd::cli {

namespace {

using namespace shufadd::sweep;

// Returns seconds as the shortest decimal text, for a help line.
std::string seconds_text(double seconds) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 0.5 gives "0.5" and 60.0 gives
    // "60", while 1234567 gives "1.23457e+06"; even the longest such text fits in 32 bytes.
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Works in two phases that share the members: add_options binds them to the parser, and run,
// called after the parse, turns the raw texts into the typed fields of request_ and hands it to
// the planner.
class sweep_verb : public verb {
public:
    // Set before the options are declared, so the core count stands unless --threads overwrites
    // it.
    sweep_verb() { request_.threads = available_cores(); }

    void add_options(CLI::App& app) override {
        add_range_options(app);
        add_output_options(app);
        app.add_option("--threads", request_.threads, "threads to sweep on (default: the cores it may run on)")
            ->check(number_of("threads", 1, max_threads));
        app.add_option("--progress", progress_, "progress line on standard error (default auto: when it is a terminal)")
            ->check(one_of({"auto", "never", "always"}));
        // Must come last: it excludes options whose pointers the two calls above store.
        add_checkpoint_options(app);
    }

    int run(int& stopped_by) override {
        read_paths();
        // Seeds are parsed here rather than by CLI11, so that seed_of can name the option; an
        // option not given leaves the request's own default.
        if (const auto from = given(options_.from, from_)) request_.from = seed_of("--from", *from);
        if (const auto to = given(options_.to, to_)) request_.to = seed_of("--to", *to);
        if (const auto shard = given(options_.shard, shard_)) request_.shard = shard_of(*shard);
        // Passes on whether the interval was given at all: typing the default value yields a
        // value, leaving the option out yields none.
        request_.checkpoint_every = given(options_.checkpoint_every, checkpoint_every_);
        // The lookup cannot miss: progress_ is either its initial "auto" or a text the one_of
        // check let through.
        request_.progress = progress_modes.at(progress_);
        const planned_sweep planned = plan_sweep(request_);
        const workload w;
        return run_planned_sweep(planned, w, stopped_by);
    }

private:
    // Takes the paths given, refusing an empty one.
    void read_paths() {
        // Holds pointers, not copies, so the loop below sees the values assigned after this table
        // is built.
        const std::pair<const char*, std::optional<std::string>*> paths[] = {{"--json", &request_.json},
                                                                             {"--lines", &request_.lines},
                                                                             {"--svg", &request_.svg},
                                                                             {"--checkpoint", &request_.checkpoint},
                                                                             {"--resume", &request_.resume}};
        request_.json = given(options_.json, json_);
        request_.lines = given(options_.lines, lines_);
        request_.svg = given(options_.svg, svg_);
        request_.checkpoint = given(options_.checkpoint, checkpoint_);
        request_.resume = given(options_.resume, resume_);
        // An absent option is nullopt, whereas --json "" is a present but empty path, which is
        // what this refuses.
        for (const auto& [option, path] : paths) check_not_empty(option, *path);
    }

    void add_range_options(CLI::App& app) {
        options_.from = app.add_option("--from", from_, "first seed, a decimal integer (default 0)")->type_name("SEED");
        options_.to = app.add_option("--to", to_, "last seed, inclusive (default 65535)")->type_name("SEED");
        options_.all = app.add_flag("--all", request_.all, "every seed, -2147483648 … 2147483647");
        // CLI11 makes an exclusion mutual, so --all with --from 5 is refused in either order.
        // --shard is left out, so the full range can still be split.
        options_.all->excludes(options_.from)->excludes(options_.to);
        options_.shard =
            app.add_option("--shard", shard_, "sweep only part K of N equal parts of the range")->type_name("K/N");
    }

    void add_output_options(CLI::App& app) {
        options_.json = app.add_option("--json", json_, "write the summary as JSON, for merge")->type_name("FILE");
        options_.lines =
            app.add_option("--lines", lines_, "write one CSV row seed,strict,relaxed per seed")->type_name("FILE");
        options_.svg = app.add_option("--svg", svg_, "write the distance histograms as an SVG plot")->type_name("FILE");
    }

    void add_checkpoint_options(CLI::App& app) {
        options_.checkpoint =
            app.add_option("--checkpoint", checkpoint_, "save the sweep's state in FILE, to resume it after a stop")
                ->type_name("FILE");
        options_.checkpoint_every =
            app.add_option("--checkpoint-every", checkpoint_every_,
                           "seconds between saves of the checkpoint (default " + seconds_text(default_save_every) + ")")
                ->type_name("SECONDS")
                ->check(a_number_of("seconds"));
        options_.resume =
            app.add_option("--resume", resume_, "continue the sweep saved in FILE, with the options recorded there")
                ->type_name("FILE");
        app.add_flag("--resume-or-start", request_.resume_or_start,
                     "resume the --checkpoint FILE if it exists (saved with these same options), else start")
            ->excludes(options_.resume);
        // These are recorded in the saved sweep, so giving one beside --resume is refused.
        // --threads, --progress and --checkpoint-every stay usable with it.
        for (auto* recorded : {options_.from, options_.to, options_.all, options_.shard, options_.json, options_.lines,
                               options_.svg, options_.checkpoint}) {
            options_.resume->excludes(recorded);
        }
    }

    // The keys must match the choices given to one_of for --progress: a choice missing here would
    // pass the parser and then make at() throw.
    const std::map<std::string, progress_mode> progress_modes{
        {"auto", progress_mode::automatic}, {"never", progress_mode::never}, {"always", progress_mode::always}};
    // --threads, --all and --resume-or-start write into it directly during the parse; run fills
    // the rest.
    sweep_request request_;
    std::string from_, to_, shard_, json_, lines_, svg_, checkpoint_, resume_, progress_ = "auto";
    double checkpoint_every_ = default_save_every;
    // The parser's app owns these options, so it must outlive run, which asks them for their
    // counts. They are null until add_options has run.
    struct {
        CLI::Option *from, *to, *all, *shard, *json, *lines, *svg, *checkpoint, *checkpoint_every, *resume;
    } options_{};
};

}  // namespace

// Outside the unnamed namespace because verbs.cpp declares it itself and stores its address; the
// signature must stay the same in both.
std::unique_ptr<verb> make_sweep_verb() { return std::make_unique<sweep_verb>(); }

}  // namespace shufadd::cli
