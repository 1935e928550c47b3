// shufadd explain [--emulator CMD] [--json FILE] [--lines FILE] [PROGRAM]: the evaluation a
// build of a probe program performed, named from its lines for the separating seeds; with
// --tree FILE, whether it performed the tree of additions that reveal wrote there.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/inputs.h"
#include "cli/standard_output.h"
#include "cli/tree_option.h"
#include "cli/verb.h"
#include "cli/work_progress.h"
#include "common/error.h"
#include "common/exit_status.h"
#include "common/shown_text.h"
#include "evaluations/evaluations.h"
#include "explain/explain.h"
#include "files/output_file.h"
#include "files/outputs.h"
#include "process/process.h"
#include "reveal/tree_file.h"

namespace shufadd::cli {

using namespace shufadd::files;

namespace {

using namespace shufadd::explain;

// Most seconds accepted as the time limit of one run: a day.
constexpr double max_run_seconds = 86400;
// Characters of an argument quoted in a message.
constexpr std::size_t shown_argument_limit = 40;

// The parser fills the text members, check_request turns them into values and refuses bad
// combinations, and run then reads or produces the lines and hands them to judge or judge_tree.
// Numbers stay text until check_request, so the readers in cli/arguments.h decide what counts as a
// number.
class explain_verb : public verb {
public:
    // Options are bound to members by reference, so this object must stay in place until parsing
    // is done. The handles kept in members let later checks ask whether an option was typed, which
    // its value alone can't tell when it has a default.
    void add_options(CLI::App& app) override {
        app.add_option("PROGRAM", program_, "the probe program to run once per seed")->type_name("PROGRAM");
        emulator_option_ =
            app.add_option("--emulator", emulator_, "run the program under this command, split into words at spaces")
                ->type_name("CMD");
        lines_option_ =
            app.add_option("--lines", lines_path_, "take the lines from SEED,LINE rows instead of a program")
                ->type_name("FILE");
        json_option_ = app.add_option("--json", json_path_, "write the verdict as JSON")->type_name("FILE");
        timeout_option_ =
            app.add_option("--timeout", seconds_text_, "seconds one run may take before it counts as hung (default 60)")
                ->type_name("SECONDS");
        repeats_option_ =
            app.add_option("--repeat", repeats_text_,
                           "runs of each seed, to see whether the lines change from run to run (default " +
                               std::to_string(default_repeats) + ")")
                ->type_name("K");
        app.add_flag("--print-seeds", print_seeds_, "print the seeds explain runs the program for, one a line");
        add_progress_option(app, progress_text_);
        tree_.add(app,
                  "say whether the program performs this tree of additions, as reveal --json wrote it, instead of "
                  "naming its evaluation",
                  "both tried by default");
        app.footer(
            "What the run starts ends with it: on Linux even what leaves its process group (setsid), and, when "
            "explain is killed by SIGKILL, what is still in the run's process tree; elsewhere (macOS) only the "
            "run's process group is ended.");
    }

    // The order matters: --print-seeds leaves before check_request, so it works with no PROGRAM
    // and no --lines, and the other options go unchecked. check_request must come before anything
    // that uses seconds_ or repeats_.
    int run(int&) override {
        const auto seeds = explain_seeds();
        if (print_seeds_) {
            std::string text;
            for (const std::int32_t seed : seeds) text += std::to_string(seed) + "\n";
            write_standard_output(text, "the seeds");
            return exit_ok;
        }
        check_request();
        // The tree is read and the --json output opened before the program runs, so a bad file is
        // reported before time is spent on the runs.
        const std::optional<reveal::tree> tree = tree_.given() ? std::optional(tree_.read()) : std::nullopt;
        const auto json = open_output("--json", json_path_);
        // Both sources receive the same seeds, so what follows doesn't depend on where the lines
        // came from. seconds_text_ goes along beside the parsed limit, as the user typed it.
        const auto lines = lines_option_->count() > 0
                               ? read_lines_file(read_whole_file(lines_path_, "a lines file", max_lines_file_bytes),
                                                 lines_path_, seeds)
                               : run_for_seeds({program_, process::split_words(emulator_), time_limit(), seconds_text_},
                                               seeds, repeats_);
        // With a tree the search for an evaluation is skipped altogether; json.get() may be null,
        // and report_tree tests for that.
        if (tree) return report_tree(*tree, lines, json.get());
        work_progress progress(progress_mode_of(progress_text_), "seeds");
        // judge calls this with done at 0 when a step starts. For a step of 12 seeds, the call
        // (step, 0, 12) announces the step and its batch of 12 and then updates to 0; (step, 5,
        // 12) updates to 5 alone.
        const verdict v = judge(lines, [&progress](const std::string& step, std::size_t done, std::size_t total) {
            if (done == 0) {  // a step begins; its seeds are counted from 0
                progress.step(step, static_cast<std::int64_t>(total));
                progress.batch(static_cast<std::int64_t>(total), 0);
            }
            progress.update(static_cast<std::int64_t>(done));
        });
        progress.end();
        // The JSON is written first: if that throws, no verdict reaches standard output.
        if (json) write_json(*json, verdict_json(v));
        write_standard_output(verdict_text(v), "the verdict on standard output");
        return exit_ok;
    }

private:
    // Writes whether lines are the tree's under the --scaling given, or under either.
    int report_tree(const reveal::tree& t, const std::vector<observation>& lines, output_file* json) const {
        // No --scaling leaves both candidates in the list; a chosen one replaces the list, so
        // judge_tree tries that one alone.
        const auto chosen = tree_.chosen_scaling();
        std::vector<scaling> scalings{scaling::division, scaling::reciprocal};
        if (chosen) scalings = {*chosen};
        const auto tree_line = [&t](std::int32_t seed, scaling how) {
            return reveal::workload_tree_bits(t, seed, how);
        };
        const tree_verdict v = judge_tree(lines, tree_line, scalings);
        if (json) write_json(*json, tree_verdict_json(v, tree_.path()));
        write_standard_output(tree_verdict_text(v, tree_.path()), "the verdict on standard output");
        // The status is exit_ok whether or not the lines match the tree; the outcome is told in
        // the text and the JSON.
        return exit_ok;
    }

