// shufadd model EVALUATION SEED...: each seed's line under one evaluation of the family, as a
// probe built that way prints it; shufadd model --tree FILE SEED...: under a revealed tree.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/standard_output.h"
#include "cli/tree_option.h"
#include "cli/verb.h"
#include "common/error.h"
#include "common/exit_status.h"
#include "common/report_line.h"
#include "common/shown_text.h"
#include "evaluations/evaluations.h"
#include "reveal/tree_file.h"
#include "sweep/summary.h"

namespace shufadd::cli {

namespace {

// Characters of an argument quoted in a message.
constexpr std::size_t shown_argument_limit = 60;

class model_verb : public verb {
public:
    void add_options(CLI::App& app) override {
        evaluation_option_ =
            app.add_option("EVALUATION", evaluation_,
                           "the evaluation's name, e.g. strict, relaxed, rcp-v4x4 (none with --tree: every "
                           "argument is a seed)")
                ->type_name("EVALUATION");
        app.add_option("SEED", seeds_, "seeds, decimal, negative ones too")->type_name("SEED");
        app.add_flag("--describe", describe_, "print the evaluation's canonical text and description instead");
        tree_.add(app,
                  "print the lines of this tree of additions, as reveal --json wrote it, instead of an evaluation's",
                  "div by default");
    }

    int run(int&) override {
        tree_.check();
        if (tree_.given()) return run_tree();
        if (evaluation_option_->count() == 0) throw input_error("", "no EVALUATION given");
        const auto parsed = evaluations::parse(evaluation_);
        if (!parsed.member) throw not_an_evaluation(parsed.error);
        if (describe_ != seeds_.empty())
            throw input_error("", describe_ ? "--describe takes no seeds" : "no seed given");
        if (describe_) {
            write(evaluations::canonical_text(*parsed.member) + ": " + evaluations::describe(*parsed.member) + "\n");
            return exit_ok;
        }
        std::vector<std::int32_t> seeds;
        for (const auto& text : seeds_) seeds.push_back(static_cast<std::int32_t>(seed_of("", text)));
        evaluations::prepared_seed prepared(seeds.front());
        for (const std::int32_t seed : seeds) {
            prepared.prepare(seed);
            write(hex_line(evaluations::total_bits(*parsed.member, prepared)) + "\n");
        }
        return exit_ok;
    }

private:
    // Prints each seed's line under the --tree file's tree.
    int run_tree() {
        if (describe_) throw input_error("", "--describe describes an evaluation, not a --tree");
        std::vector<std::string> texts = seeds_;
        if (evaluation_option_->count() > 0) texts.insert(texts.begin(), evaluation_);
        if (texts.empty()) throw input_error("", "no seed given");
        std::vector<std::int32_t> seeds;
        for (const auto& text : texts) seeds.push_back(static_cast<std::int32_t>(seed_of("", text)));
        const scaling how = tree_.chosen_scaling().value_or(scaling::division);
        const reveal::tree t = tree_.read();
        std::string lines;
        for (const std::int32_t seed : seeds) {
            const auto line = report_line(reveal::workload_tree_bits(t, seed, how));
            lines.append(line.data(), line.size());
        }
        write(lines);
        return exit_ok;
    }

    // Returns the error of an EVALUATION the family has no member for: why, after the text given
    // unless why quotes the whole of it already.
    input_error not_an_evaluation(const std::string& why) const {
        const std::string shown = "\"" + shown_text(evaluation_, shown_argument_limit) + "\"";
        return {why.find(shown) != std::string::npos ? "" : shown, why};
    }

    // Writes text on standard output and flushes it; throws a work_error if it cannot.
    static void write(const std::string& text) { write_standard_output(text, "the lines"); }

    std::string evaluation_;
    std::vector<std::string> seeds_;
    bool describe_ = false;
    CLI::Option* evaluation_option_ = nullptr;
    tree_option tree_;
};

}  // namespace

std::unique_ptr<verb> make_model_verb() { return std::make_unique<model_verb>(); }

}  // namespace shufadd::cli
