// shufadd model EVALUATION SEED...: each seed's line under one evaluation of the family, as a
// probe built that way prints it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/standard_output.h"
#include "cli/verb.h"
#include "common/error.h"
#include "common/shown_text.h"
#include "evaluations/evaluations.h"
#include "sweep/plan.h"
#include "sweep/summary.h"

namespace shufadd::cli {

namespace {

// Characters of an argument quoted in a message.
constexpr std::size_t shown_argument_limit = 60;

using namespace shufadd::sweep;

class model_verb : public verb {
public:
    void add_options(CLI::App& app) override {
        app.add_option("EVALUATION", evaluation_, "the evaluation's name, e.g. strict, relaxed, rcp-v4x4")
            ->required()
            ->type_name("EVALUATION");
        app.add_option("SEED", seeds_, "seeds, decimal, negative ones too")->type_name("SEED");
        app.add_flag("--describe", describe_, "print the evaluation's canonical text and description instead");
    }

    int run(int&) override {
        const auto parsed = evaluations::parse(evaluation_);
        if (!parsed.member)
            throw usage_error("model: \"" + shown_text(evaluation_, shown_argument_limit) + "\": " + parsed.error);
        if (describe_ != seeds_.empty()) {
            throw usage_error(describe_ ? "model: --describe takes no seeds" : "model: no seed given");
        }
        if (describe_) {
            write(evaluations::canonical_text(*parsed.member) + ": " + evaluations::describe(*parsed.member) + "\n");
            return exit_ok;
        }
        std::vector<std::int32_t> seeds;
        for (const auto& text : seeds_) seeds.push_back(static_cast<std::int32_t>(seed_option("model", text)));
        evaluations::prepared_seed prepared(seeds.front());
        for (const std::int32_t seed : seeds) {
            prepared.prepare(seed);
            write(hex_line(evaluations::total_bits(*parsed.member, prepared)) + "\n");
        }
        return exit_ok;
    }

private:
    // Writes text on standard output and flushes it; throws command_error if it cannot.
    static void write(const std::string& text) { write_standard_output(text, "model", "the lines"); }

    std::string evaluation_;
    std::vector<std::string> seeds_;
    bool describe_ = false;
};

}  // namespace

std::unique_ptr<verb> make_model_verb() { return std::make_unique<model_verb>(); }

}  // namespace shufadd::cli