    // Throws an input_error unless exactly one source of lines is given and the options are sound.
    void check_request() {
        // Counting occurrences, not testing the path, makes --lines "" count as given, so it
        // reaches check_not_empty below instead of being taken for a missing source.
        const bool from_file = lines_option_->count() > 0;
        // The two sides are equal exactly when both sources are given (true == true) or neither is
        // (false == false).
        if (from_file == !program_.empty()) {
            throw input_error(
                "", from_file ? "give a PROGRAM or --lines FILE, not both" : "give a PROGRAM to run, or --lines FILE");
        }
        if (from_file) refuse_program_options();
        check_not_empty("--lines", given(lines_option_, lines_path_));
        check_not_empty("--json", given(json_option_, json_path_));
        tree_.check();
        seconds_ = seconds_of(seconds_text_);
        // Written as a negated range so that NaN, which seconds_of returns for unreadable text, is
        // refused too: comparisons with NaN are false. 86400 passes, 0 and 86401 don't.
        if (!(seconds_ > 0 && seconds_ <= max_run_seconds)) {
            throw input_error("--timeout", shown_text(seconds_text_, shown_argument_limit) +
                                               " is not a number of seconds above 0 and at most 86400");
        }
        // count_of enforces the upper limit but accepts "0", hence the separate test for at least
        // 1.
        const auto repeats = count_of(repeats_text_, max_repeats);
        if (!repeats || *repeats < 1) {
            throw input_error("--repeat", shown_text(repeats_text_, shown_argument_limit) +
                                              " is not a number of runs from 1 to " + std::to_string(max_repeats));
        }
        repeats_ = static_cast<int>(*repeats);
        // A source that wasn't given is listed with an empty path.
        std::vector<named_file> inputs{{lines_path_, "the --lines file"},
                                       {program_, "the program under test"},
                                       {tree_.given() ? tree_.path() : "", "the --tree file"}};
        // The first word names the emulator's executable, and it alone is compared with the
        // output; the words after it are its arguments. front() needs at least one word, hence the
        // guard.
        const auto emulator = process::split_words(emulator_);
        if (!emulator.empty()) inputs.emplace_back(command_file(emulator.front()), "the emulator");
        // This must stay ahead of open_output in run, so that a --json path naming an input is
        // refused before it is opened for writing.
        check_outputs_not_inputs({{json_path_, "--json"}}, inputs);
    }

    // Throws an input_error naming the first option given that applies to a PROGRAM's runs only,
    // with --lines, which runs none.
    void refuse_program_options() const {
        // Typing an option is enough to be refused here, even with its default value, as in
        // --timeout 60.
        if (emulator_option_->count() > 0) throw input_error("", "--emulator runs a PROGRAM, not --lines");
        if (timeout_option_->count() > 0) throw input_error("", "--timeout limits a PROGRAM's runs, not --lines");
        if (repeats_option_->count() > 0) throw input_error("", "--repeat runs a PROGRAM, not --lines");
    }

    // Writes text into the --json file and commits it; a failure names the option.
    void write_json(output_file& json, const std::string& text) const {
        try {
            std::fputs(text.c_str(), json.stream());
            json.commit();
        } catch (shufadd::error& e) {
            // The exception is caught by reference and rethrown with a bare throw, so the added
            // name is kept and so is the error's own type.
            e.named_by("--json");
            throw;
        }
    }

    // Rounds up, so a tiny positive limit never becomes zero: 0.0004 s is 0.4 ms and gives 1 ms.
    // Needs seconds_ as check_request left it; its bound of 86400 s keeps the result at 86,400,000
    // ms or less.
    std::chrono::milliseconds time_limit() const {
        return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds_ * 1000)));
    }

    std::string program_, emulator_, lines_path_, json_path_;
    std::string progress_text_ = "auto";
    // This text is the default that takes effect, since check_request overwrites seconds_ from it;
    // the help text of --timeout states the same 60.
    std::string seconds_text_ = "60";
    double seconds_ = default_run_seconds;
    std::string repeats_text_ = std::to_string(default_repeats);
    int repeats_ = default_repeats;
    // The option handles belong to the CLI::App and are null until add_options runs, so run and
    // its checks can't be called before it.
    CLI::Option* repeats_option_ = nullptr;
    CLI::Option* emulator_option_ = nullptr;
    CLI::Option* timeout_option_ = nullptr;
    bool print_seeds_ = false;
    CLI::Option* lines_option_ = nullptr;
    CLI::Option* json_option_ = nullptr;
    tree_option tree_;
};

}  // namespace

std::unique_ptr<verb> make_explain_verb() { return std::make_unique<explain_verb>(); }

}  // namespace shufadd::cli
